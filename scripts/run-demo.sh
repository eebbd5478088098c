#!/usr/bin/env bash
# Builds Velvinor for the bundled demo web app and opens it in a real window
# on this display. The demo is served on https://127.0.0.1:8443/ with a
# certificate made here, which the demo build pins; the server stops when
# the window closes. Usage: scripts/run-demo.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build/demo"

"$root/scripts/deps.sh"
"$root/scripts/gen-dev-cert.sh" "$root/build/dev-cert"

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELVINOR_WEB_APP_URL=https://127.0.0.1:8443/ \
  -DVELVINOR_DEV_CERTIFICATE="$root/build/dev-cert/dev-cert.pem" \
  -DVELVINOR_BUILD_TESTS=OFF -DVELVINOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j "$(nproc)"

# Registers velvinor:// links and D-Bus activation for this user, so that
# `gio open velvinor://task/42` reaches the running demo.
"$root/packaging/install-desktop-entry.sh" "$out" >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the Velvinor window on (neither DISPLAY nor WAYLAND_DISPLAY is set)."
  exit 1
fi

ready="$(mktemp -u)"
python3 "$root/tests/e2e/fixture_server.py" --root "$root/demo" \
  --cert "$root/build/dev-cert/dev-cert.pem" --key "$root/build/dev-cert/dev-key.pem" \
  --https-port 8443 --other-https-port 8444 --http-port 8080 --ready-file "$ready" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 100); do
  [ -e "$ready" ] && break
  kill -0 "$server" 2>/dev/null || { echo "The demo server did not start."; exit 1; }
  sleep 0.1
done
[ -e "$ready" ] || { echo "The demo server did not start within 10 s."; exit 1; }

"$out/velvinor"
