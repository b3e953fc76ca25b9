"""Processing, Fourier spectra and the intensity and duration measures: closed forms, bad input, and
the measures of El Centro and the Loma Prieta pair against an independent numpy computation of the
same definitions."""

import math
import warnings

import numpy as np
import pytest

import korvab
from conftest import SOURCE

if not korvab._core.has_measures:
    pytest.skip("needs the Debian package libfftw3-dev at build time (tools/install-deps installs it)",
                allow_module_level=True)

# El Centro from the examples; the Loma Prieta pair from the shared data beside the source tree.
ELCENTRO = SOURCE / "examples" / "elcentro" / "elcentro.dat"
DATA = SOURCE.parent / "shared" / "data"
G = 9.81


def sine(A, f, dt, n):
    return A * np.sin(2 * np.pi * f * np.arange(n) * dt)


# ---- Closed forms.

@pytest.mark.parametrize("A,f,dt,steps_per_half,cycles", [(0.3, 2.0, 0.0125, 20, 7), (0.05, 0.5, 0.02, 50, 3),
                                                          (1.2, 10.0, 0.005, 10, 40)])
def test_sine_over_whole_cycles(A, f, dt, steps_per_half, cycles):
    n = 2 * steps_per_half * cycles + 1
    m = korvab.measures(sine(A, f, dt, n), dt)
    T, w = (n - 1) * dt, 2 * np.pi * f
    assert m.arias == pytest.approx(np.pi * A * A * T * (2 + np.cos(w * dt)) * G / 12, rel=1e-12)
    assert m.cav == pytest.approx(2 * A * T / np.pi * (w * dt / 2) / np.tan(w * dt / 2), rel=1e-12)
    assert abs(m.d5_95 - 0.9 * T) <= 0.5 / f
    assert m.units["arias"] == "m/s" and m.units["cav"] == "g·s" and m.units["si"] == "cm"


@pytest.mark.parametrize("N,bin,dt,A", [(4096, 123, 0.01, 0.37), (1024, 1, 0.005, 2.0), (8192, 4000, 0.02, 0.01)])
def test_fas_of_a_sine_on_a_bin(N, bin, dt, A):
    s = korvab.fas(sine(A, bin / (N * dt), dt, N), dt)
    height = A * N * dt / 2
    assert s.fas[bin] == pytest.approx(height, rel=1e-12)
    others = np.delete(s.fas, bin)
    assert others.max() < 1e-12 * height
    assert s.units["fas"] == "g·s" and s.fft_frequencies.size == N // 2 + 1


def test_record_of_zeros_says_what_is_undefined():
    m = korvab.measures(np.zeros(500), 0.01)
    assert m.d5_75 is None and m.d5_95 is None and m.tm is None and m.husid is None
    assert m.bracketed == 0.0 and m.arias == 0.0 and m.cav == 0.0
    notes = " ".join(m.notes)
    for said in ("significant durations are undefined", "mean period is undefined", "bracketed duration is 0 s",
                 "without baseline correction"):
        assert said in notes


def test_constant_and_single_pulse():
    m = korvab.measures(np.full(401, 0.2), 0.01)
    assert m.d5_95 == pytest.approx(0.9 * 4.0, abs=1e-12)
    assert m.bracketed == pytest.approx(4.0, abs=1e-12)
    assert m.cav == pytest.approx(0.8, abs=1e-12) and m.cav_std == pytest.approx(0.8, abs=1e-12)
    # A constant's displacement is a t^2 / 2, exactly.
    assert m.pgd_cm == pytest.approx(0.2 * 981 * 16 / 2, rel=1e-14)
    pulse = np.zeros(21)
    pulse[10] = 1.0
    m = korvab.measures(pulse, 0.02, threshold=0.5)
    assert m.bracketed == pytest.approx(0.02, abs=1e-15)
    assert m.arias == pytest.approx(np.pi * G / 2 * 2 * 0.02 / 3, rel=1e-14)


def test_pgv_and_pgd_of_an_unprocessed_record_carry_a_note(elcentro):
    note = "PGV and PGD are integrated from the record as given, without baseline correction"
    assert note in korvab.measures(elcentro).notes
    assert note not in korvab.measures(korvab.process(elcentro)).notes


# ---- Bad input: refused, nothing computed.

@pytest.mark.parametrize("kwargs,says", [
    ({"highpass": 25.0}, "Nyquist"),
    ({"highpass": 0.1, "lowpass": 30.0}, "Nyquist"),
    ({"highpass": 1.0, "lowpass": 1.0}, "not above the high-pass"),
    ({"highpass": 2.0, "lowpass": 1.0}, "not above the high-pass"),
    ({"order": 0}, "order must be 1 to 8"),
    ({"order": 9}, "order must be 1 to 8"),
    ({"taper": 0.5}, "taper"),
    ({"taper": -0.1}, "taper"),
    ({"baseline": ("acceleration", 7)}, "0 to 6"),
    ({"baseline": ("displacement", 1)}, "2 to 6"),
    ({"baseline": "linear"}, "baseline must be"),
])
def test_process_refuses_bad_options(elcentro, kwargs, says):
    with pytest.raises(ValueError, match=says):
        korvab.process(elcentro, **kwargs)


def test_other_refusals():
    with pytest.raises(ValueError, match="at least 10"):
        korvab.process(np.ones(9), 0.01)
    with pytest.raises(ValueError, match="uniform step"):
        korvab.process(np.ones(20), time=np.cumsum(np.linspace(0.01, 0.02, 20)))
    with pytest.raises(ValueError, match="Nyquist"):
        korvab.fas(np.ones(100), 0.01, frequencies=[1.0, 60.0])
    with pytest.raises(ValueError, match="below the second"):
        korvab.measures(np.ones(100), 0.01, durations=[(0.5, 0.2)])
    with pytest.raises(TypeError, match="dt"):
        korvab.measures(np.ones(100))
    with pytest.raises(ValueError, match="not finite"):
        korvab.fas(np.array([0.0, np.nan, 1.0]), 0.01)


def test_short_record_warns_and_is_processed():
    with pytest.warns(korvab.KorvabWarning, match="less than 1 / fc"):
        r = korvab.process(sine(0.1, 2.0, 0.01, 500), 0.01, highpass=0.1)
    assert r.npts == 500 and r.processing == "highpass=0.1,order=4,acausal,taper=0.05,pad=60s"


# ---- Processing against scipy's filters and window.

def test_band_pass_is_scipys_sections_forward_and_backward(elcentro):
    signal = pytest.importorskip("scipy.signal", reason="needs the Debian package python3-scipy")
    a = elcentro.acc.astype(np.float64)
    for causal, keep in ((False, False), (True, False), (False, True)):
        out = korvab.process(elcentro, highpass=0.2, lowpass=20.0, order=4, causal=causal, keep_pad=keep,
                             baseline="mean")
        x = (a - a.mean()) * signal.windows.tukey(a.size, alpha=0.1)
        pad = round(1.5 * 4 / 0.2 / 0.02)
        before = 0 if causal else pad // 2
        x = np.concatenate((np.zeros(before), x, np.zeros(pad - before)))
        sos = np.vstack((signal.butter(4, 0.2, "highpass", fs=50.0, output="sos"),
                         signal.butter(4, 20.0, "lowpass", fs=50.0, output="sos")))
        y = signal.sosfilt(sos, x)
        if not causal:
            y = signal.sosfilt(sos, y[::-1])[::-1]
        if not keep:
            y = y[before:before + a.size]
        assert out.npts == y.size and out.units == "g"
        assert np.abs(out.acc - y).max() <= 1e-10 * np.abs(y).max()
        assert out.start == pytest.approx(-before * 0.02 if keep else 0.0)
        assert out.processing.endswith("pad=30s" + (",keep-pad" if keep else ""))


def test_velocity_and_displacement_are_exact_for_a_linear_acceleration(elcentro):
    a = elcentro.acc.astype(np.float64) * 981.0
    h = elcentro.dt
    v = np.concatenate(([0.0], np.cumsum(h * (a[:-1] + a[1:]) / 2)))
    d = np.zeros_like(v)
    for i in range(a.size - 1):
        d[i + 1] = d[i] + h * v[i] + h * h * (2 * a[i] + a[i + 1]) / 6
    assert np.abs(elcentro.velocity() - v).max() <= 1e-12 * np.abs(v).max()
    assert np.abs(elcentro.displacement() - d).max() <= 1e-12 * np.abs(d).max()


# ---- The measures of real records against an independent computation.

@pytest.fixture(scope="module")
def elcentro():
    return korvab.read_record(ELCENTRO, dt=0.02, units="g")


RECORDS = ["elcentro", "loma_prieta_1989_sf_shafter_270.smc", "loma_prieta_1989_sf_shafter_360.smc"]


def read(name):
    if name == "elcentro":
        return korvab.read_record(ELCENTRO, dt=0.02, units="g")
    if not (DATA / name).is_file():
        pytest.skip(f"the record {name} of the shared data ({DATA}) is not there")
    return korvab.read_record(DATA / name)


def abs_integrals(a0, a1, h):
    """The integral of |a| over each interval, a linear, split where it changes sign."""
    crossing = a0 * a1 < 0
    same = h * (np.abs(a0) + np.abs(a1)) / 2
    with np.errstate(invalid="ignore", divide="ignore"):
        split = h * (a0 * a0 + a1 * a1) / (2 * (np.abs(a0) + np.abs(a1)))
    return np.where(crossing, split, same)


def reference(a, dt):
    """The measures of accelerations a (g) at step dt, from their definitions."""
    n = a.size
    t = np.arange(n) * dt
    a0, a1 = a[:-1], a[1:]
    squares = dt * (a0 * a0 + a0 * a1 + a1 * a1) / 3
    cumulative = np.concatenate(([0.0], np.cumsum(squares)))
    out = {"arias": np.pi * G / 2 * cumulative[-1], "cav": abs_integrals(a0, a1, dt).sum()}

    def husid_time(fraction):
        target = fraction * cumulative[-1]
        k = int(np.searchsorted(cumulative, target))  # the first point at or above the target
        i = k - 1
        s = (a[i + 1] - a[i]) / dt
        # c(tau) = a0^2 tau + a0 s tau^2 + s^2 tau^3 / 3, increasing: bisection to the last bit.
        lo, hi, want = 0.0, dt, target - cumulative[i]
        for _ in range(200):
            mid = (lo + hi) / 2
            if mid in (lo, hi):
                break
            c = mid * (a[i] ** 2 + mid * (a[i] * s + mid * s * s / 3))
            lo, hi = (mid, hi) if c < want else (lo, mid)
        return t[i] + (lo + hi) / 2

    out["d5_75"] = husid_time(0.75) - husid_time(0.05)
    out["d5_95"] = husid_time(0.95) - husid_time(0.05)
    above = np.flatnonzero(np.abs(a) >= 0.05)
    first, last = above[0], above[-1]
    b = np.abs(a)
    start = t[first - 1] + dt * (0.05 - b[first - 1]) / (b[first] - b[first - 1]) if first > 0 else t[first]
    end = t[last] + dt * (b[last] - 0.05) / (b[last] - b[last + 1]) if last + 1 < n else t[last]
    out["bracketed"] = end - start
    # The standardised CAV: the record's points with the whole seconds added, the |a| integrals of each
    # second summed where its peak reaches 0.025 g.
    edges = np.arange(1.0, t[-1], 1.0)
    tt = np.union1d(t, edges)
    aa = np.interp(tt, t, a)
    pieces = abs_integrals(aa[:-1], aa[1:], np.diff(tt))
    window = np.floor((tt[:-1] + tt[1:]) / 2).astype(int)
    total = 0.0
    for w in range(window.max() + 1):
        inside = window == w
        ends = np.concatenate((aa[:-1][inside], aa[1:][inside]))
        if np.abs(ends).max() >= 0.025:
            total += pieces[inside].sum()
    out["cav_std"] = total
    N = 1 << (n - 1).bit_length()
    C = np.abs(np.fft.rfft(a, N)) * dt
    f = np.arange(C.size) / (N * dt)
    band = (f >= 0.25) & (f <= 20.0)
    out["tm"] = (C[band] ** 2 / f[band]).sum() / (C[band] ** 2).sum()
    cm = a * 981.0
    v = np.concatenate(([0.0], np.cumsum(dt * (cm[:-1] + cm[1:]) / 2)))
    d = np.zeros(n)
    for i in range(n - 1):
        d[i + 1] = d[i] + dt * v[i] + dt * dt * (2 * cm[i] + cm[i + 1]) / 6
    out["pga_g"], out["pgv_cm_s"], out["pgd_cm"] = np.abs(a).max(), np.abs(v).max(), np.abs(d).max()
    out["husid"] = cumulative / cumulative[-1]
    return out


@pytest.mark.parametrize("name", RECORDS)
@pytest.mark.parametrize("processed", [False, True])
def test_measures_of_real_records(name, processed):
    record = read(name)
    if processed:
        record = korvab.process(record, highpass=0.1, lowpass=20.0, baseline="mean")
    m = korvab.measures(record, durations=[(0.05, 0.75), (0.2, 0.8)])
    g = np.asarray(record.acc, dtype=np.float64) * {"g": 1.0, "cm/s2": 1 / 981.0}[record.units]
    ref = reference(g, record.dt)
    for key in ("arias", "cav", "cav_std", "d5_75", "d5_95", "bracketed", "tm", "pga_g", "pgv_cm_s", "pgd_cm"):
        assert getattr(m, key) == pytest.approx(ref[key], rel=1e-9, abs=0), key
    assert np.abs(m.husid - ref["husid"]).max() <= 1e-9
    assert m.durations[(0.05, 0.75)] == m.d5_75
    assert m.durations[(0.2, 0.8)] < m.d5_95
    assert m.processing == record.processing


@pytest.mark.parametrize("name", RECORDS[:2])
def test_spectrum_intensities_are_the_double_spectra_integrated(name):
    record = read(name)
    m = korvab.measures(record)
    periods = np.arange(10, 251) / 100.0
    # The same values in double as the measures take them, in the record's units.
    s = korvab.spectra(record.acc.astype(np.float64), record.dt, periods=periods, damping=0.05, precision="double",
                       units=record.units)
    psv = s.prv[0]
    assert m.si == pytest.approx(np.sum(np.diff(periods) * (psv[1:] + psv[:-1]) / 2), rel=1e-9)
    psa = s.paa[0][:41]
    assert m.asi == pytest.approx(np.sum(np.diff(periods[:41]) * (psa[1:] + psa[:-1]) / 2), rel=1e-9)


def test_fas_against_numpy(elcentro):
    a = elcentro.acc.astype(np.float64)
    s = korvab.fas(elcentro)
    N = 2048
    C = np.abs(np.fft.rfft(a, N)) * 0.02
    assert np.abs(s.fas - C).max() <= 1e-12 * C.max()
    f = np.arange(C.size) / (N * 0.02)
    assert np.allclose(s.fft_frequencies, f, rtol=1e-15, atol=0)
    # The smoothing over the full spectrum, from its formula.
    centres = 0.1 * 500.0 ** (np.arange(100) / 99)
    centres = centres[centres <= 25.0]
    assert np.allclose(s.frequencies, centres, rtol=1e-15, atol=0)
    x = 40 * np.log10(f[1:, None] / centres[None, :])
    with np.errstate(invalid="ignore", divide="ignore"):
        W = np.where(x == 0, 1.0, (np.sin(x) / x) ** 4)
    ref = (W * C[1:, None]).sum(0) / W.sum(0)
    assert np.abs(s.smoothed - ref).max() <= 1e-10 * ref.max()
    # b and the frequencies as asked; no smoothing.
    s20 = korvab.fas(a, 0.02, frequencies=[0.5, 1.0, 2.0], b=20)
    assert s20.smoothed.shape == (3,) and not np.allclose(s20.smoothed, np.interp([0.5, 1, 2], centres, s.smoothed))
    assert korvab.fas(elcentro, smoothing=None).smoothed is None


def test_units_of_arrays(elcentro):
    g = elcentro.acc.astype(np.float64)
    for units, scale in (("cm/s2", 981.0), ("m/s2", 9.81)):
        m = korvab.measures(g * scale, 0.02, units=units)
        ref = korvab.measures(g, 0.02)
        assert m.arias == pytest.approx(ref.arias, rel=1e-12)
        assert m.pgv_cm_s == pytest.approx(ref.pgv_cm_s, rel=1e-12)
        s = korvab.fas(g * scale, 0.02, units=units)
        assert np.allclose(s.fas, korvab.fas(g, 0.02).fas, rtol=1e-12, atol=1e-15)


def test_processed_record_keeps_its_fields(elcentro):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        p = korvab.process(elcentro, highpass=0.05)
    assert (p.path, p.units, p.dt, p.npts) == (elcentro.path, elcentro.units, elcentro.dt, elcentro.npts)
    assert p.acc.dtype == np.float64 and elcentro.processing == ""
    with pytest.warns(korvab.KorvabWarning, match="processed already"):
        again = korvab.process(p, highpass=None, lowpass=10.0)
    assert again.processing == p.processing + ";lowpass=10,order=4,acausal,taper=0.05,pad=0.6s"
    arr = korvab.process(elcentro.acc, 0.02, baseline=("displacement", 3), highpass=None)
    assert arr.processing == "baseline=displacement:3,taper=0.05" and arr.kind == "array"
    assert math.isclose(arr.dt, 0.02)


def test_docs_example(monkeypatch):
    """The example of docs/python.md's measures section prints what its comments say."""
    import contextlib
    import io
    import re
    page = (SOURCE / "docs" / "python.md").read_text()
    code = next(b for b in re.findall(r"```python\n(.*?)```", page, re.S) if "korvab.measures(" in b)
    expected = [line.split("#", 1)[1].strip() for line in code.splitlines() if line.startswith("print(")]
    monkeypatch.chdir(SOURCE)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(code, "docs/python.md", "exec"), {})
    assert out.getvalue().splitlines() == expected


def test_variable_step_record():
    """Times of their own: the intensities integrate over them; the mean period and processing need a
    uniform step, which is said."""
    t = np.cumsum(np.concatenate(([0.0], np.where(np.arange(999) % 2, 0.01, 0.02))))
    a = 0.2 * np.sin(2 * np.pi * 1.5 * t)
    m = korvab.measures(a, time=t)
    h = np.diff(t)
    assert m.arias == pytest.approx(np.pi * G / 2 * np.sum(h * (a[:-1] ** 2 + a[:-1] * a[1:] + a[1:] ** 2) / 3),
                                    rel=1e-12)
    assert m.tm is None and any("uniform step" in n for n in m.notes)
    assert m.si > 0
    with pytest.raises(ValueError, match="uniform step"):
        korvab.process(a, time=t)


def test_spectrum_intensities_against_a_fine_recurrence(elcentro):
    """SI and ASI from an independent recurrence: the textbook exact step of the 5 % oscillator for an
    acceleration linear over the step, on El Centro cut into tenths of its steps (the same linear
    record), the peaks at those points: below the true peaks by at most 1 - cos(pi / 50) at 0.1 s."""
    sub = 10
    a = elcentro.acc.astype(np.float64) * 981.0
    fine = np.interp(np.arange((a.size - 1) * sub + 1) / sub, np.arange(a.size), a)
    dt = elcentro.dt / sub
    periods = np.arange(10, 251) / 100.0
    w, z = 2 * np.pi / periods, 0.05
    s1 = np.sqrt(1 - z * z)
    wd = w * s1
    e = np.exp(-z * w * dt)
    s, c = np.sin(wd * dt), np.cos(wd * dt)
    a11, a12 = e * (z / s1 * s + c), e * s / wd
    a21, a22 = -w / s1 * e * s, e * (c - z / s1 * s)
    t1, t2 = (2 * z * z - 1) / (w * w * dt), 2 * z / (w ** 3 * dt)
    b11 = e * ((t1 + z / w) * s / wd + (t2 + 1 / w ** 2) * c) - t2
    b12 = -e * (t1 * s / wd + t2 * c) - 1 / w ** 2 + t2
    b21 = -(a11 - 1) / (w * w * dt) - a12
    b22 = -b21 - a12
    x, v, peak = np.zeros(w.size), np.zeros(w.size), np.zeros(w.size)
    for a0, a1 in zip(fine[:-1], fine[1:]):
        x, v = a11 * x + a12 * v + b11 * a0 + b12 * a1, a21 * x + a22 * v + b21 * a0 + b22 * a1
        np.maximum(peak, np.abs(x), out=peak)
    psv, psa = w * peak, (w * w * peak / 981.0)[:41]
    si = np.sum(np.diff(periods) * (psv[1:] + psv[:-1]) / 2)
    asi = np.sum(np.diff(periods[:41]) * (psa[1:] + psa[:-1]) / 2)
    m = korvab.measures(elcentro)
    bound = 1 - np.cos(np.pi / 50)
    assert si * (1 - 1e-12) <= m.si <= si * (1 + bound)
    assert asi * (1 - 1e-12) <= m.asi <= asi * (1 + bound)
