#!/bin/sh
# Installs what Vexmoor needs and this machine lacks; does nothing twice.
#   Debian packages: through apt-get, as root or with sudo.
#   ROOT: the ROOT team's wheel, once, under $VEXMOOR_DEPS (shared by every
#   clone and build directory), unless CMake already finds a ROOT of the user's.
#   uproot: in the same virtual environment, for the tests that read our trees
#   back without ROOT.
# With the argument "fuzz", also clang and its fuzzer runtime.
set -eu

deps_dir="${VEXMOOR_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vexmoor}"
root_pin="root==0.1a12"
uproot_pin="uproot==5.7.9"
stamp="$deps_dir/.debian-packages"

packages="build-essential cmake ninja-build ccache mold pkg-config python3 python3-venv \
  libxerces-c-dev libexpat1-dev libclhep-dev libboost-dev libboost-python-dev \
  libboost-math-dev zlib1g-dev libbz2-dev libgl1-mesa-dev libglu1-mesa-dev libx11-dev \
  libgl2ps-dev libxtst-dev xvfb xauth xdotool x11-apps python3-dev libgtest-dev libgmock-dev \
  libbenchmark-dev clang-format"
if [ "${1:-}" = fuzz ]; then
  packages="$packages clang libclang-rt-14-dev"
  stamp="$deps_dir/.debian-packages-fuzz"
fi

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@";
  elif command -v sudo >/dev/null 2>&1; then sudo "$@";
  else echo "install-deps: need root or sudo to install: $packages" >&2; return 1; fi
}

mkdir -p "$deps_dir"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$packages" ]; then
  missing=""
  for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "install-deps: installing$missing"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  fi
  echo "$packages" > "$stamp"
fi

[ -x "$deps_dir/venv/bin/pip" ] || python3 -m venv "$deps_dir/venv"
if ! "$deps_dir/venv/bin/python" -c "import uproot" 2>/dev/null; then
  echo "install-deps: installing $uproot_pin under $deps_dir/venv"
  "$deps_dir/venv/bin/pip" install -q "$uproot_pin"
fi

if [ -n "${ROOT_DIR:-}" ] || [ -n "${ROOTSYS:-}" ]; then exit 0; fi
if [ ! -f "$deps_dir/mock_site_packages/ROOT/cmake/ROOTConfig.cmake" ]; then
  echo "install-deps: installing ROOT ($root_pin) under $deps_dir"
  "$deps_dir/venv/bin/pip" install -q --no-deps --no-compile \
    --target "$deps_dir/mock_site_packages.part" "$root_pin"
  rm -rf "$deps_dir/mock_site_packages"
  mv "$deps_dir/mock_site_packages.part" "$deps_dir/mock_site_packages"
fi
