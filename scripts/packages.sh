# Sourced by ./run and ./test: makes sure the Debian packages a step needs are installed.
# As root it installs what is missing with apt-get; otherwise it prints the exact line to run.

# Packages to build the program and its tests.
BUILD_PACKAGES="g++ cmake make pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev"
# Packages the tests use besides: a real X server with key injection for the window tests (and
# the Xlib headers their driver is built with), and a PCX encoder and decoder that nobody here
# wrote.
TEST_PACKAGES="xvfb xdotool x11-utils libx11-dev netpbm"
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
