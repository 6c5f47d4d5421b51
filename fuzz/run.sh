#!/usr/bin/env bash
# Fuzzes every target of a sanitizer build for a bounded time.
#   fuzz/run.sh <build dir>
# Each fuzzer starts from a copy of its committed corpus (fuzz/corpus/<name>)
# and its regression inputs; the committed files are never written. A crash
# or a broken invariant fails the run and leaves the input under
# <build dir>/fuzz-artifacts; copy it to fuzz/regressions/<name>/ once fixed,
# and the replay test keeps it passing. FUZZ_SECONDS (default 60) is shared
# between the fuzzers. The tree fuzzer draws on the display in DISPLAY.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: fuzz/run.sh <build dir>}" && pwd)
total=${FUZZ_SECONDS:-60}

# name, share of the time in percent, extra libFuzzer flags
fuzzers=(
  "position 25 -dict=$here/position.dict -max_len=4096"
  "animation 15 -dict=$here/animation.dict -max_len=8192"
  "state 15 -max_len=8192"
  "trajectory 5 -max_len=4096"
  # Draws print a line when a tree is cut to its budget; keep that out of the log.
  "tree 20 -max_len=512 -close_fd_mask=2"
  "urdf 20 -dict=$here/urdf.dict -max_len=16384"
)

artifacts="$build/fuzz-artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
# Leaks are checked by the replay tests; here they would only slow every run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}:halt_on_error=1:print_stacktrace=1"

status=0
summary=()
for entry in "${fuzzers[@]}"; do
  read -r name share flags <<<"$entry"
  binary="$build/fuzz/$name-fuzzer"
  if [[ ! -x "$binary" ]]; then
    echo "fuzz: $binary is missing (configure with -DTALVEN_FUZZ=ON)" >&2
    exit 1
  fi
  seconds=$(( total * share / 100 ))
  (( seconds > 0 )) || seconds=1
  corpus="$work/$name"
  mkdir -p "$corpus"
  cp "$here/corpus/$name"/* "$corpus"/
  if [[ -d "$here/regressions/$name" ]]; then
    cp "$here/regressions/$name"/* "$corpus"/ 2>/dev/null || true
  fi
  seeds=$(ls "$corpus" | wc -l)
  log="$work/$name.log"
  echo "== fuzz $name: ${seconds}s from $seeds inputs" >&2
  # shellcheck disable=SC2086
  if "$binary" $flags -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    grep -E -A40 'ERROR|invariant violated|deadly signal|Test unit written' "$log" | head -80 >&2 || tail -40 "$log" >&2
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time_s=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$last")
  summary+=("$(printf '%-9s %-6s %5ss  %9s runs  %6s/s  cov %5s  features %6s  corpus %s (from %s)' \
    "$name" "$result" "$seconds" "${runs:-?}" "${time_s:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$seeds")")
done
printf 'fuzz: %s\n' "${summary[@]}" >&2
exit $status
