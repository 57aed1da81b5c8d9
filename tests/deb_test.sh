#!/bin/sh
# Unpacks the Debian package into a scratch folder (dpkg-deb -x: nothing of the machine's own
# is touched) and runs the programs from there as a new user would: the headless program from
# an empty folder (and writing a video), the window program as its desktop entry says under
# Xvfb (installed_run.sh).
# Usage: deb_test.sh PACKAGE.deb
set -eu
deb=$1
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
fail=0
. "$(dirname "$0")/installed_run.sh"
installed_headless "$work/root/usr" headless
installed_video "$work/root/usr" video
installed_window "$work/root/usr" window "$work/root/usr/share/applications/org.polydemo.polydemo.desktop"
[ $fail = 0 ] && echo "the package's programs run: 1 passed, 0 failed"
exit $fail
