"""The double-precision oscillator against references written here: its step coefficients against
50-digit closed forms (mpmath), and its peaks, at the points and between them, against the
first-order-hold discretisation from scipy's matrix exponential with peaks refined by brentq."""
import math
import os
import struct
import subprocess
import tempfile

import numpy as np
import pytest

mpmath = pytest.importorskip("mpmath", reason="needs Debian package python3-mpmath")
scipy_linalg = pytest.importorskip("scipy.linalg", reason="needs Debian package python3-scipy")
from scipy.optimize import brentq  # noqa: E402

SOURCE = os.environ.get("KORVAB_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROBE = os.environ["KORVAB_PRECISE_PROBE"]
DATA = os.path.join(SOURCE, "..", "shared", "data")
G = 981.0
DAMPING = [0.0, 0.02, 0.05, 0.10, 0.20]


def standard_periods():
    with open(os.path.join(SOURCE, "data", "FREQ.DAT")) as f:
        freqs = [float(v) for v in f.read().split()]
    return [1.0 / f for f in freqs]


class Probe:
    def __init__(self):
        self.p = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        return [float.fromhex(v) for v in self.p.stdout.readline().split()]

    def close(self):
        self.p.stdin.close()
        self.p.wait()


@pytest.fixture(scope="module")
def probe():
    p = Probe()
    yield p
    p.close()


def exact_coefficients(omega, zeta, h):
    mp = mpmath.mp
    mp.dps = 50
    w, z, h = mp.mpf(omega), mp.mpf(zeta), mp.mpf(h)
    r = mp.sqrt(1 - z * z)
    wd = w * r
    e = mp.exp(-z * w * h)
    s, c = mp.sin(wd * h), mp.cos(wd * h)
    a11 = e * (c + z / r * s)
    a12 = e * s / wd
    a21 = -w / r * e * s
    a22 = e * (c - z / r * s)
    w2, w3 = w * w, w * w * w
    dp0da0, dp0da1 = -1 / w2 - 2 * z / (h * w3), 2 * z / (h * w3)
    dp1da0, dp1da1 = 1 / (h * w2), -1 / (h * w2)
    b0x = (1 - a11) * dp0da0 + (h - a12) * dp1da0
    b1x = (1 - a11) * dp0da1 + (h - a12) * dp1da1
    b0v = -a21 * dp0da0 + (1 - a22) * dp1da0
    b1v = -a21 * dp0da1 + (1 - a22) * dp1da1
    return [a11, a12, a21, a22, b0x, b1x, b0v, b1v]


def test_step_coefficients_within_four_ulp_of_fifty_digits(probe):
    worst = 0.0
    for T in standard_periods():
        omega = 2 * math.pi / T
        for zeta in DAMPING:
            for h in (0.005, 0.01, 0.0125, 0.02):
                got = probe.ask(f"coef {omega!r} {zeta!r} {h!r}")
                for g, ref in zip(got, exact_coefficients(omega, zeta, h)):
                    ulps = abs(mpmath.mpf(g) - ref) / math.ulp(float(ref))
                    worst = max(worst, float(ulps))
                    assert ulps <= 4, (T, zeta, h, g, ref)
    print("largest error", worst, "ulp")


def smc_values(path):
    with open(path) as f:
        lines = f.read().splitlines()
    ints = " ".join(lines[11:17]).split()
    count = int(ints[16])
    k = 27
    while lines[k].startswith("|"):
        k += 1
    values = []
    for line in lines[k:]:
        for j in range(0, len(line), 10):
            field = line[j:j + 10].strip()
            if field:
                values.append(float(field))
    return np.array(values[:count])


def records():
    el = np.loadtxt(os.path.join(DATA, "elcentro_ns.txt")) * G
    lp360 = smc_values(os.path.join(DATA, "loma_prieta_1989_sf_shafter_360.smc"))
    lp270 = smc_values(os.path.join(DATA, "loma_prieta_1989_sf_shafter_270.smc"))
    return [("elcentro", el, 0.02), ("loma_prieta_360", lp360, 0.005), ("loma_prieta_270", lp270, 0.005)]


def reference_peaks(acc, dt, periods, zetas):
    """Peaks of x, x' and x'' + a at the points and over the continuous response, one row per oscillator."""
    omega = np.array([2 * math.pi / T for T in periods for _ in zetas])
    zeta = np.array([z for _ in periods for z in zetas])
    K = omega.size
    M = np.zeros((K, 4, 4))
    M[:, 0, 1] = 1.0
    M[:, 1, 0] = -omega**2
    M[:, 1, 1] = -2 * zeta * omega
    M[:, 1, 2] = -1.0
    M[:, 2, 3] = 1.0
    Phi = scipy_linalg.expm(M * dt)
    N = acc.size
    X = np.zeros((N, K))
    V = np.zeros((N, K))
    x = np.zeros(K)
    v = np.zeros(K)
    for i in range(N - 1):
        a0, r = acc[i], (acc[i + 1] - acc[i]) / dt
        x, v = (Phi[:, 0, 0] * x + Phi[:, 0, 1] * v + Phi[:, 0, 2] * a0 + Phi[:, 0, 3] * r,
                Phi[:, 1, 0] * x + Phi[:, 1, 1] * v + Phi[:, 1, 2] * a0 + Phi[:, 1, 3] * r)
        X[i + 1], V[i + 1] = x, v
    A = -(2 * zeta * omega * V + omega**2 * X)
    out = []
    for k in range(K):
        w, z = omega[k], zeta[k]
        al, be = z * w, w * math.sqrt(1 - z * z)
        a0, a1 = acc[:-1], acc[1:]
        s = (a1 - a0) / dt
        p1 = -s / w**2
        p0 = (-a0 + 2 * al * s / w**2) / w**2
        C = X[:-1, k] - p0
        S = (V[:-1, k] - p1 + al * C) / be

        def derive(c, s_):
            return be * s_ - al * c, -al * s_ - be * c

        waves = [(C, S)]
        for _ in range(4):
            waves.append(derive(*waves[-1]))
        lin = [(p0, p1), (p1, 0 * s), (a0, s)]
        row = []
        for q, series in enumerate((X[:, k], V[:, k], A[:, k])):
            mags = np.abs(series)
            i_best = N - 1 - int(np.argmax(mags[::-1]))
            point = (mags[i_best], i_best * dt)
            wq, wd1 = waves[q], waves[q + 1]
            c0, c1 = lin[q]
            m = max(8, int(math.ceil(8 * dt * be / math.pi)) + 1)
            tau = np.linspace(0.0, dt, m + 1)[None, :]
            e = np.exp(-al * tau)
            co, si = np.cos(be * tau), np.sin(be * tau)
            qv = e * (wq[0][:, None] * co + wq[1][:, None] * si) + c0[:, None] + c1[:, None] * tau
            dq = e * (wd1[0][:, None] * co + wd1[1][:, None] * si) + c1[:, None]
            change = dq[:, :-1] * dq[:, 1:] < 0
            step = dt / m
            bound = np.minimum(np.abs(qv[:, :-1]) + step * np.abs(dq[:, :-1]), np.abs(qv[:, 1:]) + step * np.abs(dq[:, 1:]))
            best = point
            for i, j in zip(*np.nonzero(change & (bound >= point[0] * (1 - 1e-9)))):
                f = lambda t: math.exp(-al * t) * (wd1[0][i] * math.cos(be * t) + wd1[1][i] * math.sin(be * t)) + c1[i]
                t = brentq(f, tau[0, j], tau[0, j + 1], xtol=1e-16, rtol=1e-15)
                val = abs(math.exp(-al * t) * (wq[0][i] * math.cos(be * t) + wq[1][i] * math.sin(be * t)) + c0[i] + c1[i] * t)
                if val > best[0]:
                    best = (val, i * dt + t)
            row.append((best, point))
        out.append(row)
    return out


@pytest.mark.parametrize("name,acc,dt", records(), ids=lambda v: v if isinstance(v, str) else "")
def test_peaks_within_1e_9_of_the_reference(probe, name, acc, dt, tmp_path):
    path = tmp_path / f"{name}.bin"
    path.write_bytes(struct.pack(f"{acc.size}d", *acc))
    periods = standard_periods()
    ref = reference_peaks(acc, dt, periods, DAMPING)
    worst = 0.0
    k = 0
    for T in periods:
        for zeta in DAMPING:
            got = probe.ask(f"peaks {path} {dt!r} 0 {T!r} {zeta!r}")
            for q in range(3):
                (cv, ct), (pv, pt) = ref[k][q]
                value, time, pvalue, ptime = got[2 * q], got[2 * q + 1], got[6 + 2 * q], got[7 + 2 * q]
                # Relative to the value, or to the response's scale where the value at the points is
                # rounding noise (an undamped oscillator sampled at whole periods).
                worst = max(worst, abs(value - cv) / cv, abs(pvalue - pv) / max(pv, 1e-3 * cv))
                assert value == pytest.approx(cv, rel=1e-9, abs=0), (name, T, zeta, q, "continuous")
                assert pvalue == pytest.approx(pv, rel=1e-9, abs=1e-12 * cv), (name, T, zeta, q, "points")
                assert value >= pvalue
            k += 1
    print(name, "largest relative difference", worst)
