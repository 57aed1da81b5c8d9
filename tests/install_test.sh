#!/bin/sh
# Installs the build into a fresh prefix and checks that a packaged demo is complete: both
# programs, the program's files with the ready shade table, the man pages (when help2man made
# them), the desktop entry naming the installed files, the icon, the licence; and that the
# installed headless program runs from its read-only data folder without writing into it.
# Usage: install_test.sh BUILD_DIR WITH_WINDOW(ON/OFF) HELP2MAN_FOUND(0/1)
set -eu
build=$1 window=$2 man=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
need() { [ -s "$prefix/$1" ] || { echo "not installed: $1"; fail=1; }; }
need bin/polydemo-headless
need bin/polydemo-plg
for f in cube.plg flame.plg shuttile.pcx 256x64.bal; do need share/polydemo/$f; done
need share/doc/polydemo/LICENSE
if [ "$window" = ON ]; then
  need bin/polydemo
  need share/applications/polydemo.desktop
  need share/icons/hicolor/128x128/apps/polydemo.png
  grep -q '^Exec=polydemo --dir /' "$prefix/share/applications/polydemo.desktop" ||
    { echo "the desktop entry does not name the data folder"; fail=1; }
fi
if [ "$man" = 1 ]; then
  need share/man/man1/polydemo-headless.1
  need share/man/man1/polydemo-plg.1
  [ "$window" = ON ] && need share/man/man1/polydemo.1
fi
before=$(ls -l --time-style=full-iso "$prefix/share/polydemo")
out=$(cd / && "$prefix/bin/polydemo-headless" --dir "$prefix/share/polydemo" --escape-after 1500 2>&1) ||
  { echo "the installed demo did not run: $out"; fail=1; }
case $out in
  *"frames per second..."*) ;;
  *) echo "no report from the installed demo: $out"; fail=1 ;;
esac
[ "$before" = "$(ls -l --time-style=full-iso "$prefix/share/polydemo")" ] ||
  { echo "the installed demo wrote into its data folder"; fail=1; }
# The installed converter, from an empty folder with a fresh HOME: a box in, an object out.
work="$prefix/work"
mkdir -p "$work/home"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 5 8 4\nf 2 3 7 6\nf 1 2 6 5\nf 4 8 7 3\n' >"$work/box.obj"
out=$(cd "$work" && HOME="$work/home" "$prefix/bin/polydemo-plg" box.obj box.plg 2>&1) ||
  { echo "the installed converter did not run: $out"; fail=1; }
grep -q '^box 8 6$' "$work/box.plg" 2>/dev/null || { echo "the installed converter wrote no box: $out"; fail=1; }
[ $fail = 0 ] && echo "1 passed, 0 failed"
exit $fail
