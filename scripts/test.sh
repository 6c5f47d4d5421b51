#!/usr/bin/env bash
# Builds TALVEN Modeler and runs every test, installing what is missing.
#   1. the normal build: unit, OpenGL and end-to-end tests, benchmark smoke run
#   2. the sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer,
#      clang): the same tests again, then the fuzzers for a bounded time
# Tests that need a display share one Xvfb started here on a free display;
# Mesa's software renderer draws.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh" --test

xvfb_pid=
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the pipe.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$displayfd" display_number
exec {displayfd}>&-
export DISPLAY=":$display_number"
export LIBGL_ALWAYS_SOFTWARE=1
# Many test processes render at once: a few rasteriser threads each keep the
# machine from drowning in threads.
export LP_NUM_THREADS=2
echo "== Xvfb on $DISPLAY" >&2

stage() { echo "== $*" >&2; }

stage "normal build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$jobs"
stage "normal tests"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300
if [[ -x "$root/build/bench/talven-bench" ]]; then
  stage "benchmark smoke run"
  "$root/build/bench/talven-bench" --smoke >/dev/null
fi

stage "sanitizer build"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTALVEN_SANITIZE=ON -DTALVEN_FUZZ=ON -DTALVEN_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
stage "sanitizer tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 600
if [[ -x "$root/fuzz/run.sh" ]]; then
  stage "fuzzing"
  "$root/fuzz/run.sh" "$root/build-asan"
fi
stage "all tests passed"
