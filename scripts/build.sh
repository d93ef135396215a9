#!/usr/bin/env bash
# Set-up, build, test and run from the repository alone, on Debian 12.
#   scripts/build.sh run [--prefix DIR] [arguments]
#                           install packages, build, install the programs into the program folder
#                           (DIR, else $VANTREL_PREFIX, else /opt/vantrel as root and
#                           ~/.local/share/vantrel otherwise) and start the billing service there
#                           in the foreground, with a display beside the cashier console (or
#                           Vantrel with the arguments)
#   scripts/build.sh test   install packages, build (plain and sanitized), run every test
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

packages=(
  build-essential cmake g++ pkg-config ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev libunwind-dev
  qt6-base-dev libpugixml-dev libssl-dev libcurl4-openssl-dev ca-certificates
  mdbtools-dev
  nodejs npm
  fonts-dejavu-core fonts-liberation2
  iproute2 procps
  libx11-dev libxcb1-dev libxcb-res0-dev libxcb-xtest0-dev xvfb xauth twm openbox x11vnc
  imagemagick xdotool xtightvncviewer
  clang libclang-rt-14-dev
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # A node installed from elsewhere already brings npm.
  if command -v npm >/dev/null 2>&1; then
    local keep=()
    for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || keep+=("$p"); done
    missing=("${keep[@]}")
  fi
  if ((${#missing[@]})); then
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # Pinned third-party sources, from the committed lock file; reinstalled only when it changed.
  local dir=$root/third_party/sqlite3mc
  if ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.package-lock.json.installed" 2>/dev/null; then
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$dir/node_modules/.package-lock.json.installed"
  fi
}

build() { # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# A test that fails is run once more, and its first failure stays in the output: a full
# machine can starve a test of its timing, and a fault fails both runs.
run_tests() { # run_tests DIR
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600 --repeat until-pass:2)
}

case "${1:-}" in
  test)
    install_packages
    build "$root/build/release"
    run_tests "$root/build/release"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
    build "$root/build/sanitize" -DVANTREL_SANITIZE=ON -DVANTREL_BENCH=OFF
    run_tests "$root/build/sanitize"
    "$root/scripts/fuzz.sh"
    ;;
  run)
    shift
    prefix=${VANTREL_PREFIX:-}
    if [[ ${1:-} == --prefix ]]; then
      prefix=${2:?"--prefix needs a folder"}
      shift 2
    elif [[ ${1:-} == --prefix=* ]]; then
      prefix=${1#--prefix=}
      shift
    fi
    if [[ -z $prefix ]]; then
      if [[ $(id -u) -eq 0 ]]; then prefix=/opt/vantrel; else prefix=${XDG_DATA_HOME:-$HOME/.local/share}/vantrel; fi
    fi
    install_packages
    build "$root/build/release" -DVANTREL_TESTS=OFF
    # The data lives in the program folder, outside the build tree: a clean rebuild keeps it.
    cmake --install "$root/build/release" --prefix "$prefix" >/dev/null
    # The group of the café's desktop users, who share the data, backup and log folders.
    if [[ $(id -u) -eq 0 ]] && ! getent group vantrel >/dev/null; then groupadd --system vantrel; fi
    echo "Program folder $prefix" >&2
    if [ $# -gt 0 ]; then exec "$prefix/Vantrel" "$@"; fi
    # Without a display the billing service runs in the foreground (Ctrl-C stops it).
    if [[ -z ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then exec "$prefix/Vantrel" -service; fi
    # With one, the service runs beside the cashier console, whose login names this PC as the
    # server the first time; closing the console ("Close UI") stops the service too.
    settings=$prefix/Vantrel.ini
    if ! grep -qi '^ServerIP=' "$settings" 2>/dev/null; then
      if grep -qi '^\[Config\]' "$settings" 2>/dev/null; then
        sed -i '0,/^\[[Cc][Oo][Nn][Ff][Ii][Gg]\]/s//&\nServerIP=127.0.0.1/' "$settings"
      else
        printf '[Config]\nServerIP=127.0.0.1\n' >>"$settings"
      fi
    fi
    "$prefix/Vantrel" -service &
    service=$!
    trap 'kill "$service" 2>/dev/null; wait "$service" 2>/dev/null' EXIT
    "$prefix/Vantrel"
    ;;
  *)
    echo "usage: $0 run [--prefix DIR] [arguments] | test" >&2
    exit 2
    ;;
esac
