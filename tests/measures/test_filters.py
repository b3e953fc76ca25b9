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


@pytest.mark.parametrize("order,displacement", [(0, 0), (1, 0), (3, 0), (6, 0), (2, 1), (4, 1), (6, 1)])
def test_baselines_are_least_squares(probe, tmp_path, order, displacement):
    rng = np.random.default_rng(order + 7 * displacement)
    dt, n = 0.01, 3000
    t = np.arange(n) * dt
    x = rng.normal(size=n) * 0.05 + 0.02 + 0.003 * t - 1e-4 * t**2
    src, dst = tmp_path / "in.bin", tmp_path / "out.bin"
    x.astype("<f8").tofile(src)
    assert ask(probe, f"baseline {src} {dst} {dt!r} {order} {displacement}") == ["ok"]
    got = np.fromfile(dst, dtype="<f8")
    s = t / t[-1]
    if not displacement:
        ref = x - np.polyval(np.polyfit(s, x, order), s)
    else:
        # The displacement, exact for a linear acceleration, fitted without constant and linear terms.
        v = np.concatenate(([0.0], np.cumsum(dt * (x[:-1] + x[1:]) / 2)))
        d = np.concatenate(([0.0], np.cumsum(dt * v[:-1] + dt * dt * (2 * x[:-1] + x[1:]) / 6)))
        ks = np.arange(2, order + 1)
        c = np.linalg.lstsq(s[:, None] ** ks[None, :], d, rcond=None)[0]
        ref = x - (c * ks * (ks - 1) * s[:, None] ** (ks - 2)).sum(axis=1) / t[-1] ** 2
    assert np.abs(got - ref).max() <= 1e-9 * np.abs(x).max()


@pytest.mark.parametrize("bad", ["7 0", "-1 0", "1 1", "7 1"])
def test_baseline_refusals(probe, tmp_path, bad):
    src = tmp_path / "in.bin"
    np.zeros(100).tofile(src)
    assert ask(probe, f"baseline {src} {tmp_path / 'out.bin'} 0.01 {bad}")[0] == "error"


@pytest.mark.parametrize("n,dt,b", [(1560, 0.02, 40.0), (6001, 0.005, 20.0), (4096, 0.01, 40.0)])
def test_fourier_against_numpy(probe, tmp_path, n, dt, b):
    rng = np.random.default_rng(n)
    x = signal.sosfilt(signal.butter(4, 0.3 / dt, fs=1 / dt, output="sos"), rng.normal(size=n)) * 0.1
    src, dst = tmp_path / "in.bin", tmp_path / "out.bin"
    x.astype("<f8").tofile(src)
    reply = ask(probe, f"fourier {src} {dst} {dt!r} {b!r}")
    assert reply[0] == "ok"
    m, c = int(reply[1]), int(reply[2])
    out = np.fromfile(dst, dtype="<f8")
    freqs, amps, smoothed, tm = out[:m], out[m:2 * m], out[2 * m:2 * m + c], out[-1]
    N = 1 << (n - 1).bit_length()
    ref = np.abs(np.fft.rfft(x, N)) * dt
    assert np.abs(amps - ref).max() <= 1e-12 * ref.max()
    assert np.allclose(freqs, np.fft.rfftfreq(N, dt), rtol=1e-15, atol=0)
    centres = 0.1 * 500.0 ** (np.arange(100) / 99.0)
    centres = centres[centres <= 0.5 / dt]
    f, a = freqs[1:], amps[1:]
    u = b * np.log10(f[None, :] / centres[:, None])
    with np.errstate(invalid="ignore", divide="ignore"):
        w = (np.sin(u) / u) ** 4
    w[u == 0] = 1.0
    ko = (w * a).sum(axis=1) / w.sum(axis=1)
    assert np.abs(smoothed - ko).max() <= 1e-10 * ko.max()
    band = (freqs >= 0.25) & (freqs <= 20)
    assert tm == pytest.approx((amps[band] ** 2 / freqs[band]).sum() / (amps[band] ** 2).sum(), rel=1e-12)
