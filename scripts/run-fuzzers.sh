#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build (make fuzz) for a fixed time each.
# Usage: scripts/run-fuzzers.sh <builddir> [seconds per target, default 60]
set -euo pipefail

build=$(cd "${1:?usage: run-fuzzers.sh <builddir> [seconds]}" && pwd)
seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for target in url_parser_fuzz url_pattern_fuzz; do
  binary="$build/fuzz/$target"
  if [[ ! -x "$binary" ]]; then
    echo "missing $binary (configure with -DCORVANE_FUZZ=ON and clang)" >&2
    exit 2
  fi
  corpus="$work/$target"
  mkdir -p "$corpus"
  # Seeds: a few URLs and patterns of the kinds the shell handles.
  printf 'https://user:pw@example.com:8080/a/./b/../c?q=1#f' > "$corpus/seed-url"
  printf 'file:///C:/x/..\nhttp://[::1]/' > "$corpus/seed-relative"
  printf 'https://*.example.com/:id(\\d+)/*\nhttps://a.example.com/42/x' > "$corpus/seed-pattern"
  printf 'mailto:*\nmailto:someone@example.com' > "$corpus/seed-mailto"
  echo "== $target for ${seconds}s"
  if ! (cd "$work" && "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -artifact_prefix="$build/fuzz-artifacts-" "$corpus"); then
    echo "$target found a failure; the input is saved as $build/fuzz-artifacts-*" >&2
    status=1
  fi
done
exit $status
