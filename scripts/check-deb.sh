#!/usr/bin/env bash
# Checks a package made by package-deb.sh as a user's system would take it:
# its files and their modes, its control fields, lintian (no error), the
# desktop entry (desktop-file-validate) and the AppStream metainfo
# (appstreamcli validate), and that dpkg installs it into a scratch root and
# removes every file again.
# usage: scripts/check-deb.sh PACKAGE.deb
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
me=$(basename "$0")
fail() { echo "$me: $*" >&2; exit 1; }
[ $# -eq 1 ] && [ -f "$1" ] || fail "usage: $me PACKAGE.deb"
package=$1

"$root/scripts/deps.sh" dpkg-dev lintian appstream desktop-file-utils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The app id is a build setting; the metainfo file is named after it.
listing=$(dpkg-deb -c "$package" | awk '{ print $1, $NF }' | sed 's| \./| /|')
app_id=$(printf '%s\n' "$listing" | sed -n 's|^-[^ ]* /usr/share/metainfo/\(.*\)\.metainfo\.xml$|\1|p')
[ -n "$app_id" ] || fail "no metainfo in the package"

expected_files() {
  echo "-rwxr-xr-x /usr/bin/velvinor"
  echo "-rw-r--r-- /usr/lib/velvinor/velvinor-gtk.so"
  echo "-rw-r--r-- /usr/share/applications/$app_id.desktop"
  echo "-rw-r--r-- /usr/share/dbus-1/services/$app_id.service"
  echo "-rw-r--r-- /usr/share/metainfo/$app_id.metainfo.xml"
  for size in 16 24 32 48 64 128 256 512; do
    echo "-rw-r--r-- /usr/share/icons/hicolor/${size}x${size}/apps/velvinor.png"
  done
  echo "-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/velvinor.svg"
  echo "-rw-r--r-- /usr/share/icons/hicolor/symbolic/apps/velvinor-symbolic.svg"
  echo "-rw-r--r-- /usr/share/man/man1/velvinor.1.gz"
  echo "-rw-r--r-- /usr/share/doc/velvinor/copyright"
  echo "-rw-r--r-- /usr/share/doc/velvinor/changelog.gz"
  echo "-rw-r--r-- /usr/share/doc/velvinor/CHANGELOG.md.gz"
}
found=$(printf '%s\n' "$listing" | grep -v '^d' | sort)
if [ "$found" != "$(expected_files | sort)" ]; then
  diff <(expected_files | sort) <(printf '%s\n' "$found") >&2 || true
  fail "the package's files differ from the expected ones (< expected, > found)"
fi
bad_dirs=$(printf '%s\n' "$listing" | grep '^d' | grep -v '^drwxr-xr-x ' || true)
[ -z "$bad_dirs" ] || fail "folders with other modes than 755: $bad_dirs"
owners=$(dpkg-deb --fsys-tarfile "$package" | tar -tv | awk '{ print $2 }' | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"
echo "files: as expected (${app_id})"

# Dependencies come from the binaries: the toolkit's libraries must be there.
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libglib2.0-0 libgtk-4-1 libwebkitgtk-6.0-4 glib-networking; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "Depends lacks $library: $depends"
done
echo "depends: $depends"

dpkg-deb -x "$package" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/$app_id.desktop"
grep -qx "Exec=/usr/bin/velvinor %U" "$work/unpacked/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not start /usr/bin/velvinor"
grep -qx "Exec=/usr/bin/velvinor --gapplication-service" \
  "$work/unpacked/usr/share/dbus-1/services/$app_id.service" ||
  fail "the D-Bus service does not start /usr/bin/velvinor"
# --no-net: the screenshot's address is not fetched (no network here).
appstreamcli validate --no-net --pedantic "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml"

# Errors fail; warnings are printed and stay visible in the log.
lintian --fail-on error --allow-root "$package"
echo "lintian: no error"

# What apt does, in a scratch root: dpkg installs the files, and removing
# the package leaves none behind.
scratch="$work/root"
mkdir -p "$scratch/var/lib/dpkg/info" "$scratch/var/lib/dpkg/updates"
: >"$scratch/var/lib/dpkg/status"
: >"$scratch/var/lib/dpkg/available"
dpkg --root="$scratch" --log=/dev/null --force-depends -i "$package" >/dev/null 2>&1 ||
  fail "dpkg could not install the package into a scratch root"
[ -x "$scratch/usr/bin/velvinor" ] || fail "dpkg installed no /usr/bin/velvinor"
dpkg --root="$scratch" --log=/dev/null --purge velvinor >/dev/null
left=$(cd "$scratch" && find . -path ./var -prune -o ! -name . -print)
[ -z "$left" ] || fail "removing the package left: $left"
echo "dpkg: installs into a scratch root and removes every file"
echo "$me: $package passes"
