"""Shared pieces of the module's tests: the command line to compare with and
a PNG reader (the tests need no imaging package)."""
import os
import struct
import subprocess
import zlib

import numpy as np
import pytest

PROGRAM = os.environ.get("TALVEN_MODELER", "talven-modeler")


def run_cli(*args, cwd, stdout=False):
    """Runs the program with no display; its standard error (or output) when it succeeds."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    done = subprocess.run([PROGRAM, *map(str, args)], cwd=cwd, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout if stdout else done.stderr


def read_png(path):
    """An 8-bit RGB PNG as a uint8 array (height, width, 3)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    out = np.zeros((height, stride), np.int32)
    prev = np.zeros(stride, np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        if kind == 2:
            row = (row + prev) & 255
        elif kind in (1, 3, 4):
            row = row.copy()
            for x in range(stride):
                a = row[x - 3] if x >= 3 else 0
                b, c = prev[x], prev[x - 3] if x >= 3 else 0
                if kind == 1:
                    pred = a
                elif kind == 3:
                    pred = (a + b) // 2
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                row[x] = (row[x] + pred) & 255
        out[y] = row
        prev = row
    return out.reshape(height, width, 3).astype(np.uint8)


@pytest.fixture
def cli(tmp_path):
    return lambda *args, stdout=False: run_cli(*args, cwd=tmp_path, stdout=stdout)
