"""Memory stays flat over many renders."""
import talven_modeler as tm


def resident_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])


def test_ten_thousand_renders_grow_the_process_by_little():
    m = tm.Model()
    r = tm.Renderer()
    for i in range(200):  # the driver's caches and the arrays' pool settle first
        m["Left Arm Angle"] = 35 + i % 80
        r.render(m)
        r.render_depth(m)
    before = resident_kib()
    for i in range(10000):
        m["Left Arm Angle"] = 35 + i % 80
        if i % 2:
            r.render(m)
        else:
            r.render_depth(m)
    grown = resident_kib() - before
    assert grown < 4 * 1024, f"grew by {grown} KiB"
