"""Files from a script: exports and animations, as the command line writes
them, and the safe save's errors."""
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import talven_modeler as tm
from conftest import read_png


def tree_model():
    m = tm.Model()
    m["Tree Seed"] = 7
    m.camera.azimuth = 2.5
    return m


@pytest.mark.parametrize("name", ["x.ray", "x.png", "x.jpg", "x.glb", "x.obj", "x.pos"])
def test_export_writes_what_the_command_line_writes(tmp_path, cli, name):
    m = tree_model()
    m.save_position(tmp_path / "state.pos")
    m.load_position(tmp_path / "state.pos")
    (tmp_path / "py").mkdir()
    m.export(tmp_path / "py" / name, width=200, height=150, style="flat")
    cli("state.pos", "--size", "200x150", "--style", "flat", "-o", name)
    assert (tmp_path / "py" / name).read_bytes() == (tmp_path / name).read_bytes()
    if name.endswith(".obj"):
        assert (tmp_path / "py" / "x.mtl").read_bytes() == (tmp_path / "x.mtl").read_bytes()


def test_export_refuses_what_it_cannot_write(tmp_path):
    m = tm.Model()
    for name in ("x.tiff", "x", "x.mp4", "x.anim"):
        with pytest.raises(ValueError, match="x"):
            m.export(tmp_path / name)
    with pytest.raises(OSError, match="No such file or directory"):
        m.export(tmp_path / "no" / "x.png")
    (tmp_path / "dir.png").mkdir()
    with pytest.raises(OSError, match="dir.png"):
        m.export(tmp_path / "dir.png")
    with pytest.raises(ValueError, match="1 to 100"):
        m.export(tmp_path / "x.jpg", jpeg_quality=0)


def test_a_failed_export_keeps_the_old_file(tmp_path):
    # A file-size limit makes the write fail part way, whoever runs the test.
    old = tmp_path / "old.png"
    old.write_bytes(b"old bytes")
    script = textwrap.dedent(f"""
        import resource, signal, talven_modeler as tm
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1000, resource.RLIM_INFINITY))
        try:
            tm.Model().export({str(old)!r})
        except OSError as e:
            print("OSError:", e)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert "OSError:" in done.stdout and "too large" in done.stdout, done.stdout + done.stderr
    assert old.read_bytes() == b"old bytes"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.png"]


def write_animation(path, models, times):
    text = "talven-modeler animation 1\nfps 24\n"
    for m, t in zip(models, times):
        m.save_position(path.with_suffix(".pos"))
        text += f"key {t} linear\n" + path.with_suffix(".pos").read_text()
    path.write_text(text)


@pytest.fixture
def animation(tmp_path):
    a, b = tm.Model(), tm.Model()
    b["Left Arm Angle"] = 115
    b["Torso Angle"] = 10
    b.camera.azimuth = 2.0
    write_animation(tmp_path / "walk.anim", [a, b], [0, 1])
    return tmp_path / "walk.anim"


def test_animation_poses_and_frames(tmp_path, cli, animation):
    anim = tm.Animation.load(animation)
    assert (len(anim), anim.fps, anim.duration) == (2, 24, 1)
    assert anim.frames() == [k / 24 for k in range(25)]
    assert anim.frames(fps=2) == [0, 0.5, 1]
    assert anim.evaluate(0)["Left Arm Angle"] == 35
    assert anim.evaluate(1)["Left Arm Angle"] == 115
    assert anim.evaluate(0.5)["Left Arm Angle"] == pytest.approx(75)
    assert anim.evaluate(5)["Left Arm Angle"] == 115  # the last key holds
    cli("--animation", animation, "--fps", "2", "-o", "f%d.png")
    for k, t in enumerate(anim.frames(2)):
        assert np.array_equal(anim.evaluate(t).render(), read_png(tmp_path / f"f{k + 1}.png")), t


def test_animation_errors(tmp_path, animation):
    with pytest.raises(OSError, match="missing.anim"):
        tm.Animation.load(tmp_path / "missing.anim")
    (tmp_path / "bad.anim").write_text("talven-modeler animation 1\nfps fast\n")
    with pytest.raises(ValueError, match="bad.anim: line 2"):
        tm.Animation.load(tmp_path / "bad.anim")
    anim = tm.Animation.load(animation)
    with pytest.raises(ValueError):
        anim.evaluate(float("nan"))
    with pytest.raises(ValueError):
        anim.frames(fps=0)


@pytest.mark.parametrize("jobs", [1, 3])
def test_render_animation_writes_the_command_lines_video(tmp_path, cli, animation, jobs):
    anim = tm.Animation.load(animation)
    tm.Model().render()  # a context made in this process before the drawing processes start
    tm.render_animation(tm.Model(), anim, tmp_path / "py.mp4", fps=12, jobs=jobs, width=160, height=120)
    cli("--animation", animation, "--fps", "12", "-j", "1", "--size", "160x120", "-o", "cli.mp4")
    assert (tmp_path / "py.mp4").read_bytes() == (tmp_path / "cli.mp4").read_bytes()


def test_render_animation_errors(tmp_path, animation):
    anim = tm.Animation.load(animation)
    m = tm.Model()
    with pytest.raises(ValueError, match="fps"):
        tm.render_animation(m, anim, tmp_path / "x.mp4", fps=0)
    with pytest.raises(ValueError, match="x.png"):
        tm.render_animation(m, anim, tmp_path / "x.png")
    with pytest.raises(ValueError, match="1 to"):
        tm.render_animation(m, anim, tmp_path / "x.mp4", width=0)
    with pytest.raises(OSError, match="No such file"):
        tm.render_animation(m, anim, tmp_path / "no" / "x.mp4")


def test_animations_are_of_the_built_in_model(tmp_path, animation):
    anim = tm.Animation.load(animation)
    robot = tm.Model.load("/usr/share/doc/dart/data/urdf/KR5/KR5 sixx R650.urdf")
    robot.render(40, 30)  # the robot shown last: the keys still read and pose as the figure's
    again = tm.Animation.load(animation)
    assert again.evaluate(0.5).values() == anim.evaluate(0.5).values()
    with pytest.raises(ValueError, match="built-in model"):
        tm.render_animation(robot, anim, tmp_path / "x.mp4")
