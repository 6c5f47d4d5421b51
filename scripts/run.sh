#!/usr/bin/env bash
# Builds TALVEN Modeler (installing what is missing) and starts it; arguments
# go to the program. The build is the release preset's (build/release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
exec "$root/build/release/talven-modeler" "$@"
