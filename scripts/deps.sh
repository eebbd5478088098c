#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, or
# the ones named, when any is missing. Usage: scripts/deps.sh [PACKAGE...]
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
  # toolchain and libraries
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libicu-dev libsimdjson-dev nlohmann-json3-dev libsodium-dev
  libwebkitgtk-6.0-dev libgtk-4-dev glib-networking
  # Xlib, for placing the window on X11 (GTK 4 has no call for it); with its
  # shared memory images, for the start-up benchmark's reading of the screen
  libx11-dev libxext-dev
  # what the program uses at run time besides its libraries: the spelling
  # dictionaries of the app's language and of English
  hunspell-ru hunspell-en-us
  # a real window without a screen
  xvfb xauth dbus dbus-x11 openbox xdotool xclip wmctrl x11-utils x11-xkb-utils imagemagick
  libgl1-mesa-dri libegl-mesa0 libgbm1 fonts-dejavu-core
  # demo and tests
  python3 openssl desktop-file-utils xdg-utils librsvg2-bin icnsutils iproute2
  at-spi2-core python3-gi gir1.2-atspi-2.0 libglib2.0-bin
  # the stand-in of the notification shim's native side (tests/e2e)
  gir1.2-webkit-6.0 gir1.2-javascriptcoregtk-6.0
  # the Debian package and its checks
  dpkg-dev lintian appstream
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
