#!/usr/bin/env bash
# Builds TALVEN Modeler and runs every test, installing what is missing.
#   1. the normal build (preset normal): unit, OpenGL and end-to-end tests,
#      benchmark smoke run
#   2. the Debian package (preset release) and its validators
#   3. the sanitizer build (preset sanitize: AddressSanitizer +
#      UndefinedBehaviorSanitizer, clang): the same tests again, then the
#      fuzzers for a bounded time
# Tests that need a display share one Xvfb started here on a free display;
# Mesa's software renderer draws (the test presets set it up). Each preset
# has its own folder under build/, so no other build's cache can turn a
# stage's tests off, and a stage that finds no tests fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/install-deps.sh" --test
cd "$root"

# The sanitizer presets name this symbolizer, so that reports read the same
# on every machine.
if [[ ! -x /usr/bin/llvm-symbolizer ]]; then
  echo "test: /usr/bin/llvm-symbolizer is missing (Debian package llvm)" >&2
  exit 1
fi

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
echo "== Xvfb on $DISPLAY" >&2

stage() { echo "== $*" >&2; }
# Runs a test preset; a test that skips itself (a missing tool, no display)
# fails the stage like a failing one, since the command promises every test.
run_tests() {
  local log="$root/build/$1/ctest.log"
  ctest --preset "$1" -j "$jobs" | tee "$log"
  if grep -q '(Skipped)' "$log"; then
    echo "test: tests were skipped in the $1 build (see above); the test command runs them all" >&2
    return 1
  fi
}

stage "normal build"
cmake --preset normal >/dev/null
cmake --build --preset normal -j "$jobs"
stage "normal tests"
run_tests normal
stage "benchmark smoke run"
LIBGL_ALWAYS_SOFTWARE=1 "$root/build/normal/bench/talven-bench" --smoke >/dev/null

stage "Debian package"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" >/dev/null
rm -f "$root"/build/release/talven-modeler_*.deb
cpack --preset release >/dev/null
"$root/scripts/check-package.sh" "$root"/build/release/talven-modeler_*.deb

stage "sanitizer build"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
stage "sanitizer tests"
run_tests sanitize
stage "fuzzing"
ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer LIBGL_ALWAYS_SOFTWARE=1 "$root/fuzz/run.sh" "$root/build/sanitize"
stage "all tests passed"
