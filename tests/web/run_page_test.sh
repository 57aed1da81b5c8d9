#!/usr/bin/env bash
# The browser test's driver: builds the page with ./web --build-only, installs puppeteer-core
# into tests/web/node_modules when it is missing (npm, nothing committed), and runs
# page_test.cjs: Debian's Chromium, headless, loads the page from a local server.
#
#   run_page_test.sh HEADLESS OUTPUT_DIR
# HEADLESS is polydemo-headless (the reference pictures); OUTPUT_DIR receives the pictures of
# a failed comparison and the browser's profile.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
headless=${1:?usage: run_page_test.sh HEADLESS OUTPUT_DIR}
out=${2:?usage: run_page_test.sh HEADLESS OUTPUT_DIR}

missing=""
for tool in em++ chromium node npm; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "web_page: missing:$missing; ./test installs them (Debian's emscripten, chromium, npm)" >&2
  exit 1
fi

"$root/web" --build-only
if [ ! -f "$here/node_modules/puppeteer-core/package.json" ]; then
  (cd "$here" && npm install --no-package-lock --no-audit --no-fund --loglevel=error)
fi
mkdir -p "$out"
node "$here/inspect_page_test.cjs" --page "$root/build/web" --out "$out" \
  --chromium "$(command -v chromium)"
exec node "$here/page_test.cjs" --headless "$headless" --page "$root/build/web" \
  --assets "$root/assets" --out "$out" --chromium "$(command -v chromium)"
