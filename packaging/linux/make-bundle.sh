#!/usr/bin/env bash
# Lays out the Linux bundle and its download from a built program:
#   make-bundle.sh <bundle-files tool> <release tool> <program> <output dir>
# writes <output dir>/Corvane/ (the installed layout) and
# <output dir>/corvane-desktop-<version>-linux-x86_64.tar.gz (the download and update
# package, in the form the updater unpacks). The version and all metadata come from the
# configuration the tool is built with; run by the build (`make package`).
set -euo pipefail

bundle_files=$1
release_tool=$2
program=$3
out=$4
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(cd "$here/../.." && pwd)

# The bundle's fixed facts. The program's file name inside the bundle is always the
# shipped one; WM_CLASS is what GTK sets on the shell's windows (program name, class
# capitalised), so that docks match the windows to the desktop entry.
program_name=corvane-desktop
bundle_name=Corvane
wm_class=Corvane-desktop
marker=.corvane-bundle
icon_sizes=(16 24 32 48 64 128 256 512)

version=$("$bundle_files" value VERSION)
identifier=$("$bundle_files" value IDENTIFIER)
bundle=$out/$bundle_name
facts=(PROGRAM="$program_name" BUNDLE_NAME="$bundle_name" BUNDLE_MARKER="$marker" WM_CLASS="$wm_class")

rm -rf "$bundle"
mkdir -p "$bundle/share/applications" "$bundle/share/metainfo"
cp "$program" "$bundle/$program_name"
# The download carries no debugging information.
strip --strip-unneeded "$bundle/$program_name"
cp -R "$source_root/web-shell" "$bundle/web-shell"
printf '%s\n' "$version" >"$bundle/$marker"

"$bundle_files" fill "$here/$identifier.desktop.in" "$bundle/share/applications/$identifier.desktop" "${facts[@]}"
"$bundle_files" fill "$here/$identifier.metainfo.xml.in" "$bundle/share/metainfo/$identifier.metainfo.xml" "${facts[@]}"
"$bundle_files" fill "$here/install.sh.in" "$bundle/install.sh" "${facts[@]}"
"$bundle_files" fill "$here/uninstall.sh.in" "$bundle/uninstall.sh" "${facts[@]}"
for size in "${icon_sizes[@]}"; do
  mkdir -p "$bundle/share/icons/hicolor/${size}x${size}/apps"
  convert "$source_root/icons/corvane/icon.png" -resize "${size}x${size}" \
    "$bundle/share/icons/hicolor/${size}x${size}/apps/$identifier.png"
done

rm -f "$out"/corvane-desktop-*-linux-x86_64.tar.gz
"$release_tool" package "$bundle" "$out/corvane-desktop-$version-linux-x86_64.tar.gz"
