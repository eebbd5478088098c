#!/bin/sh
# Installs the desktop entry, the D-Bus activation service and the icons of
# a configured build for the current user, so that the launcher, velvinor:
# links and a second start all reach that build. Running it again replaces
# the same files.
#
# usage: install-desktop-entry.sh BUILD_DIR
set -eu

me=$(basename "$0")
fail() {
  echo "$me: $*" >&2
  exit 1
}

[ $# -eq 1 ] || fail "usage: $me BUILD_DIR"
build_dir=$1
[ -d "$build_dir" ] || fail "'$build_dir' is not a directory"
configured="$build_dir/packaging"

# The app id is a build setting; CMake names the entry after it, so the
# file name is where this script learns it.
entry=""
count=0
for f in "$configured"/*.desktop; do
  [ -e "$f" ] || continue
  entry=$f
  count=$((count + 1))
done
[ "$count" -ne 0 ] ||
  fail "no desktop entry in '$configured'; configure the build with CMake first"
[ "$count" -eq 1 ] ||
  fail "more than one desktop entry in '$configured'; reconfigure the build to clear old ones"
app_id=$(basename "$entry" .desktop)
service="$configured/$app_id.service"
[ -f "$service" ] ||
  fail "'$service' is missing; reconfigure the build with CMake"

here=$(cd "$(dirname "$0")" && pwd)
icons="$here/../icons/hicolor"
[ -d "$icons" ] || fail "no icons in '$icons'"

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
apps_dir="$data_home/applications"
services_dir="$data_home/dbus-1/services"
theme_dir="$data_home/icons/hicolor"

mkdir -p "$apps_dir" "$services_dir"
cp -f "$entry" "$apps_dir/$app_id.desktop"
cp -f "$service" "$services_dir/$app_id.service"
for png in "$icons"/*/apps/velvinor.png; do
  [ -e "$png" ] || fail "no PNG icons under '$icons'"
  size=$(basename "$(dirname "$(dirname "$png")")")
  mkdir -p "$theme_dir/$size/apps"
  cp -f "$png" "$theme_dir/$size/apps/velvinor.png"
done
# Icon caches look at the theme folder's time stamp to notice new icons.
touch "$theme_dir"

if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$apps_dir"
fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default "$app_id.desktop" x-scheme-handler/velvinor
fi

echo "$me: installed $app_id for $(id -un) under $data_home"
