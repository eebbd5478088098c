#!/usr/bin/env bash
# Makes the Debian package velvinor_<version>_<arch>.deb from the install
# rules, with its dependencies computed from the binaries (dpkg-shlibdeps).
#
# usage: scripts/package-deb.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR  the build to package (default: build/deb); it is built first.
#              A folder that is not configured yet is configured as a
#              release build with the default settings and Debian's
#              hardening flags, which is what users get.
#   OUT_DIR    where the package goes (default: BUILD_DIR)
#   VELVINOR_DEB_COMPRESSION  dpkg-deb's -Z (default xz)
# Prints the package's path as its last line.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
me=$(basename "$0")
fail() { echo "$me: $*" >&2; exit 1; }

"$root/scripts/deps.sh" cmake ninja-build dpkg-dev binutils

build="${1:-$root/build/deb}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # Debian's own build flags: fortified functions, stack protector, full RELRO
  # and immediate binding, as lintian's hardening checks look for.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELVINOR_BUILD_TESTS=OFF -DVELVINOR_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
fi
[ -f "$build/CMakeCache.txt" ] || fail "'$build' is not a configured build folder"
build="$(cd "$build" && pwd)"
out="${2:-$build}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
# Its output goes to standard error: standard output ends with the path.
cmake --build "$build" --target velvinor velvinor-gtk >&2

info="$build/packaging/package.txt"
[ -f "$info" ] || fail "'$info' is missing; configure the build again"
setting() { sed -n "s/^$1=//p" "$info"; }
version=$(setting VERSION)
release_date=$(setting RELEASE_DATE)
homepage=$(setting HOMEPAGE)
opener=$(setting SYSTEM_OPENER)
arch=$(dpkg --print-architecture)

work="$out/deb-work"
stage="$work/root"
rm -rf "$work"
mkdir -p "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
# Stripped as Debian's own packages are: no symbols beyond the dynamic ones,
# and no compiler notes.
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/velvinor"
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  "$stage/usr/lib/velvinor/velvinor-gtk.so"

# What Debian wants beside the install rules' files: the copyright file, the
# changelogs and the manual page compressed, and plain modes throughout (the
# module is dlopen'ed, so it needs no execute bit).
doc="$stage/usr/share/doc/velvinor"
mkdir -p "$doc"
cp "$root/packaging/debian/copyright" "$doc/copyright"
sed -e "s/@VELVINOR_VERSION@/$version/g" \
    -e "s/@DEB_CHANGELOG_DATE@/$(LC_ALL=C date -u -R -d "$release_date 12:00")/" \
    "$root/packaging/debian/changelog.in" | gzip -9n >"$doc/changelog.gz"
gzip -9n <"$root/CHANGELOG.md" >"$doc/CHANGELOG.md.gz"
gzip -9nf "$stage/usr/share/man/man1/velvinor.1"
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/usr/bin/velvinor"

# dpkg-shlibdeps reads debian/control of the folder it runs in, whatever it
# holds; the libraries' own packages then give the versions.
mkdir -p "$work/src/debian"
: >"$work/src/debian/control"
depends=$(cd "$work/src" && dpkg-shlibdeps -O -e"$stage/usr/bin/velvinor" \
            -e"$stage/usr/lib/velvinor/velvinor-gtk.so" 2>"$work/shlibdeps.log" |
          sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log" >&2; fail "dpkg-shlibdeps failed"; }
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies"
# Besides the libraries: https needs GLib's TLS backend, which WebKit loads
# as a module, and foreign links need the opener the build names.
depends="$depends, glib-networking"
if [ "$opener" = /usr/bin/xdg-open ]; then depends="$depends, xdg-utils"; fi

mkdir -p "$stage/DEBIAN"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VELVINOR_VERSION@/$version/" -e "s/@DEB_ARCHITECTURE@/$arch/" \
    -e "s/@DEB_INSTALLED_SIZE@/$installed_size/" -e "s|@DEB_DEPENDS@|$depends|" \
    -e "s|@VELVINOR_HOMEPAGE@|$homepage|" \
    "$root/packaging/debian/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' | xargs md5sum) \
  >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

package="$out/velvinor_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Z"${VELVINOR_DEB_COMPRESSION:-xz}" --build "$stage" "$package" >/dev/null
echo "$package"
