"""korvab.response_history: its peaks are the spectra's values bit for bit, at the spectra's times,
on every path (CMPMAX, UCMPMX's substeps, a variable step; in double, the continuous peaks and the
free vibration); and it follows a closed form."""

import warnings

import numpy as np
import pytest

import korvab


def bits(a):
    return np.asarray(a, dtype=np.float32).view(np.uint32)


def uneven(acc, dt):
    """The record at uneven times: each interval 0.5 to 1.5 times dt."""
    rng = np.random.default_rng(11)
    return np.concatenate([[0.0], np.cumsum(rng.uniform(0.5 * dt, 1.5 * dt, acc.size - 1))]).astype(np.float32)


@pytest.mark.parametrize("period, damping, variable, units", [
    (1.0, 0.05, False, "g"),      # CMPMAX: a point a step
    (3.2, 0.0, False, "g"),
    (0.05, 0.02, False, "g"),     # below ten steps: UCMPMX's substeps
    (0.01, 0.2, False, "g"),
    (0.5, 0.05, True, "g"),       # a variable step
    (0.03, 0.05, True, "cm/s2"),
])
def test_peaks_are_the_spectra(elcentro, period, damping, variable, units):
    acc, dt = elcentro
    if units == "cm/s2":
        acc = acc * np.float32(981)
    motion = {"time": uneven(acc, dt)} if variable else {"dt": dt}
    h = korvab.response_history(acc, **motion, period=period, damping=damping, units=units, precision="program")
    s = korvab.spectra(acc, **motion, periods=[period], damping=[damping], units=units, precision="program")
    assert h.substeps == (variable or period < 10 * dt)
    assert (h.time.size > acc.size) == (h.substeps and period < 10 * dt)
    assert h.time[0] == (motion["time"][0] if variable else 0.0)
    assert np.all(np.diff(h.time) > 0)
    assert h.rd[0] == h.rv[0] == h.aa[0] == 0.0
    for values, peak, when in ((h.rd, s.rd, s.t_rd), (h.rv, s.rv, s.t_rv), (h.aa, s.aa, s.t_aa)):
        largest = np.abs(values).max()
        assert bits(largest) == bits(peak[0, 0])
        last = np.flatnonzero(np.abs(values) == largest)[-1]  # equal values move the time on
        assert h.time[last] == when[0, 0]


def test_undamped_step_load_closed_form():
    """x(t) = -(a / w**2) (1 - cos w t), v = -(a / w) sin w t, absolute acceleration -w**2 x."""
    a, period, dt = 0.1, 0.8, 0.002
    acc = np.full(1001, a, dtype=np.float32)
    h = korvab.response_history(acc, dt, period=period, damping=0.0, precision="program")
    w = 2 * np.pi / period
    t = h.time.astype(np.float64)
    ag = a * 981.0
    np.testing.assert_allclose(h.rd, -(ag / w ** 2) * (1 - np.cos(w * t)), atol=2e-4 * ag / w ** 2)
    np.testing.assert_allclose(h.rv, -(ag / w) * np.sin(w * t), atol=2e-4 * ag / w)
    np.testing.assert_allclose(h.aa, a * (1 - np.cos(w * t)), atol=2e-4 * a)


def _spectrum(acc, motion, period, damping, **options):
    return korvab.spectra(acc, **motion, periods=[period], damping=[damping], **options)


@pytest.mark.parametrize("period, damping, variable, free_vibration", [
    (1.0, 0.05, False, 0.0),
    (3.2, 0.0, False, 0.0),
    (0.05, 0.02, False, 0.0),    # 2.5 steps a period: one point an interval all the same
    (0.01, 0.2, False, 0.0),     # shorter than the step
    (0.5, 0.05, True, 0.0),
    (8.0, 0.02, False, 30.0),    # the peak after the record
    (2.0, 0.1, True, 5.0),
])
def test_double_peaks_are_the_spectra(elcentro, period, damping, variable, free_vibration):
    """In double: one float64 value a point of the record and of its free vibration, and the
    continuous peaks with their times, spectra()'s bit for bit; never below the largest at the
    points, and equal to it where the peak falls on a point."""
    acc, dt = elcentro
    motion = {"time": uneven(acc, dt)} if variable else {"dt": dt}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korvab.KorvabWarning)  # the period shorter than the step
        h = korvab.response_history(acc, **motion, period=period, damping=damping, free_vibration=free_vibration)
        s = _spectrum(acc, motion, period, damping, free_vibration=free_vibration)
    steps = int(round(free_vibration / (motion["time"][-1] - motion["time"][-2] if variable else dt)))
    assert h.precision == s.precision == "double" and not h.substeps
    assert h.time.size == acc.size + steps
    for a in (h.time, h.rd, h.rv, h.aa):
        assert a.dtype == np.float64 and a.size == h.time.size
    assert h.time[0] == (np.float64(motion["time"][0]) if variable else 0.0)
    assert np.all(np.diff(h.time) > 0)
    assert h.rd[0] == h.rv[0] == h.aa[0] == 0.0
    for values, peak, when, spectral, t_spectral in (
            (h.rd, h.peak_rd, h.t_peak_rd, s.rd, s.t_rd),
            (h.rv, h.peak_rv, h.t_peak_rv, s.rv, s.t_rv),
            (h.aa, h.peak_aa, h.t_peak_aa, s.aa, s.t_aa)):
        assert peak == spectral[0, 0] and when == t_spectral[0, 0]
        largest = np.abs(values).max()
        assert peak >= largest
        if peak == largest:
            assert when == h.time[np.flatnonzero(np.abs(values) == largest)[-1]]
        else:
            assert h.time[0] < when < h.time[-1]
    if free_vibration:
        # Over the record, the history without the free vibration, bit for bit.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", korvab.KorvabWarning)
            alone = korvab.response_history(acc, **motion, period=period, damping=damping)
        for name in ("time", "rd", "rv", "aa"):
            assert np.array_equal(getattr(h, name)[:acc.size], getattr(alone, name)), name


def test_double_undamped_step_load_closed_form():
    """x(t) = -(a / w**2) (1 - cos w t) to 1e-12 at every point, and the first peak 2 a / w**2 at
    t = T / 2, between the points."""
    a, period, dt = 0.1, 0.8, 0.0023
    acc = np.full(1001, a)
    h = korvab.response_history(acc, dt, period=period, damping=0.0)
    w = 2 * np.pi / period
    ag = a * 981.0
    np.testing.assert_allclose(h.rd, -(ag / w ** 2) * (1 - np.cos(w * h.time)), rtol=0, atol=1e-12 * ag / w ** 2)
    np.testing.assert_allclose(h.rv, -(ag / w) * np.sin(w * h.time), rtol=0, atol=1e-12 * ag / w)
    np.testing.assert_allclose(h.aa, a * (1 - np.cos(w * h.time)), rtol=0, atol=1e-12 * a)
    assert h.peak_rd == pytest.approx(2 * ag / w ** 2, rel=1e-12)
    assert h.peak_rd > np.abs(h.rd).max()
    assert h.peak_aa == pytest.approx(2 * a, rel=1e-12)


def test_program_history_carries_its_peaks(elcentro):
    acc, dt = elcentro
    h = korvab.response_history(acc, dt, period=0.05, damping=0.05, precision="program")
    s = korvab.spectra(acc, dt, periods=[0.05], precision="program")
    assert h.precision == "program" and h.time.dtype == np.float32
    for peak, when, spectral, t_spectral in ((h.peak_rd, h.t_peak_rd, s.rd, s.t_rd), (h.peak_rv, h.t_peak_rv, s.rv, s.t_rv)):
        assert bits(peak) == bits(spectral[0, 0]) and when == t_spectral[0, 0]


@pytest.mark.parametrize("precision, free_vibration, error, message", [
    ("program", 1.0, ValueError, r"free_vibration is for precision='double'"),
    ("double", -1.0, ValueError, r"free_vibration = -1.0 is not a duration of 0 s or more"),
    ("double", np.inf, ValueError, r"not a duration"),
    ("double", "1", TypeError, r"free_vibration must be a number of seconds, not str"),
    ("double", 1e12, ValueError, r"too many steps of 0.02 s"),
])
def test_free_vibration_refusals(elcentro, precision, free_vibration, error, message):
    acc, dt = elcentro
    with pytest.raises(error, match=message):
        korvab.response_history(acc, dt, period=1.0, precision=precision, free_vibration=free_vibration)
    korvab.response_history(acc, dt, period=1.0, precision=precision, free_vibration=0.0)
