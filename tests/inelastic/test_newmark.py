"""The yielding oscillator against an independent solution written here: Newmark's average
acceleration with Newton iteration on a bilinear law with kinematic hardening, on sub-steps of T/N of
the linearly interpolated record. It converges to the event-to-event solution about as the step squared."""
import math
import os
import subprocess
import tempfile

import numpy as np
import pytest

SOURCE = os.environ.get("KORVAB_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROBE = os.environ["KORVAB_INELASTIC_PROBE"]
DATA = os.path.join(SOURCE, "..", "shared", "data", "elcentro_ns.txt")
G = 981.0
DT = 0.02
SECONDS = 10.0  # the record's strong part keeps the Python loops short


class Probe:
    def __init__(self):
        self.p = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        return [float.fromhex(v) if "0x" in v else float(v) for v in self.p.stdout.readline().split()]

    def close(self):
        self.p.stdin.close()
        self.p.wait()


@pytest.fixture(scope="module")
def record():
    if not os.path.exists(DATA):
        pytest.skip("the El Centro record of /work/shared/data is not there")
    return np.loadtxt(DATA)[: int(SECONDS / DT) + 1] * G


@pytest.fixture(scope="module")
def probe(record):
    p = Probe()
    with tempfile.NamedTemporaryFile(suffix=".bin", delete=False) as f:
        record.astype("<f8").tofile(f)
        name = f.name
    p.ask(f"load {name} {DT!r}")
    yield p
    p.close()
    os.unlink(name)


def newmark_peak(acc, period, zeta, fy, alpha, per_period):
    """Peak |u| at the sub-steps, average acceleration, Newton on the bilinear law (per unit mass)."""
    omega = 2 * math.pi / period
    k, c = omega * omega, 2 * zeta * omega
    sub = max(1, math.ceil(DT * per_period / period))
    h = DT / sub
    u = v = f = 0.0
    a = -acc[0]
    peak = 0.0
    for i in range(len(acc) - 1):
        for j in range(1, sub + 1):
            ag = acc[i] + (acc[i + 1] - acc[i]) * j / sub
            un = u
            x = u
            for _ in range(50):
                ft = f + k * (x - u)
                top, bottom = (1 - alpha) * fy + alpha * k * x, -(1 - alpha) * fy + alpha * k * x
                kt = k
                if ft > top:
                    ft, kt = top, alpha * k
                elif ft < bottom:
                    ft, kt = bottom, alpha * k
                an = 4 * (x - u) / (h * h) - 4 * v / h - a
                vn = v + h / 2 * (a + an)
                r = an + c * vn + ft + ag
                dx = -r / (4 / (h * h) + 2 * c / h + kt)
                x += dx
                if abs(dx) <= 1e-14 * max(abs(x), fy / k):
                    break
            ft = f + k * (x - u)
            top, bottom = (1 - alpha) * fy + alpha * k * x, -(1 - alpha) * fy + alpha * k * x
            ft = min(max(ft, bottom), top)
            an = 4 * (x - un) / (h * h) - 4 * v / h - a
            v = v + h / 2 * (a + an)
            u, a, f = x, an, ft
            peak = max(peak, abs(u))
    return peak


CASES = [(0.5, 0.05, 0.3, 0.0), (1.0, 0.05, 0.4, 0.0), (1.0, 0.02, 0.3, 0.05)]


@pytest.mark.parametrize("period,zeta,ratio,alpha", CASES)
def test_peak_deformation_converges_as_step_squared(probe, record, period, zeta, ratio, alpha):
    uo, fo = probe.ask(f"elastic {period!r} {zeta!r}")
    fy = ratio * fo
    exact = probe.ask(f"run {period!r} {zeta!r} {fy!r} {alpha!r}")[0]
    coarse = abs(newmark_peak(record, period, zeta, fy, alpha, 100) - exact) / exact
    fine = abs(newmark_peak(record, period, zeta, fy, alpha, 1000) - exact) / exact
    finer = abs(newmark_peak(record, period, zeta, fy, alpha, 2000) - exact) / exact
    assert fine < 1e-4, (coarse, fine)
    # Ten times finer, nearly a hundred times closer (this Newmark does not place the yields inside a
    # step, which makes its constant irregular at coarse steps), and twice finer, four times closer.
    assert fine * 50 <= coarse or fine < 1e-7, (coarse, fine)
    assert finer * 3.5 <= fine or finer < 1e-8, (fine, finer)


def test_yield_strength_of_a_target_ductility(probe, record):
    period, zeta, mu = 1.0, 0.05, 4.0
    reached, cy, r_mu, got, u_max, _ = probe.ask(f"ductility {period!r} {zeta!r} 0.0 {mu!r}")
    assert reached == 1 and abs(got - mu) <= 1e-4
    # The Newmark strength of the same ductility, by the secant method from the probe's.
    uo, fo = probe.ask(f"elastic {period!r} {zeta!r}")

    def excess(c):
        fy = c * G
        return newmark_peak(record, period, zeta, fy, 0.0, 1000) / (fy / (2 * math.pi / period) ** 2) - mu

    c0, c1 = cy * (1 - 1e-3), cy * (1 + 1e-3)
    f0, f1 = excess(c0), excess(c1)
    for _ in range(6):
        c0, c1, f0 = c1, c1 - f1 * (c1 - c0) / (f1 - f0), f1
        f1 = excess(c1)
        if abs(f1) < 1e-7:
            break
    assert abs(c1 - cy) / cy < 1e-4, (c1, cy)
