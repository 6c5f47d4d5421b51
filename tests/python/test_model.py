"""Models: controls, values, presets, the camera and position files."""
import math

import pytest

import talven_modeler as tm


def test_controls_describe_every_slider():
    controls = tm.Model().controls
    assert len(controls) == 34
    assert len({c.name for c in controls}) == 34
    seed = controls[-1]
    assert (seed.name, seed.minimum, seed.maximum, seed.start, seed.unit) == ("Tree Seed", 0, 100, 0, "a whole number")
    assert tm.Model().values() == {c.name: c.start for c in controls}
    assert all(c.minimum <= c.start <= c.maximum for c in controls)


@pytest.mark.parametrize("name, value, held", [
    ("Left Arm Angle", 40, 40),
    ("Left Arm Angle", 500, 120),
    ("Left Arm Angle", -3, 35),
    ("Tree Seed", 7, 7),
    ("Scale", 1.3, 1.3),  # held within the range, not rounded to the step
])
def test_values_are_held_in_range_as_the_sliders_hold_them(name, value, held):
    m = tm.Model()
    m[name] = value
    assert m[name] == pytest.approx(held)
    n = tm.Model()
    n.set({name: value})
    assert n.values() == m.values()


def test_bad_names_and_values_raise_and_change_nothing():
    m = tm.Model()
    with pytest.raises(KeyError, match="Left Arm"):
        m["Left Arm"]
    with pytest.raises(KeyError):
        m["left arm angle"] = 40
    for bad in (math.nan, math.inf, -math.inf):
        with pytest.raises(ValueError, match="finite"):
            m["Torso Angle"] = bad
    before = m.values()
    with pytest.raises(KeyError):
        m.set({"Torso Angle": 10, "No Such Control": 1})
    with pytest.raises(ValueError):
        m.set({"Torso Angle": 10, "Scale": math.nan})
    assert m.values() == before


def test_reset_and_presets():
    m = tm.Model()
    m["X Position"] = 2
    m.camera.dolly = -30
    m.apply_preset("Conifer")
    assert m["X Position"] == 2  # a preset keeps the placement and the camera
    assert m["Tree Seed"] != 0
    assert m.camera.dolly == -30
    with pytest.raises(KeyError, match="No Such Preset"):
        m.apply_preset("No Such Preset")
    m.reset()
    assert m.values() == tm.Model().values()
    assert m.camera.dolly == tm.Camera().dolly


def test_camera_is_the_models_own():
    m = tm.Model()
    cam = m.camera
    cam.dolly = -25
    cam.look_at = (1, 2, 3)
    assert m.camera.dolly == -25 and m.camera.look_at == (1, 2, 3)
    other = tm.Model()
    other.camera = m.camera
    other.camera.azimuth = 1.0
    assert m.camera.azimuth != pytest.approx(1.0)  # assigning copies
    with pytest.raises(ValueError, match="three"):
        m.camera.look_at = (1, 2)
    del m
    assert cam.dolly == -25  # the camera keeps its model alive


def test_position_files_round_trip_and_match_the_command_line(tmp_path, cli):
    m = tm.Model()
    m["Left Arm Angle"] = 80
    m["Tree Seed"] = 3
    m.save_position(tmp_path / "a.pos")
    cli("--set", "Left Arm Angle=80", "--set", "Tree Seed=3", "-o", "b.pos")
    assert (tmp_path / "a.pos").read_bytes() == (tmp_path / "b.pos").read_bytes()
    m.camera.elevation = 0.7
    m.save_position(str(tmp_path / "a.pos"))
    n = tm.Model()
    n.load_position(tmp_path / "a.pos")
    assert n.values() == m.values()
    # A position file holds six decimals.
    for field in ("elevation", "azimuth", "dolly", "twist"):
        assert getattr(n.camera, field) == pytest.approx(getattr(m.camera, field), abs=1e-6)


def test_position_file_errors_leave_the_model(tmp_path):
    m = tm.Model()
    m["Torso Angle"] = 10
    with pytest.raises(OSError, match="missing.pos"):
        m.load_position(tmp_path / "missing.pos")
    (tmp_path / "bad.pos").write_text("not a camera\n")
    with pytest.raises(ValueError, match="bad.pos"):
        m.load_position(tmp_path / "bad.pos")
    assert m["Torso Angle"] == 10
    with pytest.raises(OSError, match="No such file"):
        m.save_position(tmp_path / "no" / "dir.pos")


KR5 = "/usr/share/doc/dart/data/urdf/KR5/KR5 sixx R650.urdf"


def test_a_robot_renders_as_the_command_line_draws_it(tmp_path, cli):
    from conftest import read_png
    import numpy as np
    robot = tm.Model.load(KR5)
    assert robot.path == KR5
    names = [c.name for c in robot.controls]
    assert names[:4] == ["X Position", "Y Position", "Z Position", "Scale"] and "elbow_pitch" in names
    assert "palm" in robot.part_names
    robot["elbow_pitch"] = 1e9  # held at the joint's limit
    assert robot["elbow_pitch"] == next(c.maximum for c in robot.controls if c.name == "elbow_pitch")
    robot.save_position(tmp_path / "kr5.pos")
    cli("--model", KR5, "kr5.pos", "-o", "x.png")
    robot.load_position(tmp_path / "kr5.pos")
    assert np.array_equal(robot.render(), read_png(tmp_path / "x.png"))
    assert (robot.render_parts() == robot.part_names.index("palm")).any()
    with pytest.raises(KeyError, match="preset"):
        robot.apply_preset("Conifer")
    # A figure drawn after the robot is the figure again.
    assert np.array_equal(tm.Model().render(80, 60), tm.Renderer().render(tm.Model(), 80, 60))


def test_robot_files_and_package_paths(tmp_path):
    meshes = tmp_path / "pkg" / "meshes"
    meshes.mkdir(parents=True)
    for mesh in ("base_link", "shoulder"):
        (meshes / f"{mesh}.STL").write_bytes(open(f"/usr/share/doc/dart/data/urdf/KR5/meshes/{mesh}.STL", "rb").read())
    (tmp_path / "arm.urdf").write_text(
        '<robot name="two"><link name="base"><visual><geometry><mesh filename="package://kr/meshes/base_link.STL"/>'
        '</geometry></visual></link><joint name="j" type="revolute"><parent link="base"/><child link="top"/>'
        '<axis xyz="0 0 1"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint><link name="top"><visual>'
        '<geometry><mesh filename="package://kr/meshes/shoulder.STL"/></geometry></visual></link></robot>')
    robot = tm.Model.load(tmp_path / "arm.urdf", package_paths={"kr": str(tmp_path / "pkg")})
    assert robot.part_names[1:] == ["base", "top"]
    assert (robot.render_parts() == robot.part_names.index("top")).any()
    with pytest.raises(OSError, match="missing.urdf"):
        tm.Model.load(tmp_path / "missing.urdf")
    (tmp_path / "bad.urdf").write_text("<robot name='x'><link name='a'/><joint name='j' type='fixed'/></robot>")
    with pytest.raises(ValueError, match="bad.urdf"):
        tm.Model.load(tmp_path / "bad.urdf")
