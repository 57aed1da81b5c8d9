# Sourced by install_test.sh and deb_test.sh: runs an installed demo as a new user would, and
# sets fail=1 (with a line saying why) for what goes wrong. $work is a scratch folder.
#
# installed_headless PREFIX NAME: PREFIX/bin/polydemo-headless from an empty folder with a fresh
# HOME and no XDG folders of its own: it must find its data, keep its shade table in the cache
# folder (the data folder's, copied), write nothing where it was started, say nothing on
# stderr and end with 0.
installed_headless() {
  home=$work/$2-home
  mkdir -p "$home" "$work/$2-empty"
  (cd "$work/$2-empty" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
    HOME="$home" XDG_DATA_DIRS="$work/nothing" \
    "$1/bin/polydemo-headless" --escape-after 1500 >"$work/$2.out" 2>"$work/$2.err") ||
    { echo "the installed demo ($2) did not end with 0: $(cat "$work/$2.err")"; fail=1; }
  grep -q "frames per second..." "$work/$2.out" ||
    { echo "no report from the installed demo ($2): $(cat "$work/$2.out" "$work/$2.err")"; fail=1; }
  [ -s "$work/$2.err" ] && { echo "the installed demo ($2) said: $(cat "$work/$2.err")"; fail=1; }
  installed_table_in_cache "$1" "$2"
  [ -z "$(ls -A "$work/$2-empty")" ] ||
    { echo "the demo ($2) wrote into the folder it was started in"; fail=1; }
}

# installed_video PREFIX NAME: the installed headless program writes a short video from an
# empty folder (its encoder module found in the install): it ends with 0 and ffprobe reads a
# video stream of H.264 from the file.
installed_video() {
  home=$work/$2-home
  mkdir -p "$home" "$work/$2-video"
  (cd "$work/$2-video" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME \
    HOME="$home" XDG_DATA_DIRS="$work/nothing" \
    "$1/bin/polydemo-headless" --escape-after 1500 --video run.mp4 >"$work/$2.out" 2>"$work/$2.err") ||
    { echo "the installed demo ($2) wrote no video: $(cat "$work/$2.err")"; fail=1; }
  codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 \
    "$work/$2-video/run.mp4" 2>&1)
  [ "$codec" = h264 ] || { echo "the installed demo's video ($2) is no H.264: $codec"; fail=1; }
}

installed_table_in_cache() {  # PREFIX NAME
  table=$(find "$work/$2-home/.cache/polydemo" -name 256x64.bal -type f 2>/dev/null | head -n 1)
  [ -n "$table" ] && cmp -s "$table" "$1/share/polydemo/256x64.bal" ||
    { echo "no shade table in the cache folder ($2): $(find "$work/$2-home" | tr '\n' ' ')"; fail=1; }
}

# installed_window PREFIX NAME DESKTOP_ENTRY: the desktop entry's Exec line, run as a menu runs
# it (the program found on PATH, started in HOME) under a private Xvfb with a fresh HOME: the
# keys through the welcome and palette screens, F12, Escape and a last key. It must end with
# 0 after its report, with the shade table in the cache folder and the screenshot in the
# per-user captures folder. (SDL's software renderer, and no leak report in a sanitizer build:
# the libraries under SDL are not built with the sanitizers.)
installed_window() {
  home=$work/$2-home
  mkdir -p "$home"
  exec_line=$(sed -n 's/^Exec=//p' "$3")
  out_file=$work/$2.out
  display=:$(( $$ % 400 + 200 ))
  while [ -e "/tmp/.X11-unix/X${display#:}" ] || [ -e "/tmp/.X${display#:}-lock" ]; do
    display=:$(( ${display#:} + 1 ))
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/$2-xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  (cd "$home" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" \
    XDG_DATA_DIRS="$work/nothing" PATH="$1/bin:$PATH" DISPLAY="$display" SDL_VIDEODRIVER=x11 \
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" SDL_RENDER_DRIVER=software \
    SDL_FRAMEBUFFER_ACCELERATION=0 \
    timeout 60 $exec_line >"$work/$2.out" 2>"$work/$2.err") &
  program=$!
  window=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --name '^polydemo' | head -n 1)
  step() {  # KEY SECONDS: press and release KEY, then wait
    DISPLAY=$display xdotool windowfocus --sync "$window" key "$1" 2>/dev/null; sleep "$2"
  }
  if [ -n "$window" ]; then
    until_out_within() {  # SECONDS TEXT: waits for TEXT on the program's stdout
      for _ in $(seq $(( $1 * 10 ))); do
        grep -q "$2" "$out_file" 2>/dev/null && return 0
        sleep 0.1
      done
      return 1
    }
    until_out() { until_out_within 15 "$1"; }
    until_out "Press any key" && step space 1.5 && step space 1.5
    step F12 1
    # Escape, again while no report has come (a key may go astray while the focus settles).
    for _ in $(seq 10); do
      # Held, not tapped: the frame loop reads the key table once a frame, so a tap that falls
      # between two reads goes unseen (as on the PC), which a slow build makes likely.
      DISPLAY=$display xdotool windowfocus --sync "$window" keydown Escape 2>/dev/null
      sleep 0.3
      DISPLAY=$display xdotool keyup Escape 2>/dev/null
      until_out_within 3 "frames per second" && break
    done
    # The last key: again until the program has ended.
    for _ in $(seq 20); do kill -0 "$program" 2>/dev/null || break; step space 0.5; done
  else
    echo "no window from the installed demo ($2)"; fail=1
  fi
  status=0
  wait "$program" || status=$?
  kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
  [ "$status" = 0 ] ||
    { echo "the installed window program ($2) ended with $status: $(cat "$work/$2.err")"; fail=1; }
  grep -q "frames per second..." "$work/$2.out" ||
    { echo "no report from the installed window program ($2): $(cat "$work/$2.out")"; fail=1; }
  ls "$home/.local/share/polydemo/captures/polydemo-0001.png" >/dev/null 2>&1 ||
    { echo "no screenshot in the captures folder ($2): $(cat "$work/$2.err")"; fail=1; }
  installed_table_in_cache "$1" "$2"
}
