#!/usr/bin/env bash
# Builds the macOS program, BUILD_DIR/Velvinor.app (default build/macos), and
# its download, BUILD_DIR/Velvinor-<version>-arm64.zip.
#
#   Linux:  VELVINOR_MACOS_SDK=/path/MacOSX12.0.sdk scripts/build-macos.sh [BUILD_DIR [CMAKE_ARG...]]
#   Mac:    scripts/build-macos.sh [BUILD_DIR [CMAKE_ARG...]]
#
# On Linux it cross-builds with clang 14 and ld64.lld 14 against the prepared
# SDK that VELVINOR_MACOS_SDK names (README.md, "macOS"), installs the Debian
# packages that are missing, and compiles simdjson from Debian's source package
# and GoogleTest from /usr/src/googletest inside BUILD_DIR. On a Mac, where
# VELVINOR_MACOS_SDK is unset, it uses Xcode's SDK and compiler, and takes
# simdjson's source (a folder holding singleheader/simdjson.cpp) from
# VELVINOR_SIMDJSON_SOURCE and GoogleTest's from VELVINOR_GOOGLETEST_SOURCE.
#
# CMAKE_ARGs go to the configure step after the script's own and so win over
# them: the build settings (-DVELVINOR_WEB_APP_URL=..., -DVELVINOR_APP_ID=...),
# -DVELVINOR_BUILD_TESTS=ON for the unit tests, -DVELVINOR_BUILD_PROGRAM=OFF
# for the core alone.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/macos}"
shift || true
mkdir -p "$out"
out="$(cd "$out" && pwd)"
deps="$out/deps"

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# apt-get source needs deb-src entries, which a Debian install lacks by
# default: one for every deb entry of the Debian archive already configured,
# so the source is that of the packaged version.
ensure_deb_src() {
  if apt-cache showsrc simdjson 2>/dev/null | grep -q '^Package: simdjson$'; then return 0; fi
  local list=/etc/apt/sources.list.d/velvinor-deb-src.sources entries=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    entries="$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
                    /(^|\n)Types:[^\n]*deb-src/ { next }
                    /(^|\n)Types:[ \t]*deb[ \t]*(\n|$)/ { sub(/Types:[ \t]*deb/, "Types: deb-src"); print }' \
                 /etc/apt/sources.list.d/debian.sources)"
  fi
  if [ -z "$entries" ] && [ -f /etc/apt/sources.list ]; then
    list=/etc/apt/sources.list.d/velvinor-deb-src.list
    entries="$(sed -n 's|^deb \(\(\[[^]]*\] \)\?[a-z]*://[^ ]*debian[^ ]* .*\)|deb-src \1|p' /etc/apt/sources.list)"
  fi
  if [ -z "$entries" ]; then
    echo "build-macos.sh: no Debian archive in the apt sources to add a deb-src entry for" >&2
    exit 1
  fi
  echo "Adding deb-src entries: $list"
  printf '%s\n' "$entries" | $sudo tee "$list" >/dev/null
  $sudo apt-get update -qq
}

# Sets simdjson_source to the source package's folder in BUILD_DIR/deps.
simdjson_source_from_debian() {
  local found
  shopt -s nullglob
  found=("$deps"/simdjson-*/singleheader/simdjson.cpp)
  if [ ${#found[@]} -eq 0 ]; then
    ensure_deb_src
    mkdir -p "$deps"
    (cd "$deps" && apt-get source -qq simdjson)
    found=("$deps"/simdjson-*/singleheader/simdjson.cpp)
  fi
  shopt -u nullglob
  if [ ${#found[@]} -ne 1 ]; then
    echo "build-macos.sh: want one simdjson source with singleheader/simdjson.cpp in $deps," \
         "found ${#found[@]}" >&2
    exit 1
  fi
  simdjson_source="${found[0]%/singleheader/simdjson.cpp}"
}

generator=(-G Ninja)
settings=(
  -DCMAKE_BUILD_TYPE=Release
  -DVELVINOR_BUILD_TESTS=OFF
  -DVELVINOR_BUILD_BENCH=OFF
  -DVELVINOR_FUZZ=OFF
)

if [ -n "${VELVINOR_MACOS_SDK:-}" ]; then
  "$root/scripts/deps.sh" cmake ninja-build pkg-config python3 clang-14 lld-14 llvm-14 dpkg-dev \
    googletest nlohmann-json3-dev
  # clang passes LIBRARY_PATH to the linker as -L, and a Linux folder there
  # would be searched for macOS libraries.
  unset LIBRARY_PATH
  simdjson_source_from_debian
  settings+=(
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/macos-arm64-toolchain.cmake"
    -DVELVINOR_SIMDJSON_SOURCE="$simdjson_source"
    -DVELVINOR_GOOGLETEST_SOURCE=/usr/src/googletest
  )
elif [ "$(uname -s)" = Darwin ]; then
  # Unverified: no Mac has run this yet.
  : "${VELVINOR_SIMDJSON_SOURCE:?set VELVINOR_SIMDJSON_SOURCE to the source of simdjson 3 (with singleheader/)}"
  command -v ninja >/dev/null || generator=(-G "Unix Makefiles")
  settings+=(
    -DCMAKE_OSX_SYSROOT="$(xcrun --show-sdk-path)"
    -DCMAKE_OSX_ARCHITECTURES=arm64
    -DCMAKE_OSX_DEPLOYMENT_TARGET=12.0
    -DCMAKE_C_COMPILER="$(xcrun --find clang)"
    -DCMAKE_CXX_COMPILER="$(xcrun --find clang++)"
    -DCMAKE_OBJCXX_COMPILER="$(xcrun --find clang++)"
    -DVELVINOR_SIMDJSON_SOURCE="$VELVINOR_SIMDJSON_SOURCE"
  )
  if [ -n "${VELVINOR_GOOGLETEST_SOURCE:-}" ]; then
    settings+=(-DVELVINOR_GOOGLETEST_SOURCE="$VELVINOR_GOOGLETEST_SOURCE")
  fi
else
  echo "build-macos.sh: set VELVINOR_MACOS_SDK to a prepared macOS SDK (README.md, \"macOS\")" >&2
  exit 1
fi

cmake -S "$root" -B "$out" "${generator[@]}" "${settings[@]}" "$@"
cmake --build "$out" -j "$(getconf _NPROCESSORS_ONLN)"
if [ -d "$out/Velvinor.app" ]; then
  echo "Built $out/Velvinor.app"
  # The download: the bundle in a zip as macOS's own archiver makes it, named
  # after the version the bundle carries (project(VERSION) in CMakeLists.txt).
  version=$(python3 -c 'import plistlib, sys
print(plistlib.load(open(sys.argv[1], "rb"))["CFBundleShortVersionString"])' \
    "$out/Velvinor.app/Contents/Info.plist")
  zip="$out/Velvinor-$version-arm64.zip"
  rm -f "$zip"
  if command -v ditto >/dev/null 2>&1; then
    ditto -c -k --sequesterRsrc --keepParent "$out/Velvinor.app" "$zip"
  else
    python3 "$root/scripts/macos-zip.py" create "$out/Velvinor.app" "$zip"
  fi
  echo "Built $zip"
fi
