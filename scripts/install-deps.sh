#!/usr/bin/env bash
# Installs the Debian packages TALVEN Modeler needs to build, run and test.
# Idempotent: installs only what is missing and runs apt-get update only then.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  cimg-dev libpng-dev zlib1g-dev libjpeg-dev libx11-dev
  libegl-dev libegl-mesa0  # OpenGL with no display: the command line's outputs
  fluid  # FLTK's CMake config names /usr/bin/fluid and fails without it
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(googletest libgtest-dev libbenchmark-dev libxtst-dev xvfb xauth
             clang libclang-rt-dev
             man-db desktop-file-utils shared-mime-info)  # check the installed data files
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
