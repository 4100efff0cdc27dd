#!/usr/bin/env bash
# Installs what a Mac needs to build, check and package Corvane, as scripts/install-deps.sh
# does on Debian (the Makefile's `deps` step runs the one that fits the system):
# - Apple clang and the macOS SDK (Xcode's command-line tools);
# - build tools from Homebrew;
# - every library the program links that macOS does not ship, built from pinned source
#   archives (each checked by SHA-256 before it is unpacked) as universal static libraries
#   (arm64 + x86_64, for the program's minimum macOS) into one folder of the build, which
#   CMake looks in first (cmake/dependencies.cmake). The program then carries them inside
#   itself: the app needs no library outside /System and /usr/lib.
# The libraries macOS ships come from its SDK and are not built here: libcurl, libxml2,
# zlib, libiconv.
#
# usage: scripts/install-deps-macos.sh PREFIX      (the Makefile gives <build>/deps)
# Quick when everything is there: a library is built once per pin.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: $0 PREFIX" >&2; exit 2; }
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work="$prefix/.work"
stamps="$prefix/.stamps"
mkdir -p "$work/downloads" "$stamps"

die() { echo "install-deps-macos: $*" >&2; exit 1; }

[[ $(uname -s) == Darwin ]] || die "this is the macOS script; Debian uses scripts/install-deps.sh"
xcode-select -p >/dev/null 2>&1 || die "Apple's command-line tools are missing: run xcode-select --install"
command -v brew >/dev/null || die "Homebrew (brew) is needed for the build tools"

# The one minimum macOS version: the build's deployment target in CMakeLists.txt.
minimum=$(sed -n 's/^set(CMAKE_OSX_DEPLOYMENT_TARGET "\([0-9.]*\)".*/\1/p' "$root/CMakeLists.txt")
[[ -n $minimum ]] || die "no CMAKE_OSX_DEPLOYMENT_TARGET in CMakeLists.txt"

# Build tools. tl-expected is a single header, the same on every architecture, and nothing
# of it is linked: Debian repacked its source (1.0.0~dfsg), so there is no upstream archive
# hash to pin from there, and Homebrew's checked copy is used.
tools=(cmake ninja pkg-config meson autoconf automake libtool minisign imagemagick tl-expected)
missing=()
for tool in "${tools[@]}"; do
  brew list --formula "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "installing with Homebrew: ${missing[*]}"
  brew install "${missing[@]}"
fi

sdk=$(xcrun --sdk macosx --show-sdk-path)
arch_flags="-arch arm64 -arch x86_64 -mmacosx-version-min=$minimum"
export SDKROOT="$sdk" MACOSX_DEPLOYMENT_TARGET="$minimum"
CC=$(xcrun -f clang)
CXX=$(xcrun -f clang++)
export CC CXX
export CFLAGS="$arch_flags -O2" CXXFLAGS="$arch_flags -O2" LDFLAGS="$arch_flags"
# Only what this script installed: no package manager's library is found by a configure
# check or a pkg-config call of the builds below.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig"
jobs=$(sysctl -n hw.ncpu)

# fetch FILE SHA256 URL...: the archive, downloaded from the first address that gives the
# pinned bytes. A download that does not match is removed, never unpacked.
fetch() {
  local file="$work/downloads/$1" sha="$2"
  shift 2
  if [[ -f $file ]] && echo "$sha  $file" | shasum -a 256 -c - >/dev/null 2>&1; then return; fi
  for url in "$@"; do
    rm -f "$file.part"
    if curl -fsSL --retry 3 -o "$file.part" "$url" &&
      echo "$sha  $file.part" | shasum -a 256 -c - >/dev/null 2>&1; then
      mv "$file.part" "$file"
      return
    fi
    echo "install-deps-macos: $url did not give the pinned archive" >&2
  done
  rm -f "$file.part"
  die "no address gave $(basename "$file") with SHA-256 $sha"
}

# unpack FILE: a fresh source tree; prints its folder.
unpack() {
  local dir="$work/src/$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  tar xf "$work/downloads/$1" -C "$dir" --strip-components 1
  echo "$dir"
}

# built NAME SHA256: whether this pin is installed already; done NAME SHA256 marks it.
built() { [[ -f "$stamps/$1-$2" ]]; }
done_with() { rm -f "$stamps/$1"-*; touch "$stamps/$1-$2"; }

cmake_install() {
  local src="$1"
  shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_OSX_ARCHITECTURES="arm64;x86_64" -DCMAKE_OSX_DEPLOYMENT_TARGET="$minimum" \
    -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$src/_build" -j "$jobs"
  cmake --install "$src/_build"
}

# Both architectures are built in one pass: configure's checks hold for both only where
# both pass them. Dependency tracking cannot run with two -arch flags.
autotools_install() {
  local src="$1"
  shift
  (cd "$src" && ./configure --prefix="$prefix" --disable-shared --enable-static \
    --disable-dependency-tracking "$@" && make -j "$jobs" && make install)
}

# Where a pin comes from. "Release archive" means the file upstream publishes for that
# release (Debian's .orig tarball of bookworm is that same file: its hash is the one the
# .dsc lists). Where Debian's tarball is an export of upstream's release tag instead, it is
# fetched from Debian's archive, whose .dsc vouches for its hash.
debian=https://deb.debian.org/debian/pool/main
# The same files, kept for good.
snapshot=https://snapshot.debian.org/archive/debian/20250520T000000Z/pool/main

# nlohmann-json 3.11.2 (headers): upstream's source archive of tag v3.11.2, as Debian keeps
# it (nlohmann-json3_3.11.2.orig.tar.gz).
sha=d69f9deb6a75e2580465c6c4c5111b89c4dc2fa94e3a85fcd2ffcd9a143d9273
if ! built nlohmann-json $sha; then
  fetch json-3.11.2.tar.gz $sha \
    "$debian/n/nlohmann-json3/nlohmann-json3_3.11.2.orig.tar.gz" \
    "$snapshot/n/nlohmann-json3/nlohmann-json3_3.11.2.orig.tar.gz" \
    https://github.com/nlohmann/json/archive/refs/tags/v3.11.2.tar.gz
  cmake_install "$(unpack json-3.11.2.tar.gz)" -DJSON_BuildTests=OFF -DJSON_Install=ON
  done_with nlohmann-json $sha
fi

# tl-expected (header), from Homebrew as said above: copied with its CMake package files,
# which name the header relative to their own place.
expected=$(brew --prefix tl-expected)
package=$(find "$expected/" -name tl-expected-config.cmake -print -quit)
[[ -n $package ]] || die "Homebrew's tl-expected has no tl-expected-config.cmake"
package_dir=$(dirname "${package#"$expected/"}")
mkdir -p "$prefix/include/tl" "$prefix/$package_dir"
cp "$expected/include/tl/expected.hpp" "$prefix/include/tl/"
cp "$expected/$package_dir"/*.cmake "$prefix/$package_dir/"

# libsodium 1.0.18: upstream's source archive of tag 1.0.18, as Debian keeps it
# (libsodium_1.0.18.orig.tar.gz; not the release tarball, so configure is made here).
sha=d59323c6b712a1519a5daf710b68f5e7fde57040845ffec53850911f10a5d4f4
if ! built libsodium $sha; then
  fetch libsodium-1.0.18.tar.gz $sha "$debian/libs/libsodium/libsodium_1.0.18.orig.tar.gz" \
    "$snapshot/libs/libsodium/libsodium_1.0.18.orig.tar.gz"
  src=$(unpack libsodium-1.0.18.tar.gz)
  # Its autogen.sh would otherwise download the newest config.guess and config.sub, unchecked;
  # autoreconf installs the ones of the automake installed above.
  (cd "$src" && DO_NOT_UPDATE_CONFIG_SCRIPTS=1 ./autogen.sh)
  autotools_install "$src"
  done_with libsodium $sha
fi

# PCRE2 10.42: upstream's release archive pcre2-10.42.tar.gz. Without JIT (its default):
# the hardened runtime gives no writable code to a program without the JIT entitlement.
sha=c33b418e3b936ee3153de2c61cc638e7e4fe3156022a5c77d0711bcbb9d64f1f
if ! built pcre2 $sha; then
  fetch pcre2-10.42.tar.gz $sha \
    https://github.com/PCRE2Project/pcre2/releases/download/pcre2-10.42/pcre2-10.42.tar.gz \
    "$debian/p/pcre2/pcre2_10.42.orig.tar.gz" \
    "$snapshot/p/pcre2/pcre2_10.42.orig.tar.gz"
  autotools_install "$(unpack pcre2-10.42.tar.gz)" --disable-pcre2grep-libz --disable-pcre2grep-libbz2
  done_with pcre2 $sha
fi

# ICU 72.1: upstream's release archive icu4c-72_1-src.tgz (signed by upstream; Debian ships
# the signature beside it). Its data goes into the static library, so the program needs no
# data file. Its own build tools run during the build: built universal, they run natively.
sha=a2d2d38217092a7ed56635e34467f92f976b370e20182ad325edea6681a71d68
if ! built icu $sha; then
  fetch icu4c-72_1-src.tgz $sha \
    https://github.com/unicode-org/icu/releases/download/release-72-1/icu4c-72_1-src.tgz \
    "$debian/i/icu/icu_72.1.orig.tar.gz" \
    "$snapshot/i/icu/icu_72.1.orig.tar.gz"
  src=$(unpack icu4c-72_1-src.tgz)
  (cd "$src/source" && ./configure --prefix="$prefix" --disable-shared --enable-static \
    --with-data-packaging=static --disable-tests --disable-samples --disable-extras --disable-icuio \
    --disable-layoutex && make -j "$jobs" && make install)
  done_with icu $sha
fi

# libarchive 3.6.2: upstream's release archive libarchive-3.6.2.tar.xz (signed by upstream;
# Debian ships the signature beside it). Only what update packages need: tar and gzip,
# with the SDK's zlib.
sha=9e2c1b80d5fbe59b61308fdfab6c79b5021d7ff4ff2489fb12daf0a96a83551d
if ! built libarchive $sha; then
  fetch libarchive-3.6.2.tar.xz $sha \
    https://github.com/libarchive/libarchive/releases/download/v3.6.2/libarchive-3.6.2.tar.xz \
    https://www.libarchive.org/downloads/libarchive-3.6.2.tar.xz \
    "$debian/liba/libarchive/libarchive_3.6.2.orig.tar.xz" \
    "$snapshot/liba/libarchive/libarchive_3.6.2.orig.tar.xz"
  autotools_install "$(unpack libarchive-3.6.2.tar.xz)" --with-zlib --without-bz2lib --without-libb2 \
    --without-iconv --without-lz4 --without-zstd --without-lzma --without-cng --without-mbedtls \
    --without-nettle --without-openssl --without-xml2 --without-expat --disable-acl --disable-xattr \
    --disable-bsdtar --disable-bsdcat --disable-bsdcpio
  done_with libarchive $sha
fi

# The public suffix list of 2023-02-09 (Debian's publicsuffix 20230209.2326 .orig tarball,
# Debian's export of the list's repository: the list publishes no archives), built into
# libpsl so that the program needs no list file.
psl_list_sha=ac57fb2dc079629f6cd423c398a3b92cdb83b0066f59f96c2c11045d719d1875
# libpsl 0.21.2: Debian's export of upstream's signed tag 0.21.2 (libpsl_0.21.2.orig.tar.xz;
# the list it takes as a submodule is the one above).
sha=11e34380f2c81d6e72c710464aae3b680df4ddcc1007826c630fb03c7ca6aa54
if ! built libpsl "$sha-$psl_list_sha"; then
  fetch publicsuffix-20230209.2326.tar.gz $psl_list_sha \
    "$debian/p/publicsuffix/publicsuffix_20230209.2326.orig.tar.gz" \
    "$snapshot/p/publicsuffix/publicsuffix_20230209.2326.orig.tar.gz"
  fetch libpsl-0.21.2.tar.xz $sha "$debian/libp/libpsl/libpsl_0.21.2.orig.tar.xz" \
    "$snapshot/libp/libpsl/libpsl_0.21.2.orig.tar.xz"
  list=$(find "$(unpack publicsuffix-20230209.2326.tar.gz)" -name public_suffix_list.dat | head -n 1)
  [[ -n $list ]] || die "the public suffix archive holds no public_suffix_list.dat"
  src=$(unpack libpsl-0.21.2.tar.xz)
  meson setup "$src/_build" "$src" --prefix="$prefix" --libdir=lib --buildtype=release \
    --default-library=static -Druntime=no -Dbuiltin=true -Dpsl_file="$list" -Dtests=false -Ddocs=false \
    -Dc_args="$arch_flags" -Dc_link_args="$arch_flags"
  meson compile -C "$src/_build"
  meson install -C "$src/_build"
  # The program relies on the built-in list.
  cat >"$work/psl_builtin.c" <<'C'
#include <libpsl.h>
int main(void) { return psl_builtin() != 0 && psl_is_public_suffix(psl_builtin(), "co.uk") ? 0 : 1; }
C
  # shellcheck disable=SC2086 # the flags are words
  "$CC" $CFLAGS -I"$prefix/include" "$work/psl_builtin.c" "$prefix/lib/libpsl.a" -o "$work/psl_builtin"
  "$work/psl_builtin" || die "libpsl was built without its built-in public suffix list"
  done_with libpsl "$sha-$psl_list_sha"
fi

# Every library here must hold both architectures, or the program's link fails later.
for library in "$prefix"/lib/*.a; do
  archs=$(lipo -archs "$library")
  [[ $archs == *x86_64* && $archs == *arm64* ]] || die "$library holds only: $archs"
done
# No shared copy may sit beside them: the linker would prefer it, and the app would need it.
if ls "$prefix"/lib/*.dylib >/dev/null 2>&1; then die "shared libraries in $prefix/lib"; fi
echo "install-deps-macos: universal static libraries for macOS $minimum in $prefix"
