#!/usr/bin/env bash
# Builds TALVEN Modeler (installing what is missing) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVEN_TESTS=OFF -DTALVEN_BENCH=OFF >/dev/null
cmake --build "$root/build" --target talven-modeler -j "$(nproc)" >/dev/null
exec "$root/build/talven-modeler"
