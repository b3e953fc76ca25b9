"""Processing, Fourier spectra and intensity and duration measures of a record, in double precision.

Each function takes a Record (korvab.read_record's, or process()'s) or an array of accelerations with
its step dt (or its times) and units ("g" by default, "cm/s2", "m/s2"). Results are in g-based units
with g = 9.81 m/s² (981 cm/s²): see the units table in docs/python.md.
"""

import dataclasses as _dataclasses
import numbers as _numbers
import warnings as _warnings

import numpy as _np

from . import _core
from . import KorvabWarning, Record

_TO_G = {"g": 1.0, "cm/s2": 1.0 / 981.0, "m/s2": 100.0 / 981.0}
_TO_CM = {"g": 981.0, "cm/s2": 1.0, "m/s2": 100.0}


def _require_core():
    if not getattr(_core, "has_measures", False):
        raise ImportError("korvab was built without FFTW (Debian package libfftw3-dev): no processing, "
                          "Fourier spectra or measures")


def _real(name, value, low=None, high=None, low_open=False, high_open=True):
    if isinstance(value, bool) or not isinstance(value, (_numbers.Real, _np.floating, _np.integer)):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    v = float(value)
    if not _np.isfinite(v):
        raise ValueError(f"{name} = {value!r} is not finite")
    if low is not None and (v < low or (low_open and v == low)):
        raise ValueError(f"{name} = {value!r} is not {'above' if low_open else 'at least'} {low:g}")
    if high is not None and (v > high or (high_open and v == high)):
        raise ValueError(f"{name} = {value!r} is not {'below' if high_open else 'at most'} {high:g}")
    return v


def _integer(name, value):
    if isinstance(value, bool) or not isinstance(value, (int, _np.integer)):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    return int(value)


def _flag(name, value):
    if not isinstance(value, (bool, _np.bool_)):
        raise TypeError(f"{name} must be True or False, not {type(value).__name__}")
    return bool(value)


def _signal(record, dt, time, units):
    """(acc in float64 of the given units, dt, times or None, units, the Record or None)."""
    if isinstance(record, Record):
        if dt is not None or time is not None:
            raise TypeError("a Record carries its own step and times: give no dt or time with it")
        if record.units not in _TO_G:
            raise ValueError(f"{record.path}: the record's units are not known")
        acc = _np.ascontiguousarray(record.acc, dtype=_np.float64)
        times = None if record.time is None else _np.ascontiguousarray(record.time, dtype=_np.float64)
        step = float(record.dt) if times is None else 0.0
        return acc, step, times, record.units, record
    if isinstance(record, (str, bytes)):
        raise TypeError(f"acc must be a Record or an array of numbers, not {type(record).__name__}")
    if not isinstance(units, str) or units not in _TO_G:
        raise ValueError(f"units must be 'g', 'cm/s2' or 'm/s2', not {units!r}")
    try:
        a = _np.asarray(record)
    except (TypeError, ValueError) as e:
        raise ValueError(f"acc must be a one-dimensional array of numbers ({e})") from None
    if a.dtype.kind not in "fiu":
        raise TypeError(f"acc must hold real numbers (floats or integers), not {a.dtype}")
    if a.ndim != 1:
        raise ValueError(f"acc must be one-dimensional, not of shape {a.shape}")
    acc = _np.ascontiguousarray(a, dtype=_np.float64)
    bad = _np.flatnonzero(~_np.isfinite(acc))
    if bad.size:
        raise ValueError(f"acc[{bad[0]}] = {acc[bad[0]]!r} is not finite")
    if (dt is None) == (time is None):
        raise TypeError("give either dt (a uniform step) or time (the times of the points), not "
                        + ("both" if dt is not None else "neither"))
    if time is None:
        return acc, _real("dt", dt, 0.0, low_open=True, high=None), None, units, None
    times = _np.ascontiguousarray(time, dtype=_np.float64).ravel()
    if times.size != acc.size:
        raise ValueError(f"time holds {times.size} values for the {acc.size} points of acc")
    if not _np.all(_np.isfinite(times)) or not _np.all(times[1:] > times[:-1]):
        raise ValueError("times must be finite and increase")
    return acc, 0.0, times, units, None


def _in_g(acc, units):
    return acc if units == "g" else acc * _TO_G[units]


def _record_of_array(acc, dt, times, units):
    """A Record of values given as an array, every other field empty."""
    known = {"path": "", "kind": "array", "units": units, "npts": int(acc.size), "dt": float(dt), "start": 0.0,
             "acc": acc, "time": times, "processing": ""}
    values = {}
    for f in _dataclasses.fields(Record):
        if f.name in known:
            values[f.name] = known[f.name]
        elif f.default is not _dataclasses.MISSING or f.default_factory is not _dataclasses.MISSING:
            continue
        else:
            values[f.name] = ""
    return Record(**values)


# ---- Processing.

def _baseline(baseline):
    """("", 0), ("mean", 0), ("acceleration", n) or ("displacement", n)."""
    if baseline is None:
        return "", 0
    if isinstance(baseline, str):
        if baseline == "mean":
            return "mean", 0
        raise ValueError(f"baseline must be None, 'mean', ('acceleration', n) or ('displacement', n), "
                         f"not {baseline!r}")
    if not isinstance(baseline, (tuple, list)) or len(baseline) != 2 or baseline[0] not in ("acceleration",
                                                                                             "displacement"):
        raise ValueError(f"baseline must be None, 'mean', ('acceleration', n) or ('displacement', n), "
                         f"not {baseline!r}")
    kind, order = baseline
    order = _integer("the baseline's order", order)
    low = 0 if kind == "acceleration" else 2
    if not low <= order <= 6:
        raise ValueError(f"the {kind} baseline's order must be {low} to 6, not {order}")
    return kind, order


def process(record, dt=None, *, time=None, units="g", highpass=0.1, lowpass=None, order=4, causal=False,
            baseline=None, taper=0.05, pad=True, keep_pad=False):
    """The record processed, in this order: baseline, cosine taper, zero padding, Butterworth filters,
    the padding cut off again (or kept: keep_pad=True). Returns a Record in the units given, its values
    float64, its `processing` the text of what was done (e.g.
    "highpass=0.1,order=4,acausal,taper=0.05,pad=60s").

    baseline: None, "mean", ("acceleration", n) (a least-squares polynomial of order 0-6 in time from
    the first point) or ("displacement", n) (a polynomial of order 2-6 without constant and linear
    terms fitted to the displacement, its second derivative removed from the acceleration).
    taper: the fraction of the points each end's half-cosine ramp takes (0 <= taper < 0.5).
    highpass, lowpass: the corners (Hz) of Butterworth filters of `order` 1-8, or None; both make a
    band-pass. causal=False runs them forward, then backward, each from rest (zero phase, gain 0.5 at
    a corner); causal=True forward only. pad: zero padding of 1.5 order / highpass seconds in all
    (half before, half after; after only for causal), of the low-pass corner when alone.
    A KorvabWarning says when the record is shorter than 1 / highpass. ValueError for bad options,
    with nothing computed; a record of variable step cannot be processed.
    """
    _require_core()
    acc, step, times, units, given = _signal(record, dt, time, units)
    if times is not None:
        raise ValueError("processing needs a uniform step: the record's points are not evenly spaced")
    if acc.size < 10:
        raise ValueError(f"the record has {acc.size} point{'s' if acc.size != 1 else ''}: processing needs at least 10")
    if given is not None and given.processing:
        _warnings.warn(f"the record was processed already ({given.processing}): processed again", KorvabWarning,
                       stacklevel=2)
    hp = 0.0 if highpass is None else _real("highpass", highpass, 0.0, low_open=True, high=None)
    lp = 0.0 if lowpass is None else _real("lowpass", lowpass, 0.0, low_open=True, high=None)
    kind, border = _baseline(baseline)
    out = _core.process(acc, step, hp, lp, _integer("order", order), _flag("causal", causal), kind, border,
                        _real("taper", taper, 0.0, 0.5), _flag("pad", pad), _flag("keep_pad", keep_pad))
    for w in out["warnings"]:
        _warnings.warn(w, KorvabWarning, stacklevel=2)
    processing = out["description"]
    if given is not None and given.processing:
        processing = given.processing + ";" + processing
    source = given if given is not None else _record_of_array(acc, step, None, units)
    values = out["acc"]
    return _dataclasses.replace(source, acc=values, npts=int(values.size), start=float(source.start) + out["start"],
                                processing=processing)


def velocity(record):
    """The ground velocity (cm/s) at each point, integrated from rest exactly for the acceleration
    linear between its points: v(i+1) = v(i) + h (a(i) + a(i+1)) / 2. Not baseline-corrected unless
    the record was processed (record.processing)."""
    return _integrated(record)[0]


def displacement(record):
    """The ground displacement (cm) at each point, integrated from rest exactly for the acceleration
    linear between its points: d(i+1) = d(i) + h v(i) + h² (2 a(i) + a(i+1)) / 6."""
    return _integrated(record)[1]


def _integrated(record):
    _require_core()
    acc, step, times, units, _ = _signal(record, None, None, "g")
    return _core.integrate(acc * _TO_CM[units], step, times)


# ---- Fourier spectra.

@_dataclasses.dataclass(frozen=True, eq=False)
class FourierSpectrum:
    """A Fourier amplitude spectrum: fas = |FFT(a)| dt (g·s) at fft_frequencies (Hz, k / (N dt) for the
    record padded with zeros to N points, the next power of two), and its Konno-Ohmachi smoothing of
    bandwidth b, `smoothed` (g·s), at `frequencies` (Hz); both None without smoothing. `units` names
    each field's unit."""

    fft_frequencies: _np.ndarray
    fas: _np.ndarray
    frequencies: object
    smoothed: object
    smoothing: object
    b: float
    units: dict

    def __repr__(self):
        at = "" if self.frequencies is None else f", smoothed at {self.frequencies.size} frequencies (b={self.b:g})"
        return f"FourierSpectrum({self.fas.size} frequencies to {self.fft_frequencies[-1]:g} Hz{at})"


def _threads(threads):
    if threads is None:
        return 0
    n = _integer("threads", threads)
    if n < 1:
        raise ValueError(f"threads = {threads} is not a number of threads (1 or more)")
    return min(n, 1 << 16)


def fas(record, dt=None, *, units="g", frequencies=None, smoothing="konno-ohmachi", b=40, threads=None):
    """The Fourier amplitude spectrum of the record in g·s, |FFT(a)| dt, at the transform's frequencies
    (the record padded with zeros to the next power of two at least its length), and its Konno and
    Ohmachi (1998) smoothing of bandwidth b (40; some tools use 20) at `frequencies` (Hz; by default
    100 log-spaced from 0.1 to 50 Hz, those above the Nyquist frequency left out), over the full
    spectrum: S(fc) = sum W A / sum W, W = [sin(b log10(f/fc)) / (b log10(f/fc))]^4. smoothing=None
    leaves it out. threads: for the smoothing, by default every processor. Returns a FourierSpectrum.
    The record must have a uniform step."""
    _require_core()
    acc, step, times, units, _ = _signal(record, dt, None, units)
    if times is not None:
        raise ValueError("a Fourier spectrum needs a uniform step: the record's points are not evenly spaced")
    if acc.size < 2:
        raise ValueError(f"acc holds {acc.size} point{'s' if acc.size != 1 else ''}; a spectrum needs at least two")
    if smoothing not in ("konno-ohmachi", None):
        raise ValueError(f"smoothing must be 'konno-ohmachi' or None, not {smoothing!r}")
    smooth = smoothing is not None
    bw = _real("b", b, 0.0, low_open=True, high=None)
    centres = None
    if frequencies is not None:
        centres = _np.ascontiguousarray(frequencies, dtype=_np.float64).ravel()
        nyquist = 0.5 / step
        bad = _np.flatnonzero(~((centres > 0) & (centres <= nyquist)))
        if centres.size == 0:
            raise ValueError("frequencies holds no frequency")
        if bad.size:
            raise ValueError(f"frequencies[{bad[0]}] = {centres[bad[0]]!r} Hz is not above 0 and at most the "
                             f"Nyquist frequency {nyquist:g} Hz")
    out = _core.fas(_in_g(acc, units), step, centres, bw, smooth, _threads(threads))
    names = {"fft_frequencies": "Hz", "fas": "g·s", "frequencies": "Hz", "smoothed": "g·s"}
    return FourierSpectrum(fft_frequencies=out["fft_frequencies"], fas=out["fas"],
                           frequencies=out.get("frequencies"), smoothed=out.get("smoothed"),
                           smoothing=smoothing, b=bw, units=names)


# ---- Intensity and duration.

_UNITS = {"arias": "m/s", "d5_75": "s", "d5_95": "s", "bracketed": "s", "cav": "g·s", "cav_std": "g·s",
          "si": "cm", "asi": "g·s", "tm": "s", "pga_g": "g", "pgv_cm_s": "cm/s", "pgd_cm": "cm",
          "t_pga": "s", "t_pgv": "s", "t_pgd": "s", "husid": "1", "durations": "s"}


@_dataclasses.dataclass(frozen=True, eq=False)
class Measures:
    """The intensity and duration measures of a record, each exact for the acceleration linear between
    its points, with g = 9.81 m/s²; `units` names each one's unit. A value that is undefined (the
    durations and husid of a record of zeros, the mean period without Fourier amplitudes from 0.25 to
    20 Hz) is None, and `notes` says why; notes also say when PGV and PGD are of a record that was not
    processed, and when the bracketed duration's threshold is never reached (0 s)."""

    arias: float
    d5_75: object
    d5_95: object
    bracketed: float
    cav: float
    cav_std: float
    si: float
    asi: float
    tm: object
    pga_g: float
    pgv_cm_s: float
    pgd_cm: float
    t_pga: float
    t_pgv: float
    t_pgd: float
    husid: object
    durations: dict
    threshold: float
    processing: str
    notes: tuple
    units: dict

    def __repr__(self):
        d = "undefined" if self.d5_95 is None else f"{self.d5_95:.3f} s"
        return (f"Measures(arias={self.arias:.4g} m/s, d5_95={d}, cav={self.cav:.4g} g·s, "
                f"pga_g={self.pga_g:.4g} g, {len(self.notes)} note{'s' if len(self.notes) != 1 else ''})")


def measures(record, dt=None, *, time=None, units="g", threshold=0.05, durations=(), threads=None):
    """The intensity and duration measures of the record as given (process() it first for corrected
    PGV and PGD): arias (m/s), d5_75 and d5_95 (s), bracketed (s, of |a| above `threshold` g), cav and
    cav_std (g·s), si (cm), asi (g·s), tm (s), pga_g (g), pgv_cm_s (cm/s), pgd_cm (cm) and their times
    t_pga, t_pgv, t_pgd (s), husid (the Husid curve at each point). durations: pairs of fractions
    (from, to) of the Arias intensity, whose significant durations (s) come in `durations`, keyed by
    the pair. threads: for the spectrum intensities' oscillators, by default every processor.
    Returns a Measures."""
    _require_core()
    acc, step, times, units, given = _signal(record, dt, time, units)
    if acc.size < 2:
        raise ValueError(f"acc holds {acc.size} point{'s' if acc.size != 1 else ''}; the measures need at least two")
    thr = _real("threshold", threshold, 0.0, low_open=True, high=None)
    pairs = []
    for pair in durations:
        if not isinstance(pair, (tuple, list)) or len(pair) != 2:
            raise ValueError(f"durations must hold pairs of fractions (from, to), not {pair!r}")
        lo = _real("a duration's first fraction", pair[0], 0.0, 1.0, low_open=True, high_open=False)
        hi = _real("a duration's second fraction", pair[1], 0.0, 1.0, low_open=True, high_open=False)
        if not lo < hi:
            raise ValueError(f"the duration {pair!r}: the first fraction must be below the second")
        pairs.append((lo, hi))
    processing = given.processing if given is not None else ""
    out = _core.measures(_in_g(acc, units), step, times, thr, bool(processing), pairs, _threads(threads))
    return Measures(arias=out["arias"], d5_75=out["d5_75"], d5_95=out["d5_95"], bracketed=out["bracketed"],
                    cav=out["cav"], cav_std=out["cav_std"], si=out["si"], asi=out["asi"], tm=out["tm"],
                    pga_g=out["pga_g"], pgv_cm_s=out["pgv_cm_s"], pgd_cm=out["pgd_cm"], t_pga=out["t_pga"],
                    t_pgv=out["t_pgv"], t_pgd=out["t_pgd"], husid=out["husid"],
                    durations=dict(zip(pairs, out["durations"])), threshold=thr, processing=processing,
                    notes=tuple(out["notes"]), units=dict(_UNITS))
