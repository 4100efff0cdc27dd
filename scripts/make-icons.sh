#!/usr/bin/env bash
# Draws the Corvane mark once and writes icon.png, icon.ico and icon.icns into
# icons/corvane/. Run by hand when the mark changes; the outputs are committed as the
# bundle's icons and the build derives the window icon from icon.png.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/icons/corvane"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A deep-blue rounded square with a white open ring (a stylised "C") and a small dot.
convert -size 1024x1024 xc:none \
  -fill '#1d3557' -draw 'roundrectangle 64,64 960,960 200,200' \
  -fill none -stroke white -strokewidth 110 -draw 'arc 252,252 772,772 40,320' \
  -stroke none -fill '#e9c46a' -draw 'circle 700,512 700,582' \
  -depth 8 -define png:color-type=6 "$out/icon.png"

convert "$out/icon.png" -define icon:auto-resize=256,128,64,48,32,16 "$out/icon.ico"

# icns: a header and one PNG-backed entry per size (ic10 = 1024, ic09 = 512, ic08 = 256).
convert "$out/icon.png" -resize 512x512 "$tmp/512.png"
convert "$out/icon.png" -resize 256x256 "$tmp/256.png"
python3 - "$out/icon.icns" "$out/icon.png" "$tmp/512.png" "$tmp/256.png" <<'PY'
import struct, sys
target, *pngs = sys.argv[1:]
entries = b""
for kind, path in zip((b"ic10", b"ic09", b"ic08"), pngs):
    data = open(path, "rb").read()
    entries += kind + struct.pack(">I", len(data) + 8) + data
open(target, "wb").write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)
PY
echo "icons written to $out"
