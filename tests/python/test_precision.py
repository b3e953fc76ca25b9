"""spectra(precision="double"), the default: the oscillator in double precision, beside the program's
arithmetic; a Record or a list of Records as the motion; frequencies; the refusals and warnings of
both precisions."""
import os
import pathlib
import re
import warnings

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


FIELDS = ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa", "pga", "pgv", "pgd", "t_pga")
DATA = pathlib.Path(os.environ.get("KORVAB_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2])) / "tests" / "formats" / "data"


def same(a, b):
    return all(np.array_equal(getattr(a, name), getattr(b, name)) for name in FIELDS)


def test_double_is_the_default(elcentro):
    acc, dt = elcentro
    s = korvab.spectra(acc, dt, periods=PERIODS)
    h = korvab.response_history(acc, dt, period=1.0)
    assert s.precision == h.precision == "double" and s.rd.dtype == h.rd.dtype == np.float64
    assert s.record is None


@pytest.fixture
def records(tmp_path, elcentro):
    """Records of three lengths, steps and units: the SMC fixture (cm/s**2, 0.005 s), El Centro in g
    as time-value columns (0.02 s), and its first 300 points at uneven times."""
    acc, dt = elcentro
    (tmp_path / "elcentro.txt").write_text("".join(f"{k * dt:.2f} {v:.6f}\n" for k, v in enumerate(acc)))
    times = np.round(np.arange(300) * dt + 0.005 * (np.arange(300) % 2), 3)
    (tmp_path / "uneven.txt").write_text("".join(f"{t:.3f} {v:.6f}\n" for t, v in zip(times, acc[:300])))
    return [korvab.read_record(DATA / "loma_prieta_1989_sf_shafter_360.smc"),
            korvab.read_record(tmp_path / "elcentro.txt", units="g"),
            korvab.read_record(tmp_path / "uneven.txt", units="g")]


@pytest.mark.parametrize("precision", ["double", "program"])
def test_a_record_gives_its_units_and_step(records, precision):
    for r in records:
        step = {"dt": r.dt} if r.dt > 0 else {"time": r.time}
        # Under the program's arithmetic a record in cm/s2 or m/s2 is computed as the deck korvab-deck
        # makes of it: its values in g times the factor on the deck's name card.
        units = {"units": r.units}
        if precision == "program" and r.units != "g":
            units = {"units": "g", "factor": {"cm/s2": np.float32(0.001019368), "m/s2": np.float32(0.1019368)}[r.units]}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", korvab.KorvabWarning)
            mine = korvab.spectra(r, periods=PERIODS, precision=precision)
            arrays = korvab.spectra(r.acc, **step, **units, periods=PERIODS, precision=precision)
            history = korvab.response_history(r, period=0.5, precision=precision)
            by_hand = korvab.response_history(r.acc, **step, **units, period=0.5, precision=precision)
        assert same(mine, arrays), r.path
        assert mine.record is r and arrays.record is None
        assert np.array_equal(history.rd, by_hand.rd) and np.array_equal(history.time, by_hand.time)


@pytest.mark.parametrize("kwargs", [{}, {"threads": 1}, {"threads": 4, "kernel": "scalar"}, {"free_vibration": 2.0}])
def test_many_records_at_once(records, kwargs):
    """spectra([records]): one Spectra a record, each the bits of the record alone."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korvab.KorvabWarning)
        together = korvab.spectra(records * 2, damping=DAMPING, **kwargs)
        alone = [korvab.spectra(r, damping=DAMPING, **kwargs) for r in records]
    assert len(together) == 2 * len(records)
    for k, s in enumerate(together):
        assert s.record is records[k % len(records)]
        assert same(s, alone[k % len(records)]), k


@pytest.mark.parametrize("kernel", [None, "avx2"])
def test_many_records_on_many_threads_are_the_scalar_pass_alone(records, kernel):
    """The lane kernels' batches of several records, spread over threads in one call, give the bits of
    the scalar pass over each record alone on one thread."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korvab.KorvabWarning)
        try:
            together = korvab.spectra(records * 2, damping=DAMPING, kernel=kernel, threads=5, free_vibration=1.0)
        except ValueError as e:
            if "no double-precision kernel" not in str(e):
                raise
            pytest.skip(str(e))
        alone = [korvab.spectra(r, damping=DAMPING, kernel="scalar", threads=1, free_vibration=1.0) for r in records]
    for k, s in enumerate(together):
        assert same(s, alone[k % len(records)]), k


def test_many_records_under_program(records):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korvab.KorvabWarning)
        together = korvab.spectra(records, periods=PERIODS, precision="program")
        alone = [korvab.spectra(r, periods=PERIODS, precision="program") for r in records]
    assert all(s.precision == "program" and same(s, a) for s, a in zip(together, alone))


@pytest.mark.parametrize("precision", ["double", "program"])
def test_frequencies(elcentro, precision):
    acc, dt = elcentro
    f = np.array([0.1, 0.5, 1.0, 4.0, 10.0])
    by_f = korvab.spectra(acc, dt, frequencies=f, precision=precision)
    by_t = korvab.spectra(acc, dt, periods=1.0 / f, precision=precision)
    assert same(by_f, by_t) and np.array_equal(by_f.periods, by_t.periods)


@pytest.mark.parametrize("call, error, message", [
    (lambda r: korvab.spectra(r, 0.02), TypeError, r"a Record gives its own step: pass no dt or time with it"),
    (lambda r: korvab.spectra(r, time=np.arange(r.npts) * 0.005), TypeError, r"a Record gives its own step"),
    (lambda r: korvab.spectra(r, units="g"), ValueError, r"units='g' for a record in 'cm/s2'"),
    (lambda r: korvab.spectra([r, r], dt=0.01), TypeError, r"records\[0\] .*: a Record gives its own step"),
    (lambda r: korvab.spectra(r.acc, r.dt, periods=[1.0], frequencies=[1.0]), TypeError,
     r"give periods \(s\) or frequencies \(Hz\), not both"),
    (lambda r: korvab.spectra(r.acc, r.dt, frequencies=[1.0, 0.0]), ValueError,
     r"frequencies\[1\] = 0.0 is not greater than zero"),
    (lambda r: korvab.spectra(r.acc, r.dt, frequencies=[]), ValueError, r"frequencies holds no frequency"),
    (lambda r: korvab.spectra(r.acc, r.dt, frequencies=[1e-320], precision="program"), ValueError,
     r"frequencies\[0\] = 1e-320 gives a period that is not a float32"),
])
def test_record_and_frequency_refusals(call, error, message):
    r = korvab.read_record(DATA / "loma_prieta_1989_sf_shafter_360.smc")
    with pytest.raises(error, match=message):
        call(r)


def test_a_record_without_units(tmp_path):
    (tmp_path / "values.txt").write_text("".join(f"{k * 0.01:.2f} {0.1 * (-1) ** k}\n" for k in range(12)))
    r = korvab.read_record(tmp_path / "values.txt")
    with pytest.raises(ValueError, match=r"the record does not say its units: read it with read_record\(path, units=...\)"):
        korvab.spectra(r)


ACC = np.array([0.0, 0.1, -0.2, 0.15, 0.0])


# The refusals of both precisions: the same rule, in the type of the computation.
@pytest.mark.parametrize("change, message", [
    ({"damping": 1.0}, r"damping\[0\] = 1.0 is outside the range 0.0 <= damping ratio < 1.0"),
    ({"damping": [0.05, 1.5]}, r"damping\[1\] = 1.5 is outside the range"),
    ({"damping": -0.01}, r"damping\[0\] = -0.01 is outside the range"),
    ({"acc": [0.1]}, r"acc holds 1 point; a motion needs at least two"),
    ({"acc": [0.1, np.nan, 0.2]}, r"acc\[1\] = nan is not finite"),
    ({"acc": np.zeros(10)}, r"peak ground acceleration \(PGAG\) = 0.0 is not a peak"),
    ({"dt": 0.0}, r"dt = 0.0 is not greater than zero: .* pass time=record.time"),
    ({"dt": -0.01}, r"dt = -0.01 is not greater than zero"),
    ({"dt": None, "time": [0.0, 0.01, 0.01, 0.03, 0.04]}, r"time\[2\] = 0.01 does not exceed time\[1\] = 0.01"),
    ({"periods": [0.5, 0.0]}, r"periods\[1\] = 0.0 is not greater than zero"),
    ({"factor": 0.0}, r"factor = 0.0 is not greater than zero"),
    ({"units": "ft/s2"}, r"units must be 'g', 'cm/s2' or 'm/s2', not 'ft/s2'"),
    ({"threads": 0}, r"threads = 0 is not a number of threads"),
    ({"precision": "single"}, r"precision must be 'double' or 'program', not 'single'"),
])
@pytest.mark.parametrize("precision", ["double", "program"])
def test_the_same_refusals_in_both_precisions(change, message, precision):
    args = {"acc": ACC, "dt": 0.01, "periods": [0.5], "precision": precision}
    args.update(change)
    with pytest.raises(ValueError, match=message):
        korvab.spectra(**args)
    if "damping" in change or "acc" in change:
        del args["periods"]
        args["period"] = 0.5
        with pytest.raises(ValueError, match=message):
            korvab.response_history(**args)


@pytest.mark.parametrize("call, message", [
    (lambda a: korvab.spectra(a, 0.02, periods=[0.01, 0.015, 0.5]),
     r"^periods\[0\] = 0.01 s is shorter than the step: the continuous peak follows the interpolation, not the "
     r"ground \(step 0.02 s; 1 more below it\)$"),
    (lambda a: korvab.spectra(a, 0.02), r"^periods\[0\] = 0.01 s is shorter than the step: .*12 more below it"),
    (lambda a: korvab.response_history(a, 0.02, period=0.015),
     r"^period = 0.015 s is shorter than the step: the continuous peak follows the interpolation"),
    (lambda a: korvab.spectra(a, 0.02, periods=[0.02, 0.5]), None),
    (lambda a: korvab.spectra(a, 0.02, periods=[0.01], precision="program"), None),
    (lambda a: korvab.response_history(a, 0.02, period=0.01, precision="program"), None),
    # The warnings of units are those of both precisions.
    (lambda a: korvab.spectra(a * 981, 0.02, periods=[1.0]), r"^the peak ground acceleration is 312.8 g, above 5 g"),
    (lambda a: korvab.spectra(a, 0.02, periods=[25, 10, 5, 2]), r"^the periods look like frequencies"),
    (lambda a: korvab.spectra(a, 0.02, frequencies=[25, 10, 5, 2]), None),
    (lambda a: korvab.response_history(a, 0.02, period=40.0), r"^periods\[0\] = 40 s is longer than both"),
])
def test_double_warnings(elcentro, call, message):
    acc, _ = elcentro
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        call(acc)
    if message is None:
        assert not seen, [str(w.message) for w in seen]
    else:
        assert len(seen) == 1 and seen[0].category is korvab.KorvabWarning
        assert re.search(message, str(seen[0].message)), str(seen[0].message)
        assert seen[0].filename == __file__
