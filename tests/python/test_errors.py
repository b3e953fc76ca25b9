"""Bad input: a TypeError or ValueError that says what is wrong, never a crash or a result; values that
look like a mistake of units: a KorvabWarning that says why, and the result."""

import re
import warnings

import numpy as np
import pytest

import korvab

ACC = np.array([0.0, 0.1, -0.2, 0.15, 0.0], dtype=np.float32)


def spectra(**change):
    args = {"acc": ACC, "dt": 0.01, "precision": "program"}
    args.update(change)
    return korvab.spectra(**args)


def history(**change):
    args = {"acc": ACC, "dt": 0.01, "period": 0.5, "precision": "program"}
    args.update(change)
    return korvab.response_history(**args)


@pytest.mark.parametrize("call, error, message", [
    # The accelerations.
    (lambda: spectra(acc="0.1 0.2"), TypeError, r"acc must be an array of numbers, not str"),
    (lambda: spectra(acc=["a", "b"]), TypeError, r"acc must hold real numbers"),
    (lambda: spectra(acc=[True, False, True]), TypeError, r"acc must hold real numbers .* not bool"),
    (lambda: spectra(acc=np.ones(4, dtype=complex)), TypeError, r"acc must hold real numbers"),
    (lambda: spectra(acc=[[0.1, 0.2], [0.3, 0.4]]), ValueError, r"acc must be one-dimensional, not of shape \(2, 2\)"),
    (lambda: spectra(acc=[[0.1], [0.2, 0.3]]), ValueError, r"acc must be a one-dimensional array of numbers"),
    (lambda: spectra(acc=0.1), ValueError, r"acc must be one-dimensional"),
    (lambda: spectra(acc=[0.1]), ValueError, r"acc holds 1 point; a motion needs at least two"),
    (lambda: spectra(acc=[]), ValueError, r"acc holds 0 points"),
    (lambda: spectra(acc=[0.1, np.nan, 0.2]), ValueError, r"acc\[1\] = nan is not finite"),
    (lambda: spectra(acc=[0.1, 0.2, -np.inf]), ValueError, r"acc\[2\] = -inf is not finite"),
    (lambda: spectra(acc=[0.1, 1e39]), ValueError, r"acc\[1\] = 1e\+39 is not finite once rounded to float32"),
    (lambda: spectra(acc=np.zeros(10)), ValueError, r"peak ground acceleration \(PGAG\) = 0.0 is not a peak"),
    (lambda: spectra(acc=[3e38, -3e38, 0.0]), ValueError, r"acc\[0\] = inf is not finite once scaled"),
    (lambda: spectra(acc=[3e35, 3e35, 3e35], dt=1e5), ValueError, r"peak ground displacement \(PGD\) = inf is not finite"),
    # A spectral value beyond float32: the peak ground acceleration leaves the last point out.
    (lambda: spectra(acc=[1e-37, 0.0, 0.0, 1e30], periods=[0.05]), ValueError,
     r"ratio\[0, 0\] = inf is not finite \(period 0.05 s, damping ratio 0.05\)"),
    # The step or the times, one of them.
    (lambda: spectra(dt=None), TypeError, r"give either dt .* not neither"),
    (lambda: spectra(time=np.arange(5) * 0.01), TypeError, r"give either dt .* not both"),
    (lambda: spectra(dt=0.0), ValueError, r"dt = 0.0 is not greater than zero: for a record of variable step "
                                          r"\(read_record gives dt 0.0 and the times\), pass time=record.time"),
    (lambda: spectra(dt=0), ValueError, r"dt = 0 is not greater than zero: .* pass time=record.time"),
    (lambda: history(dt=np.float32(0)), ValueError, r"dt = 0.0 is not greater than zero: .* pass time=record.time"),
    (lambda: spectra(dt=-0.01), ValueError, r"dt = -0.01 is not greater than zero"),
    (lambda: spectra(dt=1e-50), ValueError, r"dt = 1e-50 is not greater than zero once rounded to float32"),
    (lambda: spectra(dt=np.inf), ValueError, r"dt = inf is not finite"),
    (lambda: spectra(dt="0.01"), TypeError, r"dt must be a real number, not str"),
    (lambda: spectra(dt=[0.01]), TypeError, r"dt must be a real number, not list"),
    (lambda: spectra(dt=None, time=[0.0, 0.01, 0.02]), ValueError, r"time holds 3 values for the 5 points of acc"),
    (lambda: spectra(dt=None, time=[0.0, 0.01, 0.01, 0.03, 0.04]), ValueError,
     r"time\[2\] = 0.01 does not exceed time\[1\] = 0.01; times must increase"),
    (lambda: spectra(dt=None, time=[0.0, 0.02, 0.01, 0.03, 0.04]), ValueError, r"time\[2\] .* times must increase"),
    (lambda: spectra(dt=None, time=[0.0, 1.0, 1.0 + 1e-9, 2.0, 3.0]), ValueError,
     r"time\[2\] = 1.000000001 does not exceed time\[1\] = 1.0 once rounded to float32"),
    (lambda: spectra(dt=None, time=[0.0, 0.01, np.nan, 0.03, 0.04]), ValueError, r"time\[2\] = nan is not finite"),
    # Damping ratios and periods.
    (lambda: spectra(damping=1.0), ValueError, r"damping\[0\] = 1.0 is outside the range 0.0 <= damping ratio < 1.0"),
    (lambda: spectra(damping=[0.05, -0.01]), ValueError, r"damping\[1\] = -0.01 is outside the range"),
    (lambda: spectra(damping=0.99999999), ValueError, r"outside the range .* once rounded to float32"),
    (lambda: spectra(damping=[]), ValueError, r"damping holds no damping ratio"),
    (lambda: spectra(damping="0.05"), TypeError, r"damping must be an array of numbers"),
    (lambda: spectra(periods=[0.5, 0.0]), ValueError, r"periods\[1\] = 0.0 is not greater than zero"),
    (lambda: spectra(periods=[-1.0]), ValueError, r"periods\[0\] = -1.0 is not greater than zero"),
    (lambda: spectra(periods=[np.inf]), ValueError, r"periods\[0\] = inf is not finite"),
    (lambda: spectra(periods=[]), ValueError, r"periods holds no period"),
    (lambda: spectra(periods=[[1.0]]), ValueError, r"periods must be one-dimensional"),
    (lambda: spectra(periods=[1e-7], dt=None, time=[0.0, 1e6, 2e6, 3e6, 4e6]), ValueError,
     r"periods\[0\] = 1e-07 is too short for an interval of 1000000 s: too many substeps"),
    # The other arguments.
    (lambda: spectra(factor=0.0), ValueError, r"factor = 0.0 is not greater than zero"),
    (lambda: spectra(factor=-1.0), ValueError, r"factor = -1.0 is not greater than zero"),
    (lambda: spectra(factor=None), TypeError, r"factor must be a real number"),
    (lambda: spectra(units="ft/s2"), ValueError, r"units must be 'g', 'cm/s2' or 'm/s2', not 'ft/s2'"),
    (lambda: spectra(units="m/s2", factor=1e37), ValueError, r"factor = 1e\+37 is not finite once multiplied by 100"),
    (lambda: spectra(threads=0), ValueError, r"threads = 0 is not a number of threads"),
    (lambda: spectra(threads=2.5), TypeError, r"threads must be an integer, not float"),
    (lambda: spectra(threads=True), TypeError, r"threads must be an integer, not bool"),
    (lambda: history(period=0.0), ValueError, r"period = 0.0 is not greater than zero"),
    (lambda: history(period=None), TypeError, r"period must be a real number"),
    (lambda: history(damping=[0.02, 0.05]), ValueError, r"response_history takes one damping ratio"),
    (lambda: history(damping=1.5), ValueError, r"damping\[0\] = 1.5 is outside the range"),
    (lambda: history(acc=[0.2]), ValueError, r"a motion needs at least two"),
    (lambda: history(dt=None, time=[0.0, 0.0, 0.1, 0.2, 0.3]), ValueError, r"times must increase"),
    (lambda: history(acc=np.zeros(5)), ValueError, r"PGAG"),
])
def test_bad_input(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_period_is_keyword_only():
    with pytest.raises(TypeError):
        korvab.response_history(ACC, 0.01, 0.5)


# The El Centro record (g, 0.02 s, 31.18 s long) and its own periods: what warns and what does not.
UNITS = r"are the values in cm/s² or m/s²\? \(units='cm/s2' or units='m/s2' says so\)"
FREQUENCIES = r"periods are in seconds, 1 / frequency"


@pytest.mark.parametrize("call, message", [
    (lambda a: korvab.spectra(a, 0.02, precision="program"), None),
    (lambda a: korvab.spectra(a * 981, 0.02, units="cm/s2", precision="program"), None),
    (lambda a: korvab.spectra(a * 9.81, 0.02, units="m/s2", precision="program"), None),
    (lambda a: korvab.spectra(a * 981, 0.02, precision="program"), r"the peak ground acceleration is 312.8 g, above 5 g: " + UNITS),
    (lambda a: korvab.spectra(a, 0.02, factor=981, precision="program"), r"is 312.8 g, above 5 g"),
    (lambda a: korvab.spectra(a * 9.81, 0.02, units="cm/s2", precision="program"), None),  # m/s2 read as cm/s2: 0.003 g passes
    (lambda a: korvab.spectra(a * 1e-3, 0.02, units="cm/s2", precision="program"), r"is 3.25e-07 g, below 1e-5 g: " + UNITS),
    (lambda a: korvab.response_history(a * 981, 0.02, period=1.0, precision="program"), r"above 5 g"),
    (lambda a: korvab.rotd(a, a * 981, 0.02), r"above 5 g"),
    # Periods: frequencies (all above 1 s and decreasing, or one beyond the record and 20 s).
    (lambda a: korvab.spectra(a, 0.02, periods=[25, 10, 5, 2], precision="program"),
     r"the periods look like frequencies: every one is longer than 1 s and they decrease \(25 s to 2 s\); "
     + FREQUENCIES),
    (lambda a: korvab.spectra(a, 0.02, periods=[2, 5, 10, 25], precision="program"), None),
    (lambda a: korvab.spectra(a, 0.02, periods=[5, 2, 1], precision="program"), None),
    (lambda a: korvab.spectra(a, 0.02, periods=[3.0], precision="program"), None),
    (lambda a: korvab.spectra(a, 0.02, periods=[0.1, 25.0], precision="program"), None),
    (lambda a: korvab.spectra(a, 0.02, periods=[0.1, 50.0], precision="program"),
     r"periods\[1\] = 50 s is longer than both the record \(31.18 s\) and 20 s: is it a frequency\? "
     + FREQUENCIES),
    (lambda a: korvab.spectra(a[:501], 0.02, periods=[0.1, 15.0], precision="program"), None),
    (lambda a: korvab.spectra(a[:501], 0.02, periods=[0.1, 25.0], precision="program"), r"periods\[1\] = 25 s is longer than both the "
                                                                   r"record \(10 s\) and 20 s"),
    (lambda a: korvab.spectra(a[:501], None, time=np.arange(501) * 0.02, periods=[0.1, 25.0], precision="program"), r"record \(10 s\)"),
    (lambda a: korvab.response_history(a, 0.02, period=40.0, precision="program"), r"periods\[0\] = 40 s is longer than both"),
    (lambda a: korvab.rotd(a, a, 0.02, periods=[10, 5, 2]), r"the periods look like frequencies"),
])
def test_units_warnings(elcentro, call, message):
    acc, _ = elcentro
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call(acc)
    assert result is not None
    if message is None:
        assert not seen, [str(w.message) for w in seen]
    else:
        assert len(seen) == 1 and seen[0].category is korvab.KorvabWarning, [str(w.message) for w in seen]
        assert issubclass(korvab.KorvabWarning, UserWarning)
        assert re.search(message, str(seen[0].message)), str(seen[0].message)
        assert seen[0].filename == __file__  # the caller's line, not the module's
