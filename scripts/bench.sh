#!/usr/bin/env bash
# Builds the benchmarks, runs them under a private Xvfb with Mesa's software
# renderer, and writes the results table into docs/benchmarks.md.
#   scripts/bench.sh [talven-bench arguments, e.g. --smoke or --benchmark_filter=frame]
# The build is the bench preset's (build/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
doc=$root/docs/benchmarks.md
"$root/scripts/install-deps.sh" --bench

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"

xvfb_pid=
work=$(mktemp -d)
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A black root window (-br): the start-up case waits for the first pixels
# that are not black, so nothing but a drawn frame may show through.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp -noreset -br >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$displayfd" display_number
exec {displayfd}>&-
export DISPLAY=":$display_number"
export LIBGL_ALWAYS_SOFTWARE=1
echo "== Xvfb on $DISPLAY" >&2

"$build/bench/talven-bench" --markdown="$work/table.md" --plot-data="$work/plot.dat" "$@" | tee "$work/run.txt"

# Frame time against triangles per path, when the frame path cases ran.
plot=$root/docs/frame_time.png
if grep -q '^reference ' "$work/plot.dat" 2>/dev/null; then
  mkdir -p "$(dirname "$plot")"
  gnuplot <<PLOT
set terminal pngcairo size 900,600 noenhanced
set output "$plot"
set title "Frame time against triangles (Mesa llvmpipe, 340x296 view)"
set xlabel "triangles the renderer received per frame"
set ylabel "frame time (ms)"
set logscale xy
set grid
set key top left
plot "< grep '^reference ' $work/plot.dat" using 4:5 with points pt 7 ps 1.3 title "reference (today's exact calls)", \
     "< grep '^still ' $work/plot.dat" using 4:5 with points pt 5 ps 1.3 title "still frame (same pixels)", \
     "< grep '^draft ' $work/plot.dat" using 4:5 with points pt 9 ps 1.3 title "draft (while dragging)"
PLOT
  echo "== plot written to $plot" >&2
fi

# Speed-up against -j 1 per number of drawing processes, when the video cases ran.
jobs_plot=$root/docs/jobs_speedup.png
if grep -q '^jobs ' "$work/plot.dat" 2>/dev/null; then
  gnuplot <<PLOT
set terminal pngcairo size 700,480 noenhanced
set output "$jobs_plot"
set title "48 frames of the default tree at High into PNG files: speed-up against -j 1"
set xlabel "-j (drawing processes)"
set ylabel "speed-up"
set logscale x 2
set grid
set key top left
plot "< grep '^jobs ' $work/plot.dat" using 2:3 with linespoints pt 7 ps 1.3 title "measured", x with lines dt 2 title "ideal"
PLOT
  echo "== plot written to $jobs_plot" >&2
fi

# The pose at a time against the number of keys, when the animation cases ran.
eval_plot=$root/docs/animation_evaluation.png
if grep -q '^evaluate ' "$work/plot.dat" 2>/dev/null; then
  gnuplot <<PLOT
set terminal pngcairo size 900,600 noenhanced
set output "$eval_plot"
set title "The pose at a time against the animation's keys"
set xlabel "keys"
set ylabel "time per evaluation (microseconds)"
set logscale x
set xrange [1.5:200000]
set yrange [0:*]
set grid
set key top left
plot "< grep '^evaluate linear ' $work/plot.dat" using 3:4 with linespoints pt 7 ps 1.3 title "linear", \
     "< grep '^evaluate smooth ' $work/plot.dat" using 3:4 with linespoints pt 5 ps 1.3 title "smooth"
PLOT
  echo "== plot written to $eval_plot" >&2
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null || echo unknown)
{
  echo "<!-- results:begin (written by scripts/bench.sh; edit outside these markers) -->"
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on ${cpu:-unknown CPU}, $(nproc) cores, Mesa $mesa (libgl1-mesa-dri), Xvfb 1280x1024x24."
  echo
  cat "$work/table.md"
  echo "<!-- results:end -->"
} >"$work/results.md"

if [[ -f "$doc" ]] && grep -q '<!-- results:begin' "$doc" && grep -q '<!-- results:end -->' "$doc"; then
  awk -v results="$work/results.md" '
    /<!-- results:begin/ { while ((getline line < results) > 0) print line; skip = 1; next }
    /<!-- results:end -->/ { skip = 0; next }
    !skip { print }
  ' "$doc" >"$work/doc.md"
else
  { echo "# Benchmarks"; echo; cat "$work/results.md"; } >"$work/doc.md"
fi
mkdir -p "$(dirname "$doc")"
cp "$work/doc.md" "$doc"
echo "== results written to $doc" >&2
