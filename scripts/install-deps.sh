#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and `make run` need.
# Quick when everything is already there: dpkg is asked first, apt only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build clang-14 libclang-rt-14-dev clang-format-14
  libgtk-3-dev libwebkit2gtk-4.1-dev bubblewrap xdg-dbus-proxy hunspell-en-us
  libcurl4-openssl-dev nlohmann-json3-dev libsodium-dev libarchive-dev
  libglib2.0-dev glib-networking
  libicu-dev libpcre2-dev libpsl-dev libexpected-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  minisign tar gzip openssl curl xdg-utils libxml2-dev
  desktop-file-utils appstream shellcheck
  xvfb xauth x11-utils xdotool openbox imagemagick
  dbus-x11 at-spi2-core
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
