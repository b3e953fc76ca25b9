"""korvab.rotd: closed forms and invariants of the combination over angles and its refusals, in the
program's precision and in double; the double precision against a reference written here (the
first-order-hold discretisation from the matrix exponential, its peaks refined by brentq)."""

import math
import warnings

import numpy as np
import pytest

import korvab
from conftest import needs

PERIODS = np.array([0.05, 0.1, 0.3, 1.0, 3.0], dtype=np.float32)
PRECISIONS = ("program", "double")


@pytest.fixture(scope="module")
def pair(elcentro):
    """El Centro NS and a second component of its own: the record two seconds later, scaled."""
    acc, dt = elcentro
    second = (np.roll(acc, 100) * np.float32(0.7)).astype(np.float32)
    return acc, second, dt


@pytest.mark.parametrize("precision", PRECISIONS)
def test_one_component_twice(pair, precision):
    acc, _, dt = pair
    rd = korvab.spectra(acc, dt, periods=PERIODS, precision=precision).rd[0].astype(np.float64)
    r = korvab.rotd(acc, acc, dt, periods=PERIODS, percentiles=(50, 100), precision=precision)
    angles = np.arange(180) * np.pi / 180
    factor = np.abs(np.cos(angles) + np.sin(angles))
    np.testing.assert_allclose(r.rd[1, 0], np.sqrt(2) * rd, rtol=1e-12)
    np.testing.assert_allclose(r.rd[0, 0], np.median(factor) * rd, rtol=1e-12)
    np.testing.assert_array_equal(r.angle_max[0], 45.0)


@pytest.mark.parametrize("precision", PRECISIONS)
def test_a_zero_component(pair, precision):
    acc, _, dt = pair
    rd = korvab.spectra(acc, dt, periods=PERIODS, precision=precision).rd[0].astype(np.float64)
    r = korvab.rotd(acc, np.zeros_like(acc), dt, periods=PERIODS, percentiles=(100,), precision=precision)
    np.testing.assert_array_equal(r.rd[0, 0], rd)  # at 0 degrees, bit for bit
    np.testing.assert_array_equal(r.angle_max[0], 0.0)
    np.testing.assert_array_equal(r.angle_min[0], 90.0)


@pytest.mark.parametrize("precision", PRECISIONS)
def test_the_axes_are_the_components(pair, precision):
    acc1, acc2, dt = pair
    damping = (0.0, 0.05)
    rd1 = korvab.spectra(acc1, dt, periods=PERIODS, damping=damping, precision=precision).rd.astype(np.float64)
    rd2 = korvab.spectra(acc2, dt, periods=PERIODS, damping=damping, precision=precision).rd.astype(np.float64)
    # Two angles are 0 and 90 degrees: the smallest and the largest peak are the components' own RD.
    axes = korvab.rotd(acc1, acc2, dt, periods=PERIODS, damping=damping, angles=2, percentiles=(0, 100),
                       precision=precision)
    np.testing.assert_array_equal(axes.rd[0], np.minimum(rd1, rd2))
    np.testing.assert_array_equal(axes.rd[1], np.maximum(rd1, rd2))
    full = korvab.rotd(acc1, acc2, dt, periods=PERIODS, damping=damping, percentiles=(0, 50, 100),
                       precision=precision)
    assert np.all(full.rd[2] >= np.maximum(rd1, rd2))
    assert np.all(full.rd[0] <= np.minimum(rd1, rd2))
    assert np.all((full.rd[0] <= full.rd[1]) & (full.rd[1] <= full.rd[2]))
    w = 2 * np.pi / PERIODS.astype(np.float64)
    np.testing.assert_allclose(full.psv, full.rd * w, rtol=1e-6)
    np.testing.assert_allclose(full.psa, full.rd * w * w / 981, rtol=1e-6)


@pytest.mark.parametrize("precision", PRECISIONS)
def test_swaps_and_sign_changes_mirror_the_angles(pair, precision):
    acc1, acc2, dt = pair
    r = korvab.rotd(acc1, acc2, dt, periods=PERIODS, percentiles=(50, 100), precision=precision)
    swapped = korvab.rotd(acc2, acc1, dt, periods=PERIODS, percentiles=(50, 100), precision=precision)
    flipped = korvab.rotd(acc1, -acc2, dt, periods=PERIODS, percentiles=(50, 100), precision=precision)
    for other in (swapped, flipped):
        np.testing.assert_allclose(other.rd, r.rd, rtol=1e-12)
    np.testing.assert_array_equal(swapped.angle_max, (90 - r.angle_max) % 180)
    np.testing.assert_array_equal(flipped.angle_max, (180 - r.angle_max) % 180)


@pytest.mark.parametrize("precision", PRECISIONS)
def test_variable_step_and_threads(pair, precision):
    acc1, acc2, dt = pair
    time = np.arange(acc1.size, dtype=np.float64) * dt
    time[1::2] += dt / 4  # uneven intervals
    one = korvab.rotd(acc1, acc2, time=time, periods=PERIODS, threads=1, precision=precision)
    many = korvab.rotd(acc1, acc2, time=time, periods=PERIODS, threads=4, precision=precision)
    np.testing.assert_array_equal(one.rd, many.rd)
    np.testing.assert_array_equal(one.angle_min, many.angle_min)
    rd1 = korvab.spectra(acc1, time=time, periods=PERIODS, precision=precision).rd.astype(np.float64)
    assert np.all(one.rd[1] >= rd1)


@pytest.mark.parametrize("precision", PRECISIONS)
def test_trim(pair, precision):
    acc1, acc2, dt = pair
    cut = korvab.rotd(acc1, acc2[:1000], dt, periods=PERIODS, trim=True, precision=precision)
    same = korvab.rotd(acc1[:1000], acc2[:1000], dt, periods=PERIODS, precision=precision)
    np.testing.assert_array_equal(cut.rd, same.rd)


@pytest.mark.parametrize("precision", PRECISIONS)
@pytest.mark.parametrize("kwargs, error, message", [
    ({"acc2": np.zeros(10, np.float32)}, ValueError, "give trim=True"),
    ({"dt": None}, TypeError, "either dt"),
    ({"time": np.arange(100.0)}, TypeError, "not both"),
    ({"percentiles": (50, 101)}, ValueError, "outside 0 to 100"),
    ({"percentiles": ()}, ValueError, "no percentile"),
    ({"angles": 0}, ValueError, "number of angles"),
    ({"angles": 1.5}, TypeError, "angles must be an integer"),
    ({"damping": 1.0}, ValueError, "damping"),
    ({"periods": [0.1, 0.0]}, ValueError, "periods[1]"),
    ({"trim": "yes"}, TypeError, "trim must be"),
    ({"acc1": np.array([1.0, np.nan] * 50)}, ValueError, "not finite"),
    ({"free_vibration": -1.0}, ValueError, "free_vibration"),
])
def test_refusals(kwargs, error, message, precision):
    args = {"acc1": np.ones(100, np.float32), "acc2": np.ones(100, np.float32), "dt": 0.01}
    args.update(kwargs)
    acc1, acc2 = args.pop("acc1"), args.pop("acc2")
    with pytest.raises(error, match=message.replace("[", r"\[").replace("]", r"\]")):
        korvab.rotd(acc1, acc2, precision=precision, **args)


def test_periods_shorter_than_the_step_warn_in_double(pair):
    acc1, acc2, dt = pair
    with pytest.warns(korvab.KorvabWarning, match=r"periods\[1\] = 0.01 s is shorter than the step \(0.02 s\): the "
                                                  "continuous peak follows the interpolation, not the ground"):
        korvab.rotd(acc1, acc2, dt, periods=[0.05, 0.01])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        korvab.rotd(acc1, acc2, dt, periods=[0.05, 0.01], precision="program")
        korvab.rotd(acc1[:200], acc2[:200], dt)  # the standard periods never warn


def test_the_precisions_are_named(pair):
    acc1, acc2, dt = pair
    double = korvab.rotd(acc1, acc2, dt, periods=PERIODS)
    program = korvab.rotd(acc1, acc2, dt, periods=PERIODS, precision="program")
    assert (double.precision, program.precision) == ("double", "program")
    for r in (double, program):
        assert r.rd.dtype == r.psa.dtype == np.float64 and r.records is None
    assert double.periods.dtype == np.float64
    # Where the step is short against the period (50 steps and more), the peaks between the points
    # and the program's float32 state differ little.
    long = PERIODS >= 1.0
    np.testing.assert_allclose(program.rd[:, :, long], double.rd[:, :, long], rtol=1e-3)
    with pytest.raises(ValueError, match="precision must be 'program' or 'double'"):
        korvab.rotd(acc1, acc2, dt, precision="single")
    with pytest.raises(ValueError, match="free_vibration is for precision='double'"):
        korvab.rotd(acc1, acc2, dt, precision="program", free_vibration=1.0)


# ---- Double precision: the components' own spectra at the axes, free vibration, and a reference.

DAMPING = (0.0, 0.02, 0.05, 0.10, 0.20)


@pytest.mark.parametrize("case", ["uniform", "times", "free vibration", "m/s2"])
def test_double_axes_are_the_components_double_spectra(pair, case):
    acc1, acc2, dt = pair
    call = {"periods": PERIODS, "damping": DAMPING}
    if case == "uniform":
        call["dt"] = dt
    elif case == "times":
        time = np.arange(acc1.size, dtype=np.float64) * dt
        time[1::3] += dt / 3
        call["time"] = time
    elif case == "free vibration":
        call.update(dt=dt, free_vibration=4.0)
    else:
        call.update(dt=dt, units="m/s2")
        acc1, acc2 = acc1.astype(np.float64) * 9.81, acc2.astype(np.float64) * 9.81
    rd1 = korvab.spectra(acc1, precision="double", **call).rd
    rd2 = korvab.spectra(acc2, precision="double", **call).rd
    axes = korvab.rotd(acc1, acc2, angles=2, percentiles=(0, 100), **call)
    np.testing.assert_array_equal(axes.rd[0], np.minimum(rd1, rd2))
    np.testing.assert_array_equal(axes.rd[1], np.maximum(rd1, rd2))
    full = korvab.rotd(acc1, acc2, percentiles=(100,), **call)
    assert np.all(full.rd[0] >= np.maximum(rd1, rd2))


def test_free_vibration_is_zeros_after_the_record(pair):
    acc1, acc2, dt = pair
    acc1, acc2 = acc1[:600], acc2[:600]  # the first 12 s, ending while the long periods still swing
    zeros = np.zeros(150, np.float32)
    free = korvab.rotd(acc1, acc2, dt, periods=PERIODS, damping=DAMPING, free_vibration=150 * dt)
    padded = korvab.rotd(np.concatenate((acc1, zeros)), np.concatenate((acc2, zeros)), dt, periods=PERIODS,
                         damping=DAMPING)
    np.testing.assert_array_equal(free.rd, padded.rd)
    np.testing.assert_array_equal(free.angle_max, padded.angle_max)
    # Long-period peaks after the record's end raise RotD; none is lowered.
    ended = korvab.rotd(acc1, acc2, dt, periods=PERIODS, damping=DAMPING)
    assert np.all(free.rd >= ended.rd) and np.any(free.rd > ended.rd)


def test_records_carry_their_units_and_step(pair, tmp_path):
    acc1, acc2, dt = pair

    def at2(name, values, component):
        lines = ["PEER NGA STRONG MOTION DATABASE RECORD", f"Imperial Valley, 5/19/1940, El Centro, {component}",
                 "ACCELERATION TIME SERIES IN UNITS OF G", f"NPTS= {values.size}, DT= {dt:.4f} SEC"]
        lines += ["".join(f"{v:15.7E}" for v in values[k:k + 5]) for k in range(0, values.size, 5)]
        path = tmp_path / name
        path.write_text("\n".join(lines) + "\n")
        return korvab.read_record(path)

    r1, r2 = at2("ELC180.AT2", acc1[:800], "180"), at2("ELC270.AT2", acc2[:800], "270")
    for precision in PRECISIONS:
        got = korvab.rotd(r1, r2, periods=PERIODS, precision=precision)
        same = korvab.rotd(r1.acc, r2.acc, r1.dt, periods=PERIODS, units=r1.units, precision=precision)
        np.testing.assert_array_equal(got.rd, same.rd)
        assert got.records == (r1, r2)
    with pytest.raises(TypeError, match="both components as Records"):
        korvab.rotd(r1, r2.acc, dt)
    with pytest.raises(TypeError, match="carries its own step"):
        korvab.rotd(r1, r2, dt)
    with pytest.raises(TypeError, match="carries its own units"):
        korvab.rotd(r1, r2, units="g")
    short = at2("ELC270_short.AT2", acc2[:500], "270")
    with pytest.raises(ValueError, match="give trim=True"):
        korvab.rotd(r1, short)
    np.testing.assert_array_equal(korvab.rotd(r1, short, trim=True, periods=PERIODS).rd,
                                  korvab.rotd(r1.acc[:500], short.acc, r1.dt, periods=PERIODS).rd)


def reference_peaks(acc1, acc2, dt, period, zeta, angles):
    """Each angle's peak of |x| for the oscillator under a1 cos a + a2 sin a (cm/s**2): the state
    stepped by the exponential of the augmented matrix (first-order hold), and between the points the
    closed form of each interval, its extrema found by brentq on its derivative."""
    from scipy.linalg import expm
    from scipy.optimize import brentq

    w = 2 * math.pi / period
    al, be = zeta * w, w * math.sqrt(1 - zeta * zeta)
    M = np.zeros((4, 4))
    M[0, 1], M[1, 0], M[1, 1], M[1, 2], M[2, 3] = 1.0, -w * w, -2 * zeta * w, -1.0, 1.0
    Phi = expm(M * dt)
    a = np.arange(angles) * np.pi / angles
    acc = np.outer(acc1, np.cos(a)) + np.outer(acc2, np.sin(a))  # (points, angles)
    N = acc.shape[0]
    X, V = np.zeros_like(acc), np.zeros_like(acc)
    for i in range(N - 1):
        a0, r = acc[i], (acc[i + 1] - acc[i]) / dt
        X[i + 1] = Phi[0, 0] * X[i] + Phi[0, 1] * V[i] + Phi[0, 2] * a0 + Phi[0, 3] * r
        V[i + 1] = Phi[1, 0] * X[i] + Phi[1, 1] * V[i] + Phi[1, 2] * a0 + Phi[1, 3] * r
    peaks = np.empty(angles)
    m = max(8, int(math.ceil(8 * dt * be / math.pi)) + 1)
    tau = np.linspace(0.0, dt, m + 1)[None, :]
    e, co, si = np.exp(-al * tau), np.cos(be * tau), np.sin(be * tau)
    for k in range(angles):
        a0 = acc[:-1, k]
        s = (acc[1:, k] - a0) / dt
        p1 = -s / w**2
        p0 = (-a0 + 2 * al * s / w**2) / w**2
        C = X[:-1, k] - p0
        S = (V[:-1, k] - p1 + al * C) / be
        C1, S1 = be * S - al * C, -al * S - be * C  # the wave of x'
        x = e * (C[:, None] * co + S[:, None] * si) + p0[:, None] + p1[:, None] * tau
        dx = e * (C1[:, None] * co + S1[:, None] * si) + p1[:, None]
        best = np.max(np.abs(X[:, k]))
        step = dt / m
        bound = np.minimum(np.abs(x[:, :-1]) + step * np.abs(dx[:, :-1]), np.abs(x[:, 1:]) + step * np.abs(dx[:, 1:]))
        for i, j in zip(*np.nonzero((dx[:, :-1] * dx[:, 1:] < 0) & (bound >= best * (1 - 1e-9)))):
            def f(t):
                return math.exp(-al * t) * (C1[i] * math.cos(be * t) + S1[i] * math.sin(be * t)) + p1[i]
            t = brentq(f, tau[0, j], tau[0, j + 1], xtol=1e-16, rtol=1e-15)
            value = abs(math.exp(-al * t) * (C[i] * math.cos(be * t) + S[i] * math.sin(be * t)) + p0[i] + p1[i] * t)
            best = max(best, value)
        peaks[k] = best
    return peaks


def test_double_against_the_reference(pair):
    """Every angle's peak, as the percentiles that fall on the sorted peaks, within 1e-9 of the
    reference, for periods below two steps, of two to ten, and longer, and five damping ratios."""
    needs("scipy.linalg", "python3-scipy")
    acc1, acc2, dt = pair
    a1, a2 = acc1[:450].astype(np.float64) * 981.0, acc2[:450].astype(np.float64) * 981.0
    periods = [0.013, 0.03, 0.07, 0.15, 0.5, 2.0]
    angles = 12
    sorted_at = np.linspace(0, 100, angles)  # percentile j * 100 / (angles - 1) is the j-th smallest
    got = korvab.rotd(a1, a2, dt, periods=periods, damping=DAMPING, units="cm/s2", angles=angles,
                      percentiles=sorted_at)
    worst = 0.0
    for K, zeta in enumerate(DAMPING):
        for J, period in enumerate(periods):
            ref = np.sort(reference_peaks(a1, a2, dt, period, zeta, angles))
            mine = got.rd[:, K, J]
            worst = max(worst, float(np.max(np.abs(mine / ref - 1))))
            np.testing.assert_allclose(mine, ref, rtol=1e-9, atol=0, err_msg=f"T {period} zeta {zeta}")
    print("largest relative difference", worst)
