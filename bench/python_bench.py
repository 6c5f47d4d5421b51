#!/usr/bin/env python3
"""Benchmarks of the Python module (not a test: nothing fails on a time).

    PYTHONPATH=build/bench/python python3 bench/python_bench.py build/bench/talven-modeler [frames]

Renders random poses of the figure and of the default tree
(seed 1) at 340x296 through Renderer.render, with depth, and with depth and
part masks, against the
command line's per-frame cost at -j 1 for the same frames (a run over the
same poses' position files writing PNG files, less a run of one frame),
and the process's memory over 10,000 renders. Prints a Markdown table.
"""
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

import talven_modeler as tm

WIDTH, HEIGHT = 340, 296


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])


def poses(seed, tree, count):
    rng = random.Random(seed)
    out = []
    for _ in range(count):
        m = tm.Model()
        if tree:
            m["Tree Seed"] = 1
        for name in ("Torso Angle", "Left Arm Angle", "Left Arm Bend", "Right Arm Angle", "Right Arm Bend"):
            c = next(c for c in m.controls if c.name == name)
            m[name] = rng.uniform(c.minimum, c.maximum)
        m.camera.azimuth = rng.uniform(0, 6.28)
        m.camera.elevation = rng.uniform(0.05, 0.8)
        out.append(m)
    return out


def per_frame(run, models):
    start = time.perf_counter()
    for m in models:
        run(m)
    return (time.perf_counter() - start) / len(models)


def command_line_per_frame(program, models, folder):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    names = []
    for i, m in enumerate(models):
        names.append(os.path.join(folder, f"p{i:04d}.pos"))
        m.save_position(names[-1])

    def run(files):
        start = time.perf_counter()
        subprocess.run([program, *files, "-j", "1", "-o", os.path.join(folder, "f%04d.png")], env=env, check=True,
                       stderr=subprocess.DEVNULL)
        return time.perf_counter() - start

    one = min(run(names[:1]) for _ in range(3))
    return (run(names) - one) / (len(names) - 1), one


def main():
    program = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    r = tm.Renderer()
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for label, tree in (("figure", False), ("default tree (seed 1)", True)):
            models = poses(31, tree, frames)
            r.render(models[0])  # the context made first
            colour = per_frame(lambda m: r.render(m, WIDTH, HEIGHT), models)
            both = per_frame(lambda m: r.render_with_depth(m, WIDTH, HEIGHT), models)
            masks = per_frame(lambda m: (r.render_with_depth(m, WIDTH, HEIGHT), r.render_parts(m, WIDTH, HEIGHT)),
                              models)
            png = per_frame(lambda m: m.export(os.path.join(folder, "x.png"), WIDTH, HEIGHT), models)
            cli, cli_one = command_line_per_frame(program, models, folder)
            rows.append((label, colour, both, masks, png, cli, cli_one))

    models = poses(7, False, 100)
    for m in models[:50]:
        r.render(m)
        r.render_depth(m)
    before = resident_kib()
    start = time.perf_counter()
    for i in range(10000):
        if i % 2:
            r.render(models[i % 100])
        else:
            r.render_depth(models[i % 100])
    seconds = time.perf_counter() - start
    grown = resident_kib() - before
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss

    print(f"{frames} random poses each, {WIDTH}x{HEIGHT}, Medium quality\n")
    print("| Model | `Renderer.render` | `render_with_depth` | and `render_parts` | `Model.export` PNG | command "
          "line `-j 1`, each further frame (PNG) | command line, one frame, exec to exit |")
    print("|---|---|---|---|---|---|---|")
    for label, colour, both, masks, png, cli, one in rows:
        print(f"| {label} | {colour * 1e3:.2f} ms ({1 / colour:.0f}/s) | {both * 1e3:.2f} ms ({1 / both:.0f}/s) | "
              f"{masks * 1e3:.2f} ms ({1 / masks:.0f}/s) | {png * 1e3:.2f} ms | {cli * 1e3:.2f} ms "
              f"({cli / colour:.2f} × `render`) | {one * 1e3:.0f} ms |")
    print(f"\n10,000 renders of the figure (colour and depth in turn): {seconds:.1f} s, resident memory "
          f"{before / 1024:.1f} MB before, {grown / 1024:+.2f} MB after; peak {peak / 1024:.1f} MB")


if __name__ == "__main__":
    main()
