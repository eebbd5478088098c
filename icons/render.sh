#!/bin/sh
# Regenerates every raster icon and the macOS .icns from velvinor.svg.
# The generated files are committed so that a build needs neither tool;
# rerun this after editing the SVG and commit the results together.
#
# Needs rsvg-convert (Debian: librsvg2-bin) and png2icns (Debian: icnsutils).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
svg="$here/velvinor.svg"

for tool in rsvg-convert png2icns; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "render.sh: $tool not found (apt-get install librsvg2-bin icnsutils)" >&2
    exit 1
  fi
done

# The sizes a Linux desktop looks for in the hicolor theme.
for n in 16 24 32 48 64 128 256 512; do
  dir="$here/hicolor/${n}x${n}/apps"
  mkdir -p "$dir"
  rsvg-convert --width "$n" --height "$n" --format png --output "$dir/velvinor.png" "$svg"
done

# png2icns picks the icon type from each PNG's dimensions and accepts only
# these sizes; 24 and 64 have no icns type.
set --
for n in 16 32 48 128 256 512; do
  set -- "$@" "$here/hicolor/${n}x${n}/apps/velvinor.png"
done
rm -f "$here/Velvinor.icns"
png2icns "$here/Velvinor.icns" "$@" >/dev/null

echo "render.sh: wrote hicolor/*/apps/velvinor.png and Velvinor.icns in $here"
