#!/usr/bin/env bash
# Set-up, build, test and run from the repository alone, on Debian 12.
#   scripts/build.sh run    install, build, start the billing service in the foreground
#   scripts/build.sh test   install, build (plain and sanitized), run every test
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
  libx11-dev libxcb1-dev libxcb-res0-dev xvfb xauth twm openbox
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

run_tests() { # run_tests DIR
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600)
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
    install_packages
    build "$root/build/release" -DVANTREL_TESTS=OFF
    # Without arguments the billing service runs in the foreground (Ctrl-C stops it).
    if [ $# -lt 2 ]; then set -- run -service; fi
    exec "$root/build/release/programs/Vantrel" "${@:2}"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
