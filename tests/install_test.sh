#!/bin/sh
# Installs the build into a fresh prefix and checks that an installed demo is complete and
# works from anywhere: both programs, the program's files with the ready shade table, the man
# pages (when help2man made them), the desktop entry (which runs plain `polydemo`), icons in
# four sizes, a metainfo file AppStream accepts, the licence. Then the installed headless
# program runs from an empty folder with a fresh HOME and XDG folders: it finds its data,
# keeps its shade table in the cache folder, never writes into the install, and ends with 0;
# the same after the whole install has been moved elsewhere, where it also writes a video
# (its encoder module found beside it); and the window program, started
# as the desktop entry says under Xvfb, runs, takes a screenshot into the per-user captures
# folder and ends with 0.
# Usage: install_test.sh BUILD_DIR WITH_WINDOW(ON/OFF) HELP2MAN_FOUND(0/1)
set -eu
build=$1 window=$2 man=$3
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
need() { [ -s "$prefix/$1" ] || { echo "not installed: $1"; fail=1; }; }
need bin/polydemo-headless
need bin/polydemo-plg
need lib/polydemo/polydemo-video.so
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
  need share/man/man1/polydemo-plg.1
  [ "$window" = ON ] && need share/man/man1/polydemo.1
fi

. "$(dirname "$0")/installed_run.sh"
before=$(ls -l --time-style=full-iso "$prefix/share/polydemo")
installed_headless "$prefix" first
[ "$window" = ON ] && installed_window "$prefix" window "$prefix/$entry"
[ "$before" = "$(ls -l --time-style=full-iso "$prefix/share/polydemo")" ] ||
  { echo "the installed demo wrote into its data folder"; fail=1; }
# The installed converter, from an empty folder with a fresh HOME: a box in, an object out.
conv="$work/convert"
mkdir -p "$conv/home"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nf 1 4 3 2\nf 5 6 7 8\nf 1 5 8 4\nf 2 3 7 6\nf 1 2 6 5\nf 4 8 7 3\n' >"$conv/box.obj"
out=$(cd "$conv" && HOME="$conv/home" "$prefix/bin/polydemo-plg" box.obj box.plg 2>&1) ||
  { echo "the installed converter did not run: $out"; fail=1; }
grep -q '^box 8 6$' "$conv/box.plg" 2>/dev/null || { echo "the installed converter wrote no box: $out"; fail=1; }
# A relocated install finds its own data beside its binaries.
mv "$prefix" "$work/moved"
installed_headless "$work/moved" moved
installed_video "$work/moved" moved-video
[ $fail = 0 ] && echo "1 passed, 0 failed"
exit $fail
