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
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build_all
    echo "sample installation: $sample"
    if [ -x "$sample/kalvane/kalvane" ]; then
      cd "$sample/kalvane" && exec ./kalvane "${@:2}"
    fi
    ;;
  test)
    install_missing
    build_all
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
    ;;
  *)
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
