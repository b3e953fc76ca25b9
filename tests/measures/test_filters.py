"""The Butterworth sections, the filters and the taper against scipy's."""
import os
import subprocess

import numpy as np
import pytest

signal = pytest.importorskip("scipy.signal", reason="needs Debian package python3-scipy")

PROBE = os.environ["KORVAB_MEASURES_PROBE"]


@pytest.fixture(scope="module")
def probe():
    p = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    yield p
    p.stdin.close()
    p.wait()


def ask(p, line):
    p.stdin.write(line + "\n")
    p.stdin.flush()
    return p.stdout.readline().split()


CASES = [(n, fc, hp, fs) for n in range(1, 9) for fc, fs in ((0.1, 50.0), (0.05, 200.0), (12.5, 100.0), (24.0, 50.0))
         for hp in (0, 1)]


@pytest.mark.parametrize("order,fc,highpass,fs", CASES)
def test_sections_are_scipys(probe, order, fc, highpass, fs):
    got = np.array([float.fromhex(v) for v in ask(probe, f"butter {order} {fc!r} {highpass} {fs!r}")]).reshape(-1, 6)
    ref = signal.butter(order, fc, "highpass" if highpass else "lowpass", fs=fs, output="sos")
    assert got.shape == ref.shape
    scale = np.maximum(np.abs(ref), 1e-300)
    # Each coefficient to 1e-12 of itself, or of its row where it vanishes in one and is rounding
    # noise in the other.
    err = np.abs(got - ref) / np.maximum(scale, 1e-12 * np.abs(ref).max(axis=1, keepdims=True))
    assert err.max() <= 1e-12, (got, ref)


@pytest.mark.parametrize("causal", [1, 0])
@pytest.mark.parametrize("order,fc,highpass", [(4, 0.1, 1), (2, 0.5, 1), (8, 20.0, 0), (5, 1.0, 0)])
def test_outputs_are_scipys(probe, tmp_path, causal, order, fc, highpass):
    rng = np.random.default_rng(order * 10 + highpass)
    fs = 100.0
    x = np.cumsum(rng.normal(size=6000)) * 0.01 + rng.normal(size=6000) * 0.1
    src, dst = tmp_path / "in.bin", tmp_path / "out.bin"
    x.astype("<f8").tofile(src)
    assert ask(probe, f"filter {src} {dst} {order} {fc!r} {highpass} {fs!r} {causal} 0.05") == ["ok"]
    got = np.fromfile(dst, dtype="<f8")
    sos = signal.butter(order, fc, "highpass" if highpass else "lowpass", fs=fs, output="sos")
    y = x * signal.windows.tukey(x.size, alpha=0.1)
    y = signal.sosfilt(sos, y)
    if not causal:
        y = signal.sosfilt(sos, y[::-1])[::-1]
    assert np.abs(got - y).max() <= 1e-10 * np.abs(y).max()


@pytest.mark.parametrize("bad", ["butter 0 1.0 1 100.0", "butter 9 1.0 1 100.0", "butter 4 50.0 1 100.0",
                                 "butter 4 0.0 0 100.0"])
def test_refusals(probe, bad):
    assert ask(probe, bad)[0] == "error"
