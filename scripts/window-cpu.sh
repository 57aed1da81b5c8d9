#!/bin/bash
# The window program's processor use, per thread, from /proc: starts it under a private Xvfb
# with SDL's software renderer in a fresh run folder, and measures it in three states:
#   text     the welcome text screen, which never changes
#   running  the animation at 70 frames a second, both objects turning (e and w held)
#   inspector the same with the frame inspector's panels open (F2)
#   paused   the animation paused (F9)
# For each state it prints the share of one core that each thread and the whole process used
# over the measuring time (utime + stime from /proc/PID/task/TID/stat), one line a round, and
# the min and median of the rounds for the whole process.
#
#   scripts/window-cpu.sh [BINARY] [ROUNDS] [SECONDS]
#
# BINARY defaults to build/release/src/polydemo, ROUNDS to 3, SECONDS (a round) to 4. The
# window is 960x720 (--scale 3). Needs Xvfb and xdotool. The program runs with --stats, so
# its own count of the retraces it missed is printed at the end.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
binary="${1:-$here/build/release/src/polydemo}"
rounds="${2:-3}"
seconds="${3:-4}"
binary="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"

work="$(mktemp -d /tmp/polydemo-cpu-XXXXXX)"
xpid=""
ppid_=""
cleanup() {
  [ -n "$ppid_" ] && kill "$ppid_" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp "$here/assets/cube.plg" "$here/assets/flame.plg" "$here/assets/shuttile.pcx" "$work/"
mkdir -p "$work/home"

# A free display number.
n=70
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
export DISPLAY=":$n"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# Under Xvfb the program itself chooses SDL's software renderer (its OpenGL would be a
# software one), as it would with SDL_RENDER_DRIVER=software.
export HOME="$work/home"
# --stats where the program has it (an older build, measured for comparison, may not).
stats=""
# (grep reads the whole help: with -q it would stop early, and the program's broken pipe would
# fail the pipeline under pipefail.)
"$binary" --help 2>/dev/null | grep -- --stats >/dev/null && stats=--stats
(cd "$work" && exec "$binary" --scale 3 $stats >"$work/out.txt" 2>"$work/err.txt") &
ppid_=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^polydemo' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "no window appeared" >&2; cat "$work/err.txt" >&2; exit 1; }
sleep 1

ticks="$(getconf CLK_TCK)"

# "tid name ticks" for every thread of the program.
thread_ticks() {
  for stat in /proc/"$ppid_"/task/*/stat; do
    # comm may hold spaces: take the fields after the closing parenthesis.
    line="$(cat "$stat" 2>/dev/null)" || continue
    tid="${line%% *}"
    name="${line#*(}"; name="${name%)*}"; name="${name// /_}"
    rest="${line##*) }"
    set -- $rest
    echo "$tid $name $((${12} + ${13}))"
  done
}

# One round: the share of a core each thread used over $seconds, and the whole process's.
measure() {
  local before after
  before="$(thread_ticks)"
  local start end
  start="$(date +%s.%N)"
  sleep "$seconds"
  after="$(thread_ticks)"
  end="$(date +%s.%N)"
  awk -v before="$before" -v ticks="$ticks" -v start="$start" -v end="$end" '
    BEGIN { n = split(before, b, "\n"); for (i = 1; i <= n; i++) { split(b[i], f, " "); t0[f[1]] = f[3] } }
    { used = $3 - ((($1) in t0) ? t0[$1] : 0); total += used;
      if (used > 0) line = line sprintf(" %s:%s=%.1f%%", $2, $1, 100 * used / ticks / (end - start)) }
    END { printf "%.1f%s\n", 100 * total / ticks / (end - start), line }' <<<"$after"
}

summary() {
  local name="$1"; shift
  printf '%s' "$@" | sort -n | awk -v name="$name" '
    { v[NR] = $1 } END { printf "%-9s min %.1f%%  median %.1f%% of a core (whole process)\n", name, v[1], v[int((NR + 1) / 2)] }'
}

run_state() {
  local name="$1" all=""
  for r in $(seq "$rounds"); do
    line="$(measure)"
    echo "$name round $r: total ${line}"
    all="$all${line%% *}"$'\n'
  done
  summary "$name" "$all" >>"$work/summary.txt"
}

run_state text
xdotool key --window "$window" space; sleep 1   # the palette screen
xdotool key --window "$window" space; sleep 2   # the animation
xdotool keydown --window "$window" e w
sleep 1
run_state running
xdotool key --window "$window" F2; sleep 1
run_state inspector
xdotool key --window "$window" F2; sleep 0.5
xdotool keyup --window "$window" e w
xdotool key --window "$window" F9; sleep 1
run_state paused
xdotool key --window "$window" F9
# Escape held over several frames: the program looks at the keys once a frame.
xdotool keydown --window "$window" Escape; sleep 0.4; xdotool keyup --window "$window" Escape; sleep 1
xdotool key --window "$window" space
for _ in $(seq 50); do kill -0 "$ppid_" 2>/dev/null || break; sleep 0.1; done
ppid_=""
cat "$work/summary.txt"
grep -i "retrace" "$work/err.txt" || true
