#!/usr/bin/env bash
# Seals Velvinor.app with Apple's codesign, on a Mac (README.md, "macOS",
# "Signing"). Not run off a Mac: no Apple signing tool runs on Linux, and a
# signature macOS rejects gets the program killed at its start.
#
#   scripts/sign-macos.sh APP                 ad hoc ("-"): runs on this Mac
#   scripts/sign-macos.sh APP IDENTITY        a Developer ID Application
#                                             identity of the login keychain,
#                                             with the hardened runtime and a
#                                             secure timestamp
#   VELVINOR_NOTARY_PROFILE=NAME scripts/sign-macos.sh APP IDENTITY
#                                             then notarizes with notarytool
#                                             and staples the ticket
#
# NAME is a notarytool keychain profile, made once with
#   xcrun notarytool store-credentials NAME --apple-id ... --team-id ...
# so that no password passes through this script, its arguments or the
# environment.
#
# The bundle holds no nested code (no frameworks, helpers or plug-ins), so
# signing the bundle signs its executable and seals Info.plist and
# Contents/Resources in one step; --deep is not needed. The hardened runtime
# needs no entitlement here: the web content runs in WebKit's own processes,
# which carry Apple's signature.
set -euo pipefail

usage() {
  echo "usage: $0 APP [IDENTITY]   (VELVINOR_NOTARY_PROFILE=NAME to notarize a Developer ID signature)" >&2
  exit 2
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
app="${1%/}"
identity="${2:--}"
profile="${VELVINOR_NOTARY_PROFILE:-}"

if [ "$(uname -s)" != Darwin ]; then
  echo "sign-macos.sh runs on a Mac only: codesign, notarytool and stapler are Apple's tools" >&2
  exit 1
fi
if [ ! -f "$app/Contents/Info.plist" ] || [ ! -d "$app/Contents/MacOS" ]; then
  echo "$app is not an application bundle (no Contents/Info.plist or Contents/MacOS)" >&2
  exit 1
fi
if [ -n "$profile" ] && [ "$identity" = "-" ]; then
  echo "notarization needs a Developer ID signature: give the identity as the second argument" >&2
  exit 1
fi

if [ "$identity" = "-" ]; then
  echo "Signing $app ad hoc"
  codesign --force --sign - --timestamp=none "$app"
else
  echo "Signing $app as \"$identity\" with the hardened runtime"
  codesign --force --sign "$identity" --options runtime --timestamp "$app"
fi
codesign --verify --strict --verbose=2 "$app"
codesign --display --verbose=2 "$app" 2>&1 | grep -E '^(Identifier|Format|Authority|Signature|TeamIdentifier|Runtime|Sealed Resources)' || true

if [ -z "$profile" ]; then
  if [ "$identity" != "-" ]; then
    echo "Not notarized (VELVINOR_NOTARY_PROFILE unset): Gatekeeper refuses a downloaded copy until it is"
  fi
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
archive="$work/$(basename "$app" .app).zip"
# notarytool takes a zip, a disk image or a flat package; ditto keeps the
# bundle's symbolic links and extended attributes as Apple's service expects.
ditto -c -k --keepParent "$app" "$archive"
echo "Submitting $archive for notarization (profile $profile); this waits for Apple's answer"
submission="$(xcrun notarytool submit "$archive" --keychain-profile "$profile" --wait 2>&1)" || {
  echo "$submission" >&2
  exit 1
}
echo "$submission"
if ! grep -q 'status: Accepted' <<<"$submission"; then
  echo "notarization was not accepted; 'xcrun notarytool log <id> --keychain-profile $profile' says why" >&2
  exit 1
fi
xcrun stapler staple "$app"
xcrun stapler validate "$app"
spctl --assess --type execute --verbose=2 "$app"
