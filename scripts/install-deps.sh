#!/usr/bin/env bash
# Installs the Debian packages TALVEN Modeler needs (Debian 12).
#   scripts/install-deps.sh          to build, run and install the program
#   scripts/install-deps.sh --test   and to run every test (scripts/test.sh)
#   scripts/install-deps.sh --bench  and to run the benchmarks (scripts/bench.sh)
# Idempotent: installs only what is missing and runs apt-get update only then.
# Add a package to the list of what needs it, with a note when the reason is
# not plain from its name.
set -euo pipefail

# Build and run the program (scripts/run.sh, the install line in README.md).
packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  cimg-dev libpng-dev zlib1g-dev libjpeg-dev libx11-dev
  libegl-dev libegl-mesa0  # OpenGL with no display: the command line's outputs
  libtinygltf-dev  # glTF for File > Export Model
  # Video outputs (MP4, WebM, GIF): FFmpeg's encoders, muxers and filters.
  libavcodec-dev libavformat-dev libavfilter-dev libswscale-dev libavutil-dev
  fluid  # FLTK's CMake config names /usr/bin/fluid and fails without it
  pybind11-dev python3-dev  # the Python module talven_modeler
  # Robots: URDF through ROS's parser (with its TinyXML and console_bridge),
  # their meshes (STL, Collada, OBJ) through assimp.
  liburdfdom-dev libconsole-bridge-dev libtinyxml-dev libassimp-dev
)
if [[ "${1:-}" == "--bench" ]]; then
  # scripts/bench.sh draws its plot of frame time against triangles.
  packages+=(gnuplot-nox)
fi
if [[ "${1:-}" == "--test" || "${1:-}" == "--bench" ]]; then
  # Tests, benchmarks and the display they run on.
  packages+=(googletest libgtest-dev libbenchmark-dev libxtst-dev xvfb xauth)
  # The sanitizer build and the fuzzers; llvm gives the sanitizers'
  # symbolizer (/usr/bin/llvm-symbolizer), without which their reports differ.
  packages+=(clang libclang-rt-dev llvm)
  # localedef and the locale sources: a test builds a decimal-comma locale.
  packages+=(locales)
  # ffprobe and ffmpeg check the videos written; GNU Parallel runs frame
  # ranges as the README's many-machine recipe does.
  packages+=(ffmpeg parallel)
  # The Python module's tests.
  packages+=(python3-pytest python3-numpy)
  # README's farm recipes run for real: a one-node Slurm with its munge, and
  # an sshd for GNU Parallel over SSH to this machine, each daemon the
  # test's own. For the tests only: the program needs none of them.
  packages+=(slurm-wlm munge openssh-server)
  # Checks of the installed data files: man page, desktop entry, MIME type.
  packages+=(man-db desktop-file-utils shared-mime-info)
  # Robots no one here wrote (dart-doc's data folder), and KDL as the
  # independent forward kinematics the robot tests compare with.
  packages+=(dart-doc libkdl-parser-dev liborocos-kdl-dev)
  # The Debian package and its checks (file: dpkg-shlibdeps through CPack).
  packages+=(dpkg-dev file lintian appstream)
  # Node runs the glTF validator the export tests unpack from tools/. A node
  # from elsewhere (NodeSource's, say) is used as it is.
  if ! command -v node >/dev/null 2>&1; then
    packages+=(nodejs)
  fi
elif [[ -n "${1:-}" ]]; then
  echo "usage: scripts/install-deps.sh [--test | --bench]" >&2
  exit 2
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

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: packages are missing and sudo is not available; as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
