#!/bin/sh
# Installs the build into a fresh prefix and checks that an installed demo is complete and
# works from anywhere: both programs, the program's files with the ready shade table, the man
# pages (when help2man made them), the desktop entry (which runs plain `polydemo`), icons in
# four sizes, a metainfo file AppStream accepts, the licence. Then the installed headless
# program runs from an empty folder with a fresh HOME and XDG folders: it finds its data,
# keeps its shade table in the cache folder, never writes into the install, and ends with 0;
# the same after the whole install has been moved elsewhere.
# Usage: install_test.sh BUILD_DIR WITH_WINDOW(ON/OFF) HELP2MAN_FOUND(0/1)
set -eu
build=$1 window=$2 man=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
need() { [ -s "$prefix/$1" ] || { echo "not installed: $1"; fail=1; }; }
need bin/polydemo-headless
for f in cube.plg flame.plg shuttile.pcx 256x64.bal; do need share/polydemo/$f; done
need share/doc/polydemo/LICENSE
if [ "$window" = ON ]; then
  need bin/polydemo
  entry=share/applications/org.polydemo.polydemo.desktop
  need $entry
  for size in 32 64 128 256; do need share/icons/hicolor/${size}x$size/apps/polydemo.png; done
  need share/metainfo/org.polydemo.polydemo.metainfo.xml
  grep -qx 'Exec=polydemo' "$prefix/$entry" ||
    { echo "the desktop entry does not run plain polydemo: $(grep Exec "$prefix/$entry")"; fail=1; }
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/$entry" | grep -v 'hint:' | grep . &&
      { echo "desktop-file-validate refuses the entry"; fail=1; }
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.polydemo.polydemo.metainfo.xml" \
      >"$work/appstream.txt" 2>&1 ||
      { cat "$work/appstream.txt"; echo "appstreamcli refuses the metainfo file"; fail=1; }
  else
    echo "appstreamcli is not installed"; fail=1
  fi
fi
if [ "$man" = 1 ]; then
  need share/man/man1/polydemo-headless.1
  [ "$window" = ON ] && need share/man/man1/polydemo.1
fi

# A user's first start, from an empty folder: HOME and the XDG folders fresh and empty.
run_installed() {  # PREFIX NAME: runs PREFIX's headless program as a new user would
  home=$work/$2-home
  mkdir -p "$home" "$work/$2-empty"
  (cd "$work/$2-empty" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
    HOME="$home" XDG_DATA_DIRS="$work/nothing" \
    "$1/bin/polydemo-headless" --escape-after 1500 >"$work/$2.out" 2>"$work/$2.err") ||
    { echo "the installed demo ($2) did not end with 0: $(cat "$work/$2.err")"; fail=1; }
  grep -q "frames per second..." "$work/$2.out" ||
    { echo "no report from the installed demo ($2): $(cat "$work/$2.out" "$work/$2.err")"; fail=1; }
  [ -s "$work/$2.err" ] && { echo "the installed demo ($2) said: $(cat "$work/$2.err")"; fail=1; }
  table=$(find "$home/.cache/polydemo" -name 256x64.bal -type f 2>/dev/null | head -n 1)
  [ -n "$table" ] && cmp -s "$table" "$1/share/polydemo/256x64.bal" ||
    { echo "no shade table in the cache folder ($2): $(find "$home" | tr '\n' ' ')"; fail=1; }
  [ -z "$(ls -A "$work/$2-empty")" ] || { echo "the demo ($2) wrote into the folder it was started in"; fail=1; }
}
before=$(ls -l --time-style=full-iso "$prefix/share/polydemo")
run_installed "$prefix" first
[ "$before" = "$(ls -l --time-style=full-iso "$prefix/share/polydemo")" ] ||
  { echo "the installed demo wrote into its data folder"; fail=1; }
# A relocated install finds its own data beside its binaries.
mv "$prefix" "$work/moved"
run_installed "$work/moved" moved
[ $fail = 0 ] && echo "1 passed, 0 failed"
exit $fail
