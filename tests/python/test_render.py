"""Rendering into numpy: the command line's pixels, depth along the view
axis, the errors, reuse of a renderer and threads."""
import math
import threading
import time

import numpy as np
import pytest

import talven_modeler as tm
from conftest import read_png

# A model's settings and the command line's options for the same state.
STATES = [
    ("figure", {}, {}, []),
    ("tree", {"Tree Seed": 7}, {}, ["--set", "Tree Seed=7"]),
    ("flat arm", {"Left Arm Angle": 80}, {"style": "flat"}, ["--set", "Left Arm Angle=80", "--style", "flat"]),
    ("wireframe tree", {"Tree Seed": 3}, {"style": "wireframe", "quality": "high"},
     ["--set", "Tree Seed=3", "--style", "wireframe", "--quality", "high"]),
    ("samples, odd size", {"Torso Angle": 10}, {"samples": 4, "width": 123, "height": 77},
     ["--set", "Torso Angle=10", "--samples", "4", "--size", "123x77"]),
]


@pytest.mark.parametrize("name, controls, options, args", STATES, ids=[s[0] for s in STATES])
def test_render_is_the_png_the_command_line_writes(tmp_path, cli, name, controls, options, args):
    m = tm.Model()
    m.set(controls)
    image = m.render(**options)
    assert image.dtype == np.uint8
    assert image.shape == (options.get("height", 296), options.get("width", 340), 3)
    cli(*args, "-o", "x.png")
    assert np.array_equal(image, read_png(tmp_path / "x.png"))


def test_render_of_a_position_file_with_its_camera(tmp_path, cli):
    m = tm.Model()
    m["Right Arm Bend"] = 10
    m.camera.elevation = 0.9
    m.camera.azimuth = 2.0
    m.save_position(tmp_path / "p.pos")
    m.load_position(tmp_path / "p.pos")
    cli("p.pos", "-o", "x.png")
    assert np.array_equal(tm.Renderer().render(m), read_png(tmp_path / "x.png"))


def test_depth_is_the_distance_along_the_view_axis():
    m = tm.Model()
    m["X Position"] = 5  # the figure off the plate's centre
    m["Z Position"] = 5
    m.camera.elevation = 1.2
    depth = m.render_depth(341, 297)
    assert depth.dtype == np.float32 and depth.shape == (297, 341)
    # The view axis passes through the look-at point, the plate's centre, at
    # the middle pixel; the plate's top is 0.01 above it.
    expected = -m.camera.dolly - 0.01 / math.sin(1.2)
    assert depth[148, 170] == pytest.approx(expected, abs=1e-3)
    assert np.isinf(depth[0, 0]) and depth[0, 0] > 0  # the sky: nothing drawn
    colour = m.render(341, 297)
    background = colour[0, 0]
    drawn = np.isfinite(depth)
    assert (colour[~drawn] == background).all()
    both = tm.Renderer().render_with_depth(m, 341, 297, style="flat")
    assert np.array_equal(both[0], m.render(341, 297, style="flat"))
    assert np.array_equal(both[1], m.render_depth(341, 297, style="flat"))
    # With samples a pixel the depth is one sample's: within the pixel's footprint.
    assert m.render_depth(341, 297, samples=4)[148, 170] == pytest.approx(expected, abs=0.02)


@pytest.mark.parametrize("options, message", [
    ({"width": 0}, "1 to 16384"),
    ({"height": 16385}, "1 to 16384"),
    ({"width": -5}, "1 to 16384"),
    ({"style": "toon"}, "normal, flat or wireframe"),
    ({"quality": "ultra"}, "high, medium, low or poor"),
    ({"samples": 3}, "1, 2, 4 or 8"),
])
def test_bad_settings_raise(options, message):
    m = tm.Model()
    with pytest.raises(ValueError, match=message):
        m.render(**options)
    with pytest.raises(ValueError, match=message):
        tm.Renderer().render(m, **options)
    with pytest.raises(ValueError, match=message):
        m.render_depth(**options)


def test_a_renderer_draws_each_state_as_if_alone():
    states = []
    for seed, style in [(0, "normal"), (7, "flat"), (0, "wireframe"), (4, "normal"), (0, "flat")]:
        m = tm.Model()
        m["Tree Seed"] = seed
        m["Left Arm Bend"] = 20 + seed
        states.append((m, style))
    r = tm.Renderer()
    together = [r.render(m, 120, 100, style=s) for m, s in states]
    alone = [tm.Renderer().render(m, 120, 100, style=s) for m, s in states]
    for a, b in zip(together, alone):
        assert np.array_equal(a, b)
    assert np.array_equal(r.render(states[0][0], 60, 50), states[0][0].render(60, 50))


def test_other_threads_run_while_a_render_draws():
    m = tm.Model()
    m["Tree Seed"] = 1
    stamps, going = [], [True]

    def tick():
        while going[0]:
            stamps.append(time.perf_counter())
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    time.sleep(0.02)
    start = time.perf_counter()
    m.render(800, 600, quality="high", samples=8)
    end = time.perf_counter()
    going[0] = False
    ticker.join()
    # Well inside the draw, away from the switches at its ends (a thread
    # holding the GIL keeps it at most 5 ms).
    quarter = (end - start) / 4
    inside = [t for t in stamps if start + quarter < t < end - quarter]
    assert quarter > 0.01 and len(inside) >= 3, (end - start, len(inside))


def test_threads_render_with_renderers_of_their_own():
    models = []
    for i in range(4):
        m = tm.Model()
        m["Left Arm Angle"] = 40 + 20 * i
        m["Tree Seed"] = i
        models.append(m)
    expected = [m.render(160, 120) for m in models]
    results, errors = {}, []

    def work(i):
        try:
            r = tm.Renderer()
            for k in range(5):
                image = r.render(models[i], 160, 120)
                depth = (r if k % 2 else tm.Renderer()).render_depth(models[i], 160, 120)
                results[i, k] = (image, depth)
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for (i, k), (image, depth) in results.items():
        assert np.array_equal(image, expected[i]), (i, k)
        assert np.array_equal(np.isfinite(depth), np.isfinite(results[i, 0][1]))


def test_parts_agree_with_the_command_lines_pick(tmp_path, cli):
    m = tm.Model()
    m["Left Arm Angle"] = 90
    m.camera.azimuth = 2.6
    m.save_position(tmp_path / "p.pos")
    m.load_position(tmp_path / "p.pos")
    parts = m.render_parts()
    assert parts.dtype == np.int32 and parts.shape == (296, 340)
    hand = parts == m.part_names.index("Left Hand")
    assert hand.any()
    # Pixels on every part drawn, and some of the background.
    rng = np.random.default_rng(5)
    samples = [tuple(rng.choice(np.argwhere(parts == p))) for p in np.unique(parts)] + [(0, 0), (295, 339)]
    args = [a for y, x in samples for a in ("--pick", f"{x},{y}")]
    lines = cli("p.pos", *args, "-o", "x.png", stdout=True).splitlines()
    assert len(lines) == len(samples)
    for (y, x), line in zip(samples, lines):
        path = line.split("\t")[0]
        expected = "none" if parts[y, x] < 0 else m.part_names[parts[y, x]]
        assert path.split("/")[-1] == expected, (x, y)
    # The mask lies where the colour is drawn, and the tree's trunk and branches, which change with
    # every seed, are all "Tree".
    m["Tree Seed"] = 3
    tree = m.render_parts(120, 100)
    assert set(np.unique(tree)) == {-1, m.part_names.index("Plate"), m.part_names.index("Tree")}
    assert np.array_equal(tree == -1, np.isinf(m.render_depth(120, 100)))
