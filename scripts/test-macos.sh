#!/usr/bin/env bash
# The macOS checks that can be made off a Mac, against the prepared SDK that
# VELVINOR_MACOS_SDK names (README.md, "macOS"):
#   - the cross build of Velvinor.app and of the core's unit tests for arm64
#     macOS 12 (the tests are linked, not run: nothing here runs arm64 Mach-O);
#   - each executable as the kernel and dyld would look at it: arm64, minos
#     12.0, the system libraries it must load, a valid ad-hoc signature;
#   - the bundle's layout and Info.plist;
#   - the zip of the bundle: links, modes and layout as macOS's archiver
#     keeps them, and unpacked, the same checks as the bundle;
#   - the clang static analyzer over the backend's Objective-C++ files;
#   - the build's own declarations of ICU's C API (libicucore has no headers
#     in the SDK) run against this host's ICU through the URL tests.
# Without VELVINOR_MACOS_SDK it says in one line that it skipped all this.
# Usage: scripts/test-macos.sh [BUILD_ROOT]   (default: build/; uses BUILD_ROOT/macos*)
#   VELVINOR_MACOS_TOOLS  the folder of check-macho.py and check-bundle.py
#                         (default: ../shared/macos-sdk)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build}"
# The checkers that come with the SDK's preparation (README.md, "macOS").
tools="${VELVINOR_MACOS_TOOLS:-$root/../shared/macos-sdk}"

if [ -z "${VELVINOR_MACOS_SDK:-}" ]; then
  echo "macOS stage skipped: VELVINOR_MACOS_SDK does not name a prepared macOS SDK (README.md, \"macOS\")"
  exit 0
fi

if [ ! -f "$tools/check-macho.py" ] || [ ! -f "$tools/check-bundle.py" ]; then
  echo "test-macos.sh: no check-macho.py and check-bundle.py in $tools; name their folder" \
       "with VELVINOR_MACOS_TOOLS" >&2
  exit 1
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
  "$frameworks/Foundation.framework/Versions/C/Foundation" "$libcxx" "$icucore" \
  "$frameworks/UserNotifications.framework/Versions/A/UserNotifications"
python3 "$tools/check-bundle.py" "$app" velvinor
# The bundle speaks Russian: its development region, its one localization
# and that localization's folder, which AppKit looks for.
python3 - "$app" <<'PY'
import os, plistlib, sys
app = sys.argv[1]
info = plistlib.load(open(os.path.join(app, "Contents/Info.plist"), "rb"))
problems = []
if info.get("CFBundleDevelopmentRegion") != "ru":
    problems.append("CFBundleDevelopmentRegion is %r, not 'ru'" % info.get("CFBundleDevelopmentRegion"))
if info.get("CFBundleLocalizations") != ["ru"]:
    problems.append("CFBundleLocalizations is %r, not ['ru']" % info.get("CFBundleLocalizations"))
strings = os.path.join(app, "Contents/Resources/ru.lproj/InfoPlist.strings")
if not os.path.isfile(strings):
    problems.append("no Contents/Resources/ru.lproj/InfoPlist.strings")
elif '"CFBundleName" = "Velvinor";' not in open(strings, encoding="utf-8").read():
    problems.append("ru.lproj/InfoPlist.strings does not name the bundle")
for problem in problems:
    print("FAIL " + problem, file=sys.stderr)
if problems:
    sys.exit(1)
print("ok   the bundle's language is Russian")
PY
# The system refuses the camera and the microphone to a program that does not
# say, in its Info.plist, what it uses them for.
python3 -c 'import plistlib, sys
info = plistlib.load(open(sys.argv[1], "rb"))
missing = [k for k in ("NSCameraUsageDescription", "NSMicrophoneUsageDescription")
           if not isinstance(info.get(k), str) or not info[k].strip()]
sys.exit("Info.plist lacks " + ", ".join(missing) if missing else 0)' "$app/Contents/Info.plist"

step "The download: Velvinor-<version>-arm64.zip"
"$root/scripts/deps.sh" unzip
version=$(python3 -c 'import plistlib, sys
print(plistlib.load(open(sys.argv[1], "rb"))["CFBundleShortVersionString"])' "$app/Contents/Info.plist")
zip="$build/Velvinor-$version-arm64.zip"
[ -f "$zip" ] || { echo "FAIL no $zip" >&2; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
# The zipper keeps links and modes: a tree with a link to a file, a link to a
# folder and files of three modes comes back whole through Info-ZIP's unzip,
# which restores them as macOS's archiver does.
sample="$unpacked/sample/Sample.app"
mkdir -p "$sample/Contents/MacOS" "$sample/Contents/Frameworks/Kit.framework/Versions/A"
printf 'program' >"$sample/Contents/MacOS/Sample"
printf 'library' >"$sample/Contents/Frameworks/Kit.framework/Versions/A/Kit"
printf 'private' >"$sample/Contents/secret"
chmod 755 "$sample/Contents/MacOS/Sample"
chmod 600 "$sample/Contents/secret"
ln -s A "$sample/Contents/Frameworks/Kit.framework/Versions/Current"
ln -s Versions/Current/Kit "$sample/Contents/Frameworks/Kit.framework/Kit"
python3 "$root/scripts/macos-zip.py" create "$sample" "$unpacked/sample.zip"
mkdir "$unpacked/sample-out"
unzip -q "$unpacked/sample.zip" -d "$unpacked/sample-out"
python3 "$root/scripts/macos-zip.py" compare "$unpacked/sample.zip" "$sample"
python3 "$root/scripts/macos-zip.py" compare "$unpacked/sample.zip" "$unpacked/sample-out/Sample.app"
# The download holds the bundle as built, and unpacks into a bundle that
# passes the same checks.
python3 "$root/scripts/macos-zip.py" compare "$zip" "$app"
unzip -q "$zip" -d "$unpacked/download"
python3 "$root/scripts/macos-zip.py" compare "$zip" "$unpacked/download/Velvinor.app"
python3 "$tools/check-macho.py" "$unpacked/download/Velvinor.app/Contents/MacOS/Velvinor" 12.0 "$appkit" \
  "$frameworks/WebKit.framework/Versions/A/WebKit" \
  "$frameworks/Foundation.framework/Versions/C/Foundation" "$libcxx" "$icucore" \
  "$frameworks/UserNotifications.framework/Versions/A/UserNotifications"
python3 "$tools/check-bundle.py" "$unpacked/download/Velvinor.app" velvinor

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
