#!/usr/bin/env bash
# The macOS checks that can be made off a Mac, against the prepared SDK that
# VELVINOR_MACOS_SDK names (README.md, "macOS"):
#   - the cross build of Velvinor.app and of the core's unit tests for arm64
#     macOS 12 (the tests are linked, not run: nothing here runs arm64 Mach-O);
#   - each executable as the kernel and dyld would look at it: arm64, minos
#     12.0, the system libraries it must load, a valid ad-hoc signature;
#   - the bundle's layout and Info.plist;
#   - the clang static analyzer over the backend's Objective-C++ files;
#   - the build's own declarations of ICU's C API (libicucore has no headers
#     in the SDK) run against this host's ICU through the URL tests.
# Without VELVINOR_MACOS_SDK it says in one line that it skipped all this.
# Usage: scripts/test-macos.sh [BUILD_ROOT]   (default: build/; uses BUILD_ROOT/macos*)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build}"
tools="$root/../shared/macos-sdk"

if [ -z "${VELVINOR_MACOS_SDK:-}" ]; then
  echo "macOS stage skipped: VELVINOR_MACOS_SDK does not name a prepared macOS SDK (README.md, \"macOS\")"
  exit 0
fi

step() { printf '\n==== %s\n' "$*"; }

step "macOS cross build for arm64 macOS 12: the program and the core's unit tests"
build="$out/macos"
bash "$root/scripts/build-macos.sh" "$build" -DVELVINOR_BUILD_TESTS=ON

libcxx=/usr/lib/libc++.1.dylib
icucore=/usr/lib/libicucore.A.dylib
frameworks=/System/Library/Frameworks

step "The unit tests for macOS (linked, not run)"
# The value utilities parse no address, so their tests load no ICU.
echo tests/util/util_tests
python3 "$tools/check-macho.py" "$build/tests/util/util_tests" 12.0 "$libcxx"
for test in tests/host/host_tests tests/links/links_tests tests/view/view_tests \
            tests/commands/commands_tests tests/app/app_tests tests/url/url_conformance_test tests/url/url_api_test; do
  echo "$test"
  python3 "$tools/check-macho.py" "$build/$test" 12.0 "$libcxx" "$icucore"
done

step "Velvinor.app"
app="$build/Velvinor.app"
exe="$app/Contents/MacOS/Velvinor"
# AppKit comes in through the Cocoa umbrella when the program links Cocoa.
appkit="$frameworks/AppKit.framework/Versions/C/AppKit"
if llvm-otool-14 -L "$exe" | grep -q "$frameworks/Cocoa.framework/Versions/A/Cocoa "; then
  appkit="$frameworks/Cocoa.framework/Versions/A/Cocoa"
fi
python3 "$tools/check-macho.py" "$exe" 12.0 "$appkit" \
  "$frameworks/WebKit.framework/Versions/A/WebKit" \
  "$frameworks/Foundation.framework/Versions/C/Foundation" "$libcxx" "$icucore"
python3 "$tools/check-bundle.py" "$app" velvinor

step "Static analysis of the Objective-C++ files"
python3 "$root/scripts/analyze-objcxx.py" "$build"

step "The macOS build's ICU declarations against this host's ICU (UBSan, ASan)"
icu_build="$out/macos-icu-declarations"
"$root/scripts/deps.sh" cmake ninja-build pkg-config clang libclang-rt-14-dev libicu-dev \
  libsimdjson-dev libgtest-dev libgmock-dev nlohmann-json3-dev
cmake -S "$root" -B "$icu_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELVINOR_SANITIZE=ON \
  -DVELVINOR_ICU_OWN_DECLARATIONS=ON -DVELVINOR_BUILD_PROGRAM=OFF -DVELVINOR_BUILD_BENCH=OFF
cmake --build "$icu_build" -j "$(nproc)" --target url_conformance_test url_api_test
"$icu_build/tests/url/url_conformance_test"
"$icu_build/tests/url/url_api_test"

step "macOS checks passed"
