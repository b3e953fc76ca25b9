"""korvab.spectra: closed forms, the variable-step path, records beyond the deck's capacity, any number
of periods and damping ratios, threads, units and the types of the values."""

import numpy as np
import pytest

import korvab

G = 981.0


def bits(a):
    return np.asarray(a, dtype=np.float32).view(np.uint32)


def same_bits(a, b):
    return np.array_equal(bits(a), bits(b))


def constant(a, duration, dt):
    """A constant ground acceleration a (g) from t = 0, points dt apart."""
    return np.full(int(round(duration / dt)) + 1, a, dtype=np.float32)


# A step load: from rest, x(t) = -(a / w**2) (1 - exp(-z w t) (cos wd t + z w / wd sin wd t)), whose
# first and largest peak, at t = pi / wd, is (a / w**2) (1 + exp(-z pi / sqrt(1 - z**2))); undamped,
# RV = a / w and AA = 2 a.
@pytest.mark.parametrize("period, damping, dt", [
    (1.0, 0.0, 0.001),
    (1.0, 0.05, 0.001),
    (2.0, 0.2, 0.001),
    (0.3, 0.02, 0.0005),
    (0.004, 0.0, 0.001),   # four steps a period: UCMPMX's three substeps a step, the peaks on them
])
def test_step_load_closed_form(period, damping, dt):
    a = 0.2
    acc = constant(a, 0.75 * period, dt)
    s = korvab.spectra(acc, dt, damping=[damping], periods=[period], precision="program")
    w = 2 * np.pi / period
    wd = w * np.sqrt(1 - damping ** 2)
    rd = a * G / w ** 2 * (1 + np.exp(-damping * np.pi / np.sqrt(1 - damping ** 2)))
    assert s.rd[0, 0] == pytest.approx(rd, rel=1e-4)
    assert s.prv[0, 0] == pytest.approx(w * rd, rel=1e-4)
    assert s.paa[0, 0] == pytest.approx(w ** 2 * rd / G, rel=1e-4)
    assert s.ratio[0, 0] == pytest.approx(s.aa[0, 0] / a, rel=1e-6)
    assert s.t_rd[0, 0] == pytest.approx(np.pi / wd, abs=dt * 1.01)
    if damping == 0.0:
        assert s.rv[0, 0] == pytest.approx(a * G / w, rel=1e-4)
        assert s.aa[0, 0] == pytest.approx(2 * a, rel=1e-4)
    # Equal accelerations move the time of the peak on, to the last point but one (the last is not a
    # candidate).
    assert s.pga_g == np.float32(a) and s.t_pga == pytest.approx((acc.size - 2) * dt, rel=1e-6)


def test_variable_step_closed_form():
    """Uneven intervals of 0.5 to 1.5 ms under a step load: the same first peak."""
    rng = np.random.default_rng(7)
    time = np.concatenate([[0.0], np.cumsum(rng.uniform(0.0005, 0.0015, 800))]).astype(np.float32)
    period, damping, a = 1.0, 0.05, 0.1
    s = korvab.spectra(np.full(time.size, a, dtype=np.float32), time=time, damping=damping, periods=[period], precision="program")
    w = 2 * np.pi / period
    rd = a * G / w ** 2 * (1 + np.exp(-damping * np.pi / np.sqrt(1 - damping ** 2)))
    assert s.rd[0, 0] == pytest.approx(rd, rel=1e-4)
    assert s.t_rd[0, 0] == pytest.approx(np.pi / (w * np.sqrt(1 - damping ** 2)), abs=0.0016)


def test_variable_step_on_a_uniform_grid(elcentro):
    """The times of a uniform record given as time=: below ten steps both paths take the same times
    through UCMPMX, bit for bit; above, CMPMAX and UCMPMX agree to float precision."""
    acc, dt = elcentro
    dt32 = np.float32(dt)
    time = (np.arange(acc.size) * np.float64(dt32)).astype(np.float32)  # R((k - 1) x DT), exact in double
    uniform = korvab.spectra(acc, dt, damping=[0.0, 0.05], precision="program")
    variable = korvab.spectra(acc, time=time, damping=[0.0, 0.05], precision="program")
    short = uniform.periods < 10 * dt32
    assert short.any() and not short.all()
    for name in ("rd", "rv", "aa", "t_rd", "t_rv", "t_aa"):
        assert same_bits(getattr(uniform, name)[:, short], getattr(variable, name)[:, short]), name
    for name in ("rd", "rv", "aa", "prv", "paa"):
        np.testing.assert_allclose(getattr(variable, name)[:, ~short], getattr(uniform, name)[:, ~short], rtol=1e-3)


@pytest.mark.parametrize("dt", [0.02, 1 / 64])
def test_record_beyond_the_deck_capacity(elcentro, dt):
    """50,000 points, 20,000 in a deck: leading zeros leave the oscillator at rest, so the spectra
    are those of the record alone, at times later by the zeros. Bit for bit where CMPMAX computes
    them; where UCMPMX does, from the times I x DT in float32: exact for a step of 1/64 s, while near
    1,000 s a time of 0.02 s steps is good to 61 microseconds, and the uneven intervals change the
    substeps."""
    acc, _ = elcentro
    short = np.concatenate([[0.0], acc]).astype(np.float32)
    lead = 50000 - short.size
    long = np.concatenate([np.zeros(lead, dtype=np.float32), short])
    a = korvab.spectra(short, dt, damping=[0.02, 0.05], precision="program")
    b = korvab.spectra(long, dt, damping=[0.02, 0.05], precision="program")
    exact = a.periods >= 10 * np.float32(dt) if dt == 0.02 else np.ones(a.periods.size, dtype=bool)
    for name in ("rd", "rv", "prv", "aa", "paa", "ratio"):
        assert same_bits(getattr(a, name)[:, exact], getattr(b, name)[:, exact]), name
        np.testing.assert_allclose(getattr(b, name), getattr(a, name), rtol=2e-2)
    for name in ("t_rd", "t_rv", "t_aa"):
        np.testing.assert_allclose(getattr(b, name)[:, exact], getattr(a, name)[:, exact] + lead * dt, atol=2e-3)
    assert b.pga_g == a.pga_g and b.t_pga == pytest.approx(a.t_pga + lead * dt, abs=1e-3)


def test_any_number_of_periods_and_damping_ratios(elcentro):
    """500 periods and 12 damping ratios, beyond the deck's 200 and 10: each value is the one a call
    with its period and damping ratio alone gives."""
    acc, dt = elcentro
    periods = np.geomspace(0.01, 20.0, 500).astype(np.float32)
    damping = np.linspace(0.0, 0.5, 12).astype(np.float32)
    s = korvab.spectra(acc, dt, damping=damping, periods=periods, precision="program")
    assert s.rd.shape == (12, 500)
    for k, j in [(0, 0), (3, 57), (11, 499), (7, 250)]:
        one = korvab.spectra(acc, dt, damping=damping[k], periods=[periods[j]], precision="program")
        for name in ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa"):
            assert same_bits(getattr(s, name)[k, j], getattr(one, name)[0, 0]), (name, k, j)


def test_threads_give_the_same_bits():
    rng = np.random.default_rng(3)
    acc = (0.2 * rng.standard_normal(20000)).astype(np.float32)
    runs = {t: korvab.spectra(acc, 0.01, damping=[0.0, 0.05, 0.2], threads=t, precision="program") for t in (1, 2, 15, None)}
    assert runs[1]._threads_used == 1
    assert runs[15]._threads_used > 1
    for t, s in runs.items():
        for name in ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa"):
            assert same_bits(getattr(s, name), getattr(runs[1], name)), (t, name)


def test_accelerations_in_cm_per_s2(elcentro):
    """The program's scaled accelerations, R(acc x FACTOR x 981.0), given in cm/s**2: the same
    oscillator values; the ground peaks from the values in cm/s**2."""
    acc, dt = elcentro
    cm = (acc.astype(np.longdouble) * np.longdouble(1.5) * 981).astype(np.float32)
    in_g = korvab.spectra(acc, dt, factor=1.5, damping=[0.05], precision="program")
    in_cm = korvab.spectra(cm, dt, units="cm/s2", damping=[0.05], precision="program")
    for name in ("rd", "rv", "prv", "aa", "paa", "t_rd", "t_rv", "t_aa"):
        assert same_bits(getattr(in_cm, name), getattr(in_g, name)), name
    assert in_cm.pga == np.abs(cm[:-1]).max() and in_cm.t_pga == in_g.t_pga
    for name in ("pga_g", "pgv", "pgd"):
        assert getattr(in_cm, name) == pytest.approx(getattr(in_g, name), rel=1e-5), name
    np.testing.assert_allclose(in_cm.ratio, in_g.ratio, rtol=1e-5)


def test_accelerations_in_m_per_s2(elcentro):
    """m/s**2 is cm/s**2 with the factor times 100: the oscillators see each value times 100 (times the
    factor) rounded once to float32."""
    acc, dt = elcentro
    m = (acc * np.float32(9.81)).astype(np.float32)
    cm = (m.astype(np.float64) * 100).astype(np.float32)
    for factor in (1.0, 0.5):
        in_m = korvab.spectra(m, dt, units="m/s2", factor=factor, damping=[0.0, 0.05], precision="program")
        in_cm = korvab.spectra(cm, dt, units="cm/s2", factor=factor, damping=[0.0, 0.05], precision="program")
        for name in ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa"):
            assert same_bits(getattr(in_m, name), getattr(in_cm, name)), (factor, name)
        assert (in_m.pga, in_m.pga_g, in_m.t_pga) == (in_cm.pga, in_cm.pga_g, in_cm.t_pga)
        # The ground velocity and displacement are integrated from the values as given, then scaled.
        for name in ("pgv", "pgd"):
            assert getattr(in_m, name) == pytest.approx(getattr(in_cm, name), rel=1e-6), (factor, name)
    h_m = korvab.response_history(m, dt, period=0.5, units="m/s2", precision="program")
    h_cm = korvab.response_history(cm, dt, period=0.5, units="cm/s2", precision="program")
    assert same_bits(h_m.rd, h_cm.rd) and same_bits(h_m.aa, h_cm.aa)
    r_m = korvab.rotd(m, m[::-1], dt, units="m/s2", periods=[0.2, 1.0], precision="program")
    r_cm = korvab.rotd(cm, cm[::-1], dt, units="cm/s2", periods=[0.2, 1.0], precision="program")
    assert np.array_equal(r_m.rd, r_cm.rd)
    assert np.array_equal(m, (acc * np.float32(9.81)).astype(np.float32))  # the caller's array is left alone


@pytest.mark.parametrize("convert", [
    lambda a: a.astype(np.float64),
    lambda a: a.astype(np.longdouble),
    lambda a: list(a.astype(np.float64)),
], ids=["float64", "longdouble", "list"])
def test_values_are_taken_as_their_nearest_float32(elcentro, convert):
    acc, dt = elcentro
    noisy = acc.astype(np.float64) + 1e-9  # not float32 values: rounded to the nearest first
    a = korvab.spectra(noisy.astype(np.float32), dt, precision="program")
    b = korvab.spectra(convert(noisy), np.float64(dt), precision="program")
    assert same_bits(a.rd, b.rd) and same_bits(a.aa, b.aa) and a.pga_g == b.pga_g


def test_integers_are_taken_as_their_values():
    counts = np.array([0, 3, -7, 12, 5, -20, 0, 8] * 50, dtype=np.int16)
    a = korvab.spectra(counts, 0.01, factor=0.001, precision="program")
    b = korvab.spectra(counts.astype(np.float32), 0.01, factor=0.001, precision="program")
    assert same_bits(a.rd, b.rd) and same_bits(a.t_aa, b.t_aa)


def test_standard_periods():
    periods = korvab.standard_periods()
    assert periods.dtype == np.float32 and periods.size == 143
    assert periods[0] == np.float32(0.01) and periods[-1] == np.float32(20.0)
    assert np.all(np.diff(periods) > 0)
    periods[:] = 1.0  # a copy: the next call is not changed
    assert korvab.standard_periods()[0] == np.float32(0.01)
    s = korvab.spectra([0.0, 0.1, -0.1, 0.05], 0.01, precision="program")
    assert same_bits(s.periods, korvab.standard_periods()) and s.rd.shape == (1, 143)
    assert same_bits(s.frequency, (1 / korvab.standard_periods().astype(np.longdouble)).astype(np.float32))


def test_calls_from_several_python_threads():
    """The GIL is released while a call computes: calls from four Python threads at once, each on a
    pool of its own, give the bits of one call alone."""
    from concurrent.futures import ThreadPoolExecutor
    rng = np.random.default_rng(5)
    records = [(0.2 * rng.standard_normal(8000)).astype(np.float32) for _ in range(4)]
    alone = [korvab.spectra(r, 0.01, damping=[0.02, 0.05], threads=3, precision="program") for r in records]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda r: korvab.spectra(r, 0.01, damping=[0.02, 0.05], threads=3, precision="program"), records * 3))
    for k, s in enumerate(together):
        assert same_bits(s.rd, alone[k % 4].rd) and same_bits(s.t_aa, alone[k % 4].t_aa)


def test_a_forked_process_makes_its_own_threads():
    """A child of fork has none of its parent's worker threads: it computes on threads of its own."""
    import multiprocessing
    acc = (0.2 * np.random.default_rng(9).standard_normal(20000)).astype(np.float32)
    parent = korvab.spectra(acc, 0.01, threads=4, precision="program")
    assert parent._threads_used > 1
    with multiprocessing.get_context("fork").Pool(1) as pool:
        rd, used = pool.apply(_child_spectra, (acc,))
    assert same_bits(rd, parent.rd) and used > 1


def _child_spectra(acc):
    s = korvab.spectra(acc, 0.01, threads=4, precision="program")
    return s.rd, s._threads_used
