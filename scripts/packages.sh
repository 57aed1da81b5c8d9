# Sourced by ./run and ./test: makes sure the Debian packages a step needs are installed.
# As root it installs what is missing with apt-get; otherwise it prints the exact line to run.

# Packages to build and run the programs (./run).
BUILD_PACKAGES="g++ cmake make pkg-config libsdl2-dev libpng-dev libgif-dev"
# Packages the tests and benchmarks use besides (./test): GoogleTest and Google Benchmark, a
# real X server with key injection for the window tests (and the Xlib headers their driver is
# built with), a PCX encoder and decoder and a GIF reader (Python's imaging library) that
# nobody here wrote, and help2man for the man pages (the build makes them only where it is
# installed).
TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb xdotool x11-utils libx11-dev netpbm python3-pil help2man"
# Packages to build the page for web browsers (./web): emscripten (it brings node), and for its
# test two browsers (Chromium and Firefox); npm comes with the machine's node or, without it, from Debian.
WEB_PACKAGES="emscripten"
TEST_PACKAGES="$TEST_PACKAGES $WEB_PACKAGES chromium firefox-esr"
command -v npm >/dev/null 2>&1 || TEST_PACKAGES="$TEST_PACKAGES npm"
# Packages CI needs besides, for the libFuzzer targets in fuzz/: clang and its sanitizer and
# fuzzer runtimes.
FUZZ_PACKAGES="clang-14 libclang-rt-14-dev"

ensure_packages() {
  local missing=""
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $p"
    fi
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y -q $missing >/tmp/polydemo-apt.log 2>&1; then
      apt-get update -q >>/tmp/polydemo-apt.log 2>&1
      apt-get install -y -q $missing >>/tmp/polydemo-apt.log 2>&1 || {
        echo "apt-get could not install:$missing (see /tmp/polydemo-apt.log)" >&2
        return 1
      }
    fi
  else
    echo "These packages are missing:$missing" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    return 1
  fi
}
