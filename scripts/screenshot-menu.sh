#!/usr/bin/env bash
# Takes a picture of the window with the View submenu open, on a private
# X display (nothing appears on yours), and writes it to OUT_PNG.
#
# usage: scripts/screenshot-menu.sh BUILD_DIR OUT_PNG
#
# BUILD_DIR is a built tree configured for the loopback fixture server, the
# way the end-to-end tests need it (see tests/e2e/CMakeLists.txt):
# VELVINOR_WEB_APP_URL=https://127.0.0.1:<port>/ and VELVINOR_DEV_CERTIFICATE
# made by scripts/gen-dev-cert.sh. The page shown is the demo web app.
# Needs the tools of the end-to-end tests and of test_view_menu.py.
set -euo pipefail

me=$(basename "$0")
fail() {
  echo "$me: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: $me BUILD_DIR OUT_PNG"
build_dir=$1
out=$2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

cache="$build_dir/CMakeCache.txt"
[ -f "$cache" ] || fail "no CMakeCache.txt in '$build_dir'; configure it with CMake first"
[ -x "$build_dir/velvinor" ] || fail "'$build_dir/velvinor' is missing; build it first"

setting() {
  sed -n "s/^$1:[A-Z]*=//p" "$cache" | head -n 1
}
url=$(setting VELVINOR_WEB_APP_URL)
cert=$(setting VELVINOR_DEV_CERTIFICATE)
[[ $url =~ ^https://127\.0\.0\.1:([0-9]+)/$ ]] ||
  fail "the build loads '$url'; configure it with -DVELVINOR_WEB_APP_URL=https://127.0.0.1:<port>/"
port=${BASH_REMATCH[1]}
[ -n "$cert" ] && [ -f "$cert" ] ||
  fail "the build pins no development certificate; configure it with -DVELVINOR_DEV_CERTIFICATE=..."

# The second https origin and plain http are not shown; any free ports do.
VELVINOR_E2E_CERT=$cert VELVINOR_E2E_HTTPS_PORT=$port \
  VELVINOR_E2E_OTHER_HTTPS_PORT=0 VELVINOR_E2E_HTTP_PORT=0 PYTHONDONTWRITEBYTECODE=1 \
  python3 "$root/tests/e2e/screenshot_menu.py" --bin "$build_dir/velvinor" --out "$out"
