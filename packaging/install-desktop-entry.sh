#!/bin/sh
# For development: installs the desktop entry, the D-Bus activation service
# and the icons of a configured build for the current user, so that the
# launcher, velvinor: links and a second start all reach that build's
# program. Running it again replaces the same files. --uninstall removes
# what it installed and nothing else: the files, the folders it had to
# create, and the scheme's default it set, as recorded in a list kept beside
# them. (Users install the Debian package instead: README.md.)
#
# usage: install-desktop-entry.sh BUILD_DIR
#        install-desktop-entry.sh --uninstall [BUILD_DIR]
#          without BUILD_DIR, every build this script installed
set -eu

me=$(basename "$0")
fail() {
  echo "$me: $*" >&2
  exit 1
}

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
apps_dir="$data_home/applications"
services_dir="$data_home/dbus-1/services"
theme_dir="$data_home/icons/hicolor"
# One list per app id of what the install added, one "KIND PATH" a line:
# file, dir (a folder it made), made (a file a tool it ran made), cache
# (GLib's mimeinfo.cache, when there was none) and default (the line of the
# scheme's default in mimeapps.list).
records="$data_home/velvinor-development"
newline='
'
case "$data_home$config_home" in
*"$newline"*) fail "XDG_DATA_HOME or XDG_CONFIG_HOME holds a line break" ;;
esac

# The app id is a build setting; CMake names the entry after it, so the
# file name is where this script learns it. Sets app_id and entry.
read_build() {
  build_dir=$1
  [ -d "$build_dir" ] || fail "'$build_dir' is not a directory"
  configured="$build_dir/packaging"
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
}

refresh_desktop_database() {
  if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$apps_dir" ]; then
    update-desktop-database "$apps_dir"
  fi
}

# The folders that a mkdir -p of $1 would create, one a line.
missing_dirs() {
  d=$1
  while [ ! -d "$d" ]; do
    echo "$d"
    d=$(dirname "$d")
  done
}

# Creates the folder $1 and its missing parents, recording each one made.
make_dir() {
  made=$(missing_dirs "$1")
  mkdir -p "$1"
  if [ -n "$made" ]; then printf '%s\n' "$made" | sed 's/^/dir /' >>"$record"; fi
}

# Copies $1 to $2, recording $2.
put_file() {
  cp -f "$1" "$2"
  echo "file $2" >>"$record"
}

install_build() {
  read_build "$1"
  service="$configured/$app_id.service"
  [ -f "$service" ] ||
    fail "'$service' is missing; reconfigure the build with CMake"
  here=$(cd "$(dirname "$0")" && pwd)
  icons="$here/../icons"
  [ -d "$icons/hicolor" ] || fail "no icons in '$icons/hicolor'"

  record="$records/$app_id.list"
  # A second install keeps the folders the first one made.
  previous=""
  if [ -f "$record" ]; then previous=$(grep -E '^(dir|made|cache) ' "$record" || true); fi
  made=$(missing_dirs "$records")
  mkdir -p "$records"
  : >"$record"
  for list in "$previous" "$(printf '%s' "$made" | sed 's/^/dir /')"; do
    if [ -n "$list" ]; then printf '%s\n' "$list" >>"$record"; fi
  done
  if [ ! -e "$apps_dir/mimeinfo.cache" ] && ! grep -q '^cache ' "$record"; then
    echo "cache $apps_dir/mimeinfo.cache" >>"$record"
  fi

  make_dir "$apps_dir"
  make_dir "$services_dir"
  put_file "$entry" "$apps_dir/$app_id.desktop"
  put_file "$service" "$services_dir/$app_id.service"
  for png in "$icons"/hicolor/*/apps/velvinor.png; do
    [ -e "$png" ] || fail "no PNG icons under '$icons/hicolor'"
    size=$(basename "$(dirname "$(dirname "$png")")")
    make_dir "$theme_dir/$size/apps"
    put_file "$png" "$theme_dir/$size/apps/velvinor.png"
  done
  make_dir "$theme_dir/scalable/apps"
  put_file "$icons/velvinor.svg" "$theme_dir/scalable/apps/velvinor.svg"
  make_dir "$theme_dir/symbolic/apps"
  put_file "$icons/velvinor-symbolic.svg" "$theme_dir/symbolic/apps/velvinor-symbolic.svg"
  # Icon caches look at the theme folder's time stamp to notice new icons.
  touch "$theme_dir"

  refresh_desktop_database
  if command -v xdg-mime >/dev/null 2>&1; then
    mimeapps="$config_home/mimeapps.list"
    made=$(missing_dirs "$config_home")
    if [ -n "$made" ]; then printf '%s\n' "$made" | sed 's/^/dir /' >>"$record"; fi
    if [ ! -e "$mimeapps" ] && ! grep -qxF "made $mimeapps" "$record"; then
      echo "made $mimeapps" >>"$record"
    fi
    xdg-mime default "$app_id.desktop" x-scheme-handler/velvinor
    echo "default x-scheme-handler/velvinor=$app_id.desktop" >>"$record"
  fi
  echo "$me: installed $app_id for $(id -un) under $data_home"
}

# Removes what $1 (a list written by install_build) recorded.
uninstall_record() {
  record=$1
  app_id=$(basename "$record" .list)
  grep '^file ' "$record" | while IFS= read -r line; do
    rm -f "${line#file }"
  done
  # The scheme's default, only while it still names this entry.
  mimeapps="$config_home/mimeapps.list"
  grep '^default ' "$record" | while IFS= read -r line; do
    if [ -f "$mimeapps" ] && grep -qxF "${line#default }" "$mimeapps"; then
      grep -vxF "${line#default }" "$mimeapps" >"$mimeapps.velvinor-new" || true
      mv -f "$mimeapps.velvinor-new" "$mimeapps"
    fi
  done
  # A file this install made goes once it holds nothing but section headers.
  grep '^made ' "$record" | while IFS= read -r line; do
    made_file=${line#made }
    if [ -f "$made_file" ] && ! grep -qv -e '^\[.*\]$' -e '^[[:space:]]*$' "$made_file"; then
      rm -f "$made_file"
    fi
  done
  # GLib's cache of the entries' types goes if this install made it;
  # otherwise it is written again without this entry.
  if grep -q '^cache ' "$record"; then
    rm -f "$apps_dir/mimeinfo.cache"
  else
    refresh_desktop_database
  fi
  rm -f "$record"
  echo "$me: removed $app_id for $(id -un) under $data_home"
}

remove_made_dirs() {
  sort -r | while IFS= read -r line; do
    rmdir "${line#dir }" 2>/dev/null || true
  done
}

uninstall() {
  if [ $# -eq 1 ]; then
    read_build "$1"
    [ -f "$records/$app_id.list" ] || fail "$app_id is not installed under $data_home"
    set -- "$records/$app_id.list"
  else
    set --
    for f in "$records"/*.list; do
      [ -e "$f" ] && set -- "$@" "$f"
    done
    [ $# -ne 0 ] || fail "nothing installed under $data_home"
  fi
  for record in "$@"; do
    dirs=$(grep '^dir ' "$record" || true)
    uninstall_record "$record"
    if [ -n "$dirs" ]; then printf '%s\n' "$dirs" | remove_made_dirs; fi
  done
  rmdir "$records" 2>/dev/null || true
}

case "${1:-}" in
--uninstall)
  shift
  [ $# -le 1 ] || fail "usage: $me --uninstall [BUILD_DIR]"
  uninstall "$@"
  ;;
-*| "")
  fail "usage: $me BUILD_DIR | --uninstall [BUILD_DIR]"
  ;;
*)
  [ $# -eq 1 ] || fail "usage: $me BUILD_DIR"
  install_build "$1"
  ;;
esac
