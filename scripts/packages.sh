# Sourced by ./run and ./test: makes sure the Debian packages a step needs are installed.
# As root it installs what is missing with apt-get; otherwise it prints the exact line to run.

# Packages to build and run the programs (./run).
BUILD_PACKAGES="g++ cmake make pkg-config libsdl2-dev libpng-dev"
# The PNG writer takes its checksums (CRC-32, Adler-32) from libdeflate.
BUILD_PACKAGES="$BUILD_PACKAGES libdeflate-dev"
# The FFmpeg libraries write the videos (libavcodec brings libx264 and FFV1).
BUILD_PACKAGES="$BUILD_PACKAGES libavformat-dev libavcodec-dev libswscale-dev libavutil-dev"
# The converter polydemo-plg: Debian's OBJ reader and mesh simplifier.
BUILD_PACKAGES="$BUILD_PACKAGES libtinyobjloader-dev libmeshoptimizer-dev"
# The window's settings file reader, and Xlib (the window asks the window manager about
# fullscreen).
BUILD_PACKAGES="$BUILD_PACKAGES libinih-dev libx11-dev"
# The frame inspector: its JSON (headless, page) and its window view (Dear ImGui, which links
# stb).
BUILD_PACKAGES="$BUILD_PACKAGES nlohmann-json3-dev libimgui-dev libstb-dev"
# Packages the tests and benchmarks use besides (./test): GoogleTest and Google Benchmark, a
# real X server with key injection for the window tests (and the Xlib headers their driver is
# built with), a PCX encoder and decoder and a GIF reader (Python's imaging library) that
# nobody here wrote, and help2man for the man pages (the build makes them only where it is
# installed); ffmpeg's ffprobe and decoder to read the videos back, and cgif beside giflib for
# the GIF encoder benchmark.
TEST_PACKAGES="libgtest-dev libbenchmark-dev xvfb xdotool x11-utils libx11-dev netpbm python3-pil help2man ffmpeg libcgif-dev libgif-dev"
# OBJ models nobody here wrote, for the converter's corpus test.
TEST_PACKAGES="$TEST_PACKAGES assimp-testmodels"
# The checkers of the installed desktop entry and metainfo file, and what builds and checks the
# Debian package (.ci/run builds it).
TEST_PACKAGES="$TEST_PACKAGES appstream desktop-file-utils debhelper dpkg-dev fakeroot lintian"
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
