#!/usr/bin/env bash
# Makes a GIF with the headless host and plays it in Debian's Chromium and Firefox
# (gif_play_test.cjs):
# its loop time against the sum of its delays; then every frame as Chromium decodes it against
# the same frame as Pillow decodes it (gif_frames_test.cjs; most frames carry a small colour
# table of their own). Installs puppeteer-core into tests/web/node_modules
# when it is missing (npm, nothing committed), as the page test does.
#
#   run_gif_play_test.sh HEADLESS ASSETS OUTPUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
headless=${1:?usage: run_gif_play_test.sh HEADLESS ASSETS OUTPUT_DIR}
assets=${2:?usage: run_gif_play_test.sh HEADLESS ASSETS OUTPUT_DIR}
out=${3:?usage: run_gif_play_test.sh HEADLESS ASSETS OUTPUT_DIR}
for tool in chromium firefox-esr node npm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "gif_play: $tool is missing; ./test installs it" >&2; exit 1; }
done
if [ ! -f "$here/node_modules/puppeteer-core/package.json" ]; then
  (cd "$here" && npm install --no-package-lock --no-audit --no-fund --loglevel=error)
fi
rm -rf "$out" && mkdir -p "$out/run"
cp "$assets"/* "$out/run/"
# The palette screen for a second (the loop's mark), then the objects turning: at the default
# 35 frames a second, every delay 2 or 3 hundredths.
printf 'at 500 key space\nat 550 up space\nat 1500 key space\nat 1550 up space\nat 1700 down e\nat 1900 down w\nat 3500 tap esc\n' > "$out/run/keys.txt"
(cd "$out/run" && "$headless" --script keys.txt --gif run.gif --gif-graphics-only > /dev/null)
node "$here/gif_play_test.cjs" --gif "$out/run/run.gif" --chromium "$(command -v chromium)" \
  --firefox "$(command -v firefox-esr)" --out "$out"
exec node "$here/gif_frames_test.cjs" --gif "$out/run/run.gif" --chromium "$(command -v chromium)" --out "$out"
