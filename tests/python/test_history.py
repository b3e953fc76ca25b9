"""korvab.response_history: its peaks are the spectra's values bit for bit, at the spectra's times,
on every path (CMPMAX, UCMPMX's substeps, a variable step); and it follows a closed form."""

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
