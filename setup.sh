#!/usr/bin/env bash
# kalvane set-up: installs what is missing, builds, and either lays out and
# starts the sample installation (run) or runs every test (test).
#   ./setup.sh run     build, lay out build/sample and start kalvane on it
#   ./setup.sh test    build and run every test
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/build"
sample="$build/sample"

packages=(cmake g++ make pkg-config liblmdb-dev libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libgl-dev)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build_all() {
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKALVANE_WERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build_all
    echo "sample installation: $sample"
    [ -x "$sample/kalvane/kalvane" ] || { echo "the build made no program" >&2; exit 1; }
    cd "$sample/kalvane"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec ./kalvane "${@:2}"
    fi
    # No display: the main road runs through the headless toolkit instead.
    echo "no display to show the program on: running the sample's main road headless"
    status=0
    KALVANE_KIT=headless KALVANE_KIT_SCRIPT="$here/scripts/sample-road.txt" ./kalvane || status=$?
    log=$(cd "$sample/log" && pwd)
    echo
    echo "applied records: $log/SVEL92.edt"
    echo "error file:      $log/SVEL92.err"
    echo "report:          $log/SVEL92.rpt"
    if [ -f "$log/SVEL92.rpt" ]; then
      echo
      cat "$log/SVEL92.rpt"
    fi
    echo
    echo "With a display, the desktop program starts with: cd '$sample/kalvane' && ./kalvane"
    exit "$status"
    ;;
  test)
    install_missing
    build_all
    # A test that hangs fails after ten minutes instead of holding CI up.
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"
    ;;
  *)
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
