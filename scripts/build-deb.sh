#!/bin/sh
# Builds the Debian package from the tree's files (those git tracks or would, as they are now)
# in a scratch copy, so that the build leaves nothing behind in the tree, and checks it
# with lintian: an error fails the build. Usage: scripts/build-deb.sh OUT_DIR [JOBS]
# Leaves OUT_DIR/polydemo_VERSION_ARCH.deb.
set -eu
out=$1 jobs=${2:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/polydemo"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --) | tar -xf - -C "$scratch/polydemo"
(cd "$scratch/polydemo" &&
  DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -us -uc -b >"$scratch/build.log" 2>&1) ||
  { tail -n 60 "$scratch/build.log"; echo "build-deb: dpkg-buildpackage failed" >&2; exit 1; }
deb=$(ls "$scratch"/polydemo_*.deb)
lintian --fail-on error "$deb" || { echo "build-deb: lintian found errors in $deb" >&2; exit 1; }
cp "$deb" "$out/"
echo "$out/$(basename "$deb")"
