# Sourced by tools/play and tools/test: installs what a fresh Debian 12
# machine lacks, then configures and builds a tree.
set -euo pipefail
DV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

DV_PACKAGES="cmake ninja-build g++ pkg-config libode-dev libpng-dev zlib1g-dev libsdl2-dev
 libgl-dev libx11-dev libgtest-dev xvfb xauth xdotool libfreetype-dev fonts-dejavu-core povray"

dv_install_packages() {
  local missing=""
  for p in $DV_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "Installing:$missing"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
  fi
}

# dv_build DIR [cmake options...]; DV_JOBS caps the parallel jobs (default: all cores)
dv_build() {
  local dir=$1; shift
  cmake -S "$DV_ROOT" -B "$DV_ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$DV_ROOT/$dir" -j "${DV_JOBS:-$(nproc)}"
}

# Runs a command under a virtual display when there is no display.
dv_with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}
