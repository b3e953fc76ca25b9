"""spectra(precision="double"): the oscillator in double precision, beside the program's arithmetic."""
import numpy as np
import pytest

import korvab

PERIODS = np.array([0.01, 0.05, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0])
DAMPING = (0.0, 0.02, 0.05, 0.2)


def test_double_is_float64_and_close_to_the_program(elcentro):
    acc, dt = elcentro
    program = korvab.spectra(acc, dt, damping=DAMPING, periods=PERIODS, precision="program")
    double = korvab.spectra(acc.astype(np.float64), dt, damping=DAMPING, periods=PERIODS, precision="double")
    assert program.precision == "program" and double.precision == "double"
    for name in ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd"):
        assert getattr(double, name).dtype == np.float64
        assert getattr(double, name).shape == (len(DAMPING), PERIODS.size)
    # At fifty steps a period and more the program's peaks, at its points, and its float32 state are
    # within a few tenths of a percent of the exact solution's true peaks; at every period the true
    # peaks reach or exceed the program's, which are taken at points or sub-steps.
    long = PERIODS >= 50 * dt
    assert np.allclose(double.rd[:, long], program.rd[:, long], rtol=1e-2)
    assert np.allclose(double.aa[:, long], program.aa[:, long], rtol=1e-2)
    assert np.all(double.rd >= program.rd * (1 - 5e-3))
    assert float(double.pga_g) == pytest.approx(float(program.pga_g), rel=1e-6)


def test_every_kernel_and_thread_count_gives_the_same_bits(elcentro):
    acc, dt = elcentro
    runs = [korvab.spectra(acc, dt, damping=DAMPING, periods=PERIODS, precision="double", kernel=k, threads=t)
            for k in ("scalar", None) for t in (1, 3)]
    for r in runs[1:]:
        for name in ("rd", "rv", "aa", "t_rd", "t_rv", "t_aa"):
            assert np.array_equal(getattr(r, name), getattr(runs[0], name)), name


def test_free_vibration_after_the_record():
    # A pulse, then nothing: a long-period oscillator peaks after the record.
    acc = np.zeros(60)
    acc[20:40] = 0.1
    short = korvab.spectra(acc, 0.01, periods=[5.0], precision="double")
    long = korvab.spectra(acc, 0.01, periods=[5.0], precision="double", free_vibration=10.0)
    assert float(long.rd[0, 0]) > 2 * float(short.rd[0, 0])
    assert float(long.t_rd[0, 0]) > 0.59
    with pytest.raises(ValueError, match="free_vibration is for precision='double'"):
        korvab.spectra(acc, 0.01, periods=[5.0], free_vibration=1.0, precision="program")


@pytest.mark.parametrize("kwargs,message", [
    ({"precision": "single"}, "precision must be"),
    ({"precision": "double", "kernel": "sse2"}, "not one of the double precision's"),
    ({"precision": "double", "free_vibration": -1.0}, "not a duration"),
    ({"precision": "double", "damping": 1.0}, "outside the range"),
])
def test_refusals(elcentro, kwargs, message):
    acc, dt = elcentro
    with pytest.raises(ValueError, match=message):
        korvab.spectra(acc, dt, periods=[1.0], **kwargs)
