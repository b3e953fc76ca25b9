"""Elastic response spectra of strong-motion accelerograms.

By default in double precision: each oscillator exact for the record as linear between its points,
with the true peaks between them. With precision="program", as the korvab program computes them: for
float32 accelerations in g, every value is the float32 the program computes for the same motion in a
deck, bit for bit. See docs/python.md for the fields, their units and the exceptions.
"""

# The modules the package uses go under private names: dir(korvab) lists the package's own names alone.
import numbers as _numbers
import os as _os
import shutil as _shutil
import subprocess as _subprocess
import sys as _sys
import warnings as _warnings
from dataclasses import dataclass as _dataclass

import numpy as _np

from . import _core
from . import _tables

__all__ = [
    "ComponentPairs",
    "History",
    "KorvabWarning",
    "RunError",
    "SpectralFile",
    "Spectra",
    "Record",
    "RotD",
    "pair_components",
    "read_record",
    "read_records",
    "read_spectral_file",
    "response_history",
    "program",
    "rotd",
    "run",
    "spectra",
    "standard_periods",
]
__version__ = "1.0.0"

_HERE = _os.path.dirname(_os.path.abspath(__file__))
_FREQ_DAT = _os.path.join(_HERE, "share", "korvab", "FREQ.DAT")
_PROGRAM = _os.path.join(_HERE, "bin", "korvab")
# Each unit of acc: whether the values are in cm/s**2 already (the program's scaled accelerations), and
# the factor to cm/s**2 the call's factor is multiplied by.
_UNITS = {"g": (False, 1), "cm/s2": (True, 1), "m/s2": (True, 100)}


@_dataclass(frozen=True, eq=False)
class Spectra:
    """The spectra of one motion: arrays of shape (damping, period) unless said otherwise.

    rd (cm), rv (cm/s), prv (cm/s), aa (g), paa (g), ratio (aa / pga_g); t_rd, t_rv, t_aa (s): the
    times of the maxima. periods (s) and frequency (Hz) are of shape (period,), damping (damping,).
    The ground-motion peaks are scalars: pgd (cm), pgv (cm/s), pga (cm/s**2), pga_g (g) and their
    times t_pgd, t_pgv, t_pga (s). period_limit (s) is twice the time step: spectral values at
    shorter periods are not reliable. precision is "double" (float64 arrays and scalars: the
    oscillator solved exactly for the record as linear between its points, with the true peaks
    between them) or "program" (the program's float32 values, bit for bit). record is the Record the
    spectra are of, or None for arrays.
    """

    periods: _np.ndarray
    frequency: _np.ndarray
    damping: _np.ndarray
    rd: _np.ndarray
    rv: _np.ndarray
    prv: _np.ndarray
    aa: _np.ndarray
    paa: _np.ndarray
    ratio: _np.ndarray
    t_rd: _np.ndarray
    t_rv: _np.ndarray
    t_aa: _np.ndarray
    pgd: _np.float32
    t_pgd: _np.float32
    pgv: _np.float32
    t_pgv: _np.float32
    pga: _np.float32
    t_pga: _np.float32
    pga_g: _np.float32
    period_limit: _np.float32
    _threads_used: int = 1
    precision: str = "program"
    record: object = None

    def __repr__(self):
        return (f"Spectra({self.damping.size} damping ratios x {self.periods.size} periods, "
                f"pga_g={float(self.pga_g):.5f} g at {float(self.t_pga):.5f} s)")

    def to_frame(self):
        """The tidy table of korvab-spectra as a pandas DataFrame: one row per damping ratio and period."""
        return _tables.spectra_frame(self)

    def _repr_html_(self):
        return _tables.spectra_html(self)

    def plot(self, kind="psa", ax=None):
        """A matplotlib figure of the spectra: kind "psa", "sa", "sd" or "tripartite"; on ax if given."""
        return _tables.plot_spectra(self, kind, ax)


@_dataclass(frozen=True, eq=False)
class History:
    """The response of one oscillator through the motion, arrays of one length.

    time (s), rd (cm), rv (cm/s), aa (the absolute acceleration, g): the oscillator at rest at the
    first point, then at every point. precision "double": float64, at every point of the record and of
    its free vibration, and peak_rd, peak_rv, peak_aa the true peaks of |rd|, |rv|, |aa| between the
    points, at the times t_peak_rd, t_peak_rv, t_peak_aa (spectra()'s values). precision "program":
    float32, at every point, or at every substep where the program's computation cuts the intervals
    (`substeps`: a variable step, or a period shorter than ten steps); the peaks are the largest of
    the values, at the last time each is reached (spectra()'s values, bit for bit).
    """

    period: _np.floating
    damping: _np.floating
    time: _np.ndarray
    rd: _np.ndarray
    rv: _np.ndarray
    aa: _np.ndarray
    substeps: bool
    precision: str = "program"
    peak_rd: _np.floating = None
    t_peak_rd: _np.floating = None
    peak_rv: _np.floating = None
    t_peak_rv: _np.floating = None
    peak_aa: _np.floating = None
    t_peak_aa: _np.floating = None

    def __repr__(self):
        return (f"History(period={float(self.period):g} s, damping={float(self.damping):g}, {self.time.size} values, "
                f"peak_rd={float(self.peak_rd):.5g} cm at {float(self.t_peak_rd):.5g} s)")


@_dataclass(frozen=True, eq=False)
class SpectralFile:
    """A spectral data file of the program: its run title, the motion's name, the damping ratio and
    one float32 array per column: periods (s), rd (cm), rv and prv (cm/s), aa and paa (g), ratio."""

    path: str
    title: str
    name: str
    damping: _np.float32
    periods: _np.ndarray
    rd: _np.ndarray
    rv: _np.ndarray
    prv: _np.ndarray
    aa: _np.ndarray
    paa: _np.ndarray
    ratio: _np.ndarray

    def __repr__(self):
        return f"SpectralFile({self.path!r}, damping={float(self.damping):g}, {self.periods.size} periods)"


class KorvabWarning(UserWarning):
    """A call whose values look like a mistake of units: a peak ground acceleration above 5 g or below
    1e-5 g, or periods that look like frequencies. The computation goes on as asked."""


class RunError(RuntimeError):
    """The program ended with a status other than 0: 2 after an input error or a refusal, 1 after a
    fatal failure. `stderr` holds its message, `stdout` its console stream."""

    def __init__(self, returncode, args, stdout, stderr):
        self.returncode = returncode
        self.cmd = args
        self.stdout = stdout
        self.stderr = stderr
        message = stderr.strip().splitlines()
        super().__init__(f"korvab ended with status {returncode}" + (f": {message[-1]}" if message else ""))


# ---- Arguments: what the computation takes, refused with a message that says why. Each helper takes
# the values in the type of the computation: float32 under precision="program", float64 under "double".

_PRECISIONS = {"program": _np.float32, "double": _np.float64}


def _precision(precision):
    if not isinstance(precision, str) or precision not in _PRECISIONS:
        raise ValueError(f"precision must be 'double' or 'program', not {precision!r}")
    return _PRECISIONS[precision]


def _array(name, values, scalar=False, dtype=_np.float32):
    """The values as a one-dimensional array of numbers and as their nearest values of dtype."""
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{name} must be an array of numbers, not {type(values).__name__}")
    try:
        a = _np.asarray(values)
    except (TypeError, ValueError) as e:
        raise ValueError(f"{name} must be a one-dimensional array of numbers ({e})") from None
    if a.dtype.kind not in "fiu":
        raise TypeError(f"{name} must hold real numbers (floats or integers), not {a.dtype}")
    if scalar and a.ndim == 0:
        a = a.reshape(1)
    if a.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {a.shape}")
    with _np.errstate(over="ignore"):
        rounded = _np.ascontiguousarray(a, dtype=dtype)
    bad = _np.flatnonzero(~_np.isfinite(rounded))
    if bad.size:
        k = bad[0]
        why = f" once rounded to {_np.dtype(dtype).name}" if _np.isfinite(a[k]) else ""
        raise ValueError(f"{name}[{k}] = {a[k]!r} is not finite{why}")
    return a, rounded


def _scalar(name, value, dtype=_np.float32):
    """A real number as its nearest value of dtype."""
    if isinstance(value, bool) or not isinstance(value, (_numbers.Real, _np.floating, _np.integer)):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    with _np.errstate(over="ignore"):
        rounded = dtype(value)
    if not _np.isfinite(rounded):
        why = f" once rounded to {_np.dtype(dtype).name}" if _np.isfinite(float(value)) else ""
        raise ValueError(f"{name} = {value!r} is not finite{why}")
    return rounded


def _positive(name, value, dtype=_np.float32):
    rounded = _scalar(name, value, dtype)
    if not rounded > 0:
        why = f" once rounded to {_np.dtype(dtype).name}" if value > 0 else ""
        raise ValueError(f"{name} = {value!r} is not greater than zero{why}")
    return rounded


def _damping(name, values, dtype=_np.float32):
    original, rounded = _array(name, values, scalar=True, dtype=dtype)
    if rounded.size == 0:
        raise ValueError(f"{name} holds no damping ratio")
    bad = _np.flatnonzero(~((rounded >= 0) & (rounded < 1)))
    if bad.size:
        k = bad[0]
        why = f" once rounded to {_np.dtype(dtype).name}" if 0 <= original[k] < 1 else ""
        raise ValueError(f"{name}[{k}] = {original[k]!r} is outside the range 0.0 <= damping ratio < 1.0{why}")
    return rounded


def _record_motion(record, dt, time, units):
    """The values, step or times and units a Record gives, for a call that takes a Record in place of
    its arrays: dt and time come from it alone, units too unless the same are named."""
    if dt is not None or time is not None:
        raise TypeError(f"a Record gives its own {'step' if record.dt > 0 else 'times'}: pass no dt or time with it")
    if record.units not in _UNITS:
        raise ValueError(f"{record.path}: the record does not say its units: read it with "
                         "read_record(path, units=...)")
    if units is not None and units != record.units:
        raise ValueError(f"units={units!r} for a record in {record.units!r}: a Record gives its own units")
    if record.dt > 0:
        return record.acc, record.dt, None, record.units
    return record.acc, None, record.time, record.units


def _deck_factor(units):
    """The factor korvab-deck writes on a deck's name card for a record in these units (F10.0, the
    fewest digits of 1/981 or 100/981 in ten columns), as the program reads it: float32."""
    value = {"cm/s2": 1.0 / 981.0, "m/s2": 100.0 / 981.0}[units]
    for decimals in range(10, -1, -1):
        text = "%.*f" % (decimals, value)
        if text.startswith("0."):
            text = text[1:]
        if len(text) > 10:
            continue
        return _np.float32(float(text))
    raise AssertionError(units)


def _program_route(units, factor, precision):
    """Under "program", a Record in cm/s2 or m/s2 is computed as the deck korvab-deck makes of it:
    its values in g times the name card's factor, so that the bits are korvab's on that deck."""
    if precision == "program" and units in ("cm/s2", "m/s2") and not isinstance(factor, bool) and factor == 1.0:
        return "g", _deck_factor(units)
    return units, factor


def _motion(acc, dt, time, factor, units, dtype=_np.float32):
    """acc, time (or None), dt and factor in dtype, and whether acc is in cm/s**2 already."""
    if (dt is None) == (time is None):
        raise TypeError("give either dt (a uniform step) or time (the times of the points), not "
                        + ("both" if dt is not None else "neither"))
    if not isinstance(units, str) or units not in _UNITS:
        raise ValueError(f"units must be 'g', 'cm/s2' or 'm/s2', not {units!r}")
    _, acc_ = _array("acc", acc, dtype=dtype)
    if acc_.size < 2:
        raise ValueError(f"acc holds {acc_.size} point{'s' if acc_.size != 1 else ''}; a motion needs at least two")
    time_ = None
    dt_ = dtype(0)
    if time is None:
        if isinstance(dt, (_numbers.Real, _np.floating, _np.integer)) and not isinstance(dt, bool) and dt == 0:
            # What read_record gives a record whose points are not evenly spaced.
            raise ValueError(f"dt = {dt!r} is not greater than zero: for a record of variable step (read_record "
                             "gives dt 0.0 and the times), pass time=record.time instead of dt")
        dt_ = _positive("dt", dt, dtype)
    else:
        original, time_ = _array("time", time, dtype=dtype)
        if time_.size != acc_.size:
            raise ValueError(f"time holds {time_.size} values for the {acc_.size} points of acc")
        bad = _np.flatnonzero(~(time_[1:] > time_[:-1]))
        if bad.size:
            k = bad[0] + 1
            why = f" once rounded to {_np.dtype(dtype).name}" if original[k] > original[k - 1] else ""
            raise ValueError(f"time[{k}] = {original[k]!r} does not exceed time[{k - 1}] = {original[k - 1]!r}"
                             f"{why}; times must increase")
    scaled, to_cm = _UNITS[units]
    factor_ = _positive("factor", factor, dtype)
    if to_cm != 1:
        with _np.errstate(over="ignore"):
            factor_ = factor_ * dtype(to_cm)
        if not _np.isfinite(factor_):
            raise ValueError(f"factor = {factor!r} is not finite once multiplied by {to_cm} (units={units!r})")
    return acc_, time_, dt_, factor_, scaled


def _periods(periods, dtype=_np.float32):
    """The periods in dtype, by default the standard set."""
    if periods is None:
        return standard_periods().astype(dtype)
    original, rounded = _array("periods", periods, dtype=dtype)
    if rounded.size == 0:
        raise ValueError("periods holds no period")
    bad = _np.flatnonzero(~(rounded > 0))
    if bad.size:
        k = bad[0]
        raise ValueError(f"periods[{k}] = {original[k]!r} is not greater than zero")
    return rounded


def _period_set(periods, frequencies, dtype):
    """The periods in dtype from periods (s) or frequencies (Hz), by default the standard set; and
    whether they were given as periods (the warnings of frequencies given as periods look at them)."""
    if periods is not None and frequencies is not None:
        raise TypeError("give periods (s) or frequencies (Hz), not both")
    if frequencies is None:
        return _periods(periods, dtype), periods is not None
    original, f = _array("frequencies", frequencies, dtype=_np.float64)
    if f.size == 0:
        raise ValueError("frequencies holds no frequency")
    bad = _np.flatnonzero(~(f > 0))
    if bad.size:
        k = bad[0]
        raise ValueError(f"frequencies[{k}] = {original[k]!r} is not greater than zero")
    with _np.errstate(over="ignore", divide="ignore"):
        p = (1.0 / f).astype(dtype)
    bad = _np.flatnonzero(~(_np.isfinite(p) & (p > 0)))
    if bad.size:
        k = bad[0]
        raise ValueError(f"frequencies[{k}] = {original[k]!r} gives a period that is not a {_np.dtype(dtype).name}")
    return p, False


def _free_steps(free_vibration, precision, step):
    """free_vibration (s) as a number of steps of the record's step (its last interval for times)."""
    if isinstance(free_vibration, bool) or not isinstance(free_vibration, (_numbers.Real, _np.floating, _np.integer)):
        raise TypeError(f"free_vibration must be a number of seconds, not {type(free_vibration).__name__}")
    if not 0 <= free_vibration < _np.inf:
        raise ValueError(f"free_vibration = {free_vibration!r} is not a duration of 0 s or more")
    if free_vibration == 0:
        return 0
    if precision != "double":
        raise ValueError("free_vibration is for precision='double': the program's arithmetic ends with the record")
    steps = int(round(float(free_vibration) / step))
    if steps > 1 << 30:
        raise ValueError(f"free_vibration = {free_vibration!r} s is too many steps of {step:g} s")
    return steps


def _step(dt, time):
    """The record's step: dt, or for times the last interval (the step of its free vibration)."""
    return float(dt) if time is None else float(time[-1]) - float(time[-2])


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads = {threads} is not a number of threads (1 or more)")
    return int(min(threads, 1 << 16))


# ---- Warnings of values that look like a mistake of units.

def _warn(message):
    """Warns at the user's line: the first caller outside the package."""
    frame, level = _sys._getframe(0), 1
    while frame is not None and _os.path.dirname(_os.path.abspath(frame.f_code.co_filename)) == _HERE:
        frame, level = frame.f_back, level + 1
    _warnings.warn(message, KorvabWarning, stacklevel=level)


def _check_units(acc32, time32, dt32, factor32, scaled, periods32=None):
    """Warns when the motion's peak ground acceleration is above 5 g or below 1e-5 g, or when the
    periods asked for look like frequencies: all above 1 s and decreasing, or one longer than both
    the record and 20 s."""
    peak = float(_np.max(_np.abs(acc32))) * float(factor32) / (981.0 if scaled else 1.0)
    if peak > 5 or 0 < peak < 1e-5:
        bound = "above 5 g" if peak > 5 else "below 1e-5 g"
        _warn(f"the peak ground acceleration is {peak:.4g} g, {bound}: are the values in cm/s² or m/s²? "
              "(units='cm/s2' or units='m/s2' says so)")
    if periods32 is None or periods32.size == 0:
        return
    if periods32.size > 1 and _np.all(periods32 > 1) and _np.all(periods32[1:] < periods32[:-1]):
        _warn(f"the periods look like frequencies: every one is longer than 1 s and they decrease "
              f"({float(periods32[0]):g} s to {float(periods32[-1]):g} s); periods are in seconds, 1 / frequency")
        return
    duration = float(time32[-1] - time32[0]) if time32 is not None else (acc32.size - 1) * float(dt32)
    longest = int(_np.argmax(periods32))
    if periods32[longest] > max(duration, 20.0):
        _warn(f"periods[{longest}] = {float(periods32[longest]):g} s is longer than both the record "
              f"({duration:g} s) and 20 s: is it a frequency? periods are in seconds, 1 / frequency")


def _check_step(periods, dt, time, name="periods"):
    """Warns of periods shorter than the step (for times, the last interval): the oscillator then
    follows the straight lines between the points rather than any motion of the ground."""
    step = _step(dt, time)
    short = _np.flatnonzero(periods < step)
    if not short.size:
        return
    k = short[0]
    which = f"{name}[{k}]" if name == "periods" else name
    more = f"; {short.size - 1} more below it" if short.size > 1 else ""
    _warn(f"{which} = {float(periods[k]):g} s is shorter than the step: the continuous peak follows the "
          f"interpolation, not the ground (step {step:g} s{more})")


# ---- The computation.

def spectra(acc, dt=None, *, time=None, damping=(0.05,), periods=None, frequencies=None, factor=1.0, units=None,
            threads=None, kernel=None, precision="double", free_vibration=0.0):
    """The response spectra of a motion at every damping ratio and period.

    acc: the accelerations, in g (units="g", the default, times `factor`) or in cm/s**2
    (units="cm/s2", times `factor`) or in m/s**2 (units="m/s2", as cm/s**2 with `factor` times 100);
    or a Record (read_record), whose units and step or times are taken from it; or a list of Records,
    computed together on every processor, for a list of Spectra. dt: the uniform time step (s), or
    time: the times of the points (s), increasing. damping: the damping ratios, 0 <= ratio < 1.
    periods: the periods (s), or frequencies: the frequencies (Hz), by default the program's
    standard 143 periods (standard_periods()). threads: how many threads compute, by default every
    processor the process may use.

    precision="double" (the default) computes in double precision from the values as given, each
    oscillator exact for the record as linear between its points, with the true peaks between them,
    and takes free_vibration (s) of zeros after the record (the last interval ramping to zero), where
    long-period peaks may come; kernel names "scalar", "avx2" or "avx512" (by default the best this
    processor runs; every one gives the same bits). precision="program" takes every value as its
    nearest float32 first and gives the korvab program's float32 values bit for bit; kernel then names
    the routines as KORVAB_KERNEL does ("exact", "fast", "sse2", "avx2", ...), by default
    KORVAB_KERNEL's (unset or empty: "fast"), every one with the same bits.

    Returns a Spectra (its record the Record given, else None). A KorvabWarning says when the peak
    ground acceleration (above 5 g, below 1e-5 g) or the periods given look like a mistake of units,
    and, under "double", when a period is shorter than the step.
    """
    dtype = _precision(precision)
    if isinstance(acc, (list, tuple)) and acc and all(isinstance(r, Record) for r in acc):
        return _spectra_of_records(acc, dt, time, damping, periods, frequencies, factor, units, threads, kernel,
                                   precision, free_vibration)
    record = None
    if isinstance(acc, Record):
        record = acc
        acc, dt, time, units = _record_motion(record, dt, time, units)
        units, factor = _program_route(units, factor, precision)
    units = "g" if units is None else units
    acc_, time_, dt_, factor_, scaled = _motion(acc, dt, time, factor, units, dtype)
    damping_ = _damping("damping", damping, dtype)
    periods_, given = _period_set(periods, frequencies, dtype)
    if kernel is not None and not isinstance(kernel, str):
        raise TypeError(f"kernel must be a string, not {type(kernel).__name__}")
    free_steps = _free_steps(free_vibration, precision, _step(dt_, time_))
    _check_units(acc_, time_, dt_, factor_, scaled, periods_ if given else None)
    if precision == "double":
        _check_step(periods_, dt_, time_)
        motion = _double_motion(acc_, time_, dt_, factor_, scaled, free_steps)
        name = _double_kernel(kernel)
        out = _core.spectra_double([motion], damping_, periods_, _threads(threads), name)[0]
        return _double_spectra(out, periods_, damping_, dt_, time_, record)
    out = _core.spectra(acc_, time_, dt_, factor_, scaled, damping_, periods_, _threads(threads), kernel or "")
    ground = [_np.float32(v) for v in out["ground"]]
    return Spectra(periods=periods_, frequency=out["frequency"], damping=damping_,
                   rd=out["rd"], rv=out["rv"], prv=out["prv"], aa=out["aa"], paa=out["paa"], ratio=out["ratio"],
                   t_rd=out["t_rd"], t_rv=out["t_rv"], t_aa=out["t_aa"],
                   pgd=ground[0], t_pgd=ground[1], pgv=ground[2], t_pgv=ground[3], pga=ground[4], t_pga=ground[5],
                   pga_g=ground[6], period_limit=ground[7], _threads_used=out["threads_used"], record=record)


_DOUBLE_KERNELS = ("scalar", "avx2", "avx512")


def _double_kernel(kernel):
    """The double precision's kernel of a name: "" for the best this processor runs."""
    name = "" if kernel in (None, "", "fast", "exact") else kernel
    if name and name not in _DOUBLE_KERNELS:
        raise ValueError(f"kernel {kernel!r} is not one of the double precision's: {', '.join(_DOUBLE_KERNELS)}")
    return name


def _double_motion(acc64, time64, dt64, factor64, scaled, free_steps):
    """The record as the double-precision oscillator takes it: (acc in cm/s**2, time or None, the
    step of the free vibration, its steps)."""
    cm = acc64 * (float(factor64) * (1.0 if scaled else 981.0))
    bad = _np.flatnonzero(~_np.isfinite(cm))
    if bad.size:
        raise ValueError(f"acc[{bad[0]}] = {cm[bad[0]]!r} is not finite once scaled to cm/s**2")
    if not _np.any(cm):
        raise ValueError("the peak ground acceleration (PGAG) = 0.0 is not a peak ground acceleration to divide "
                         "the spectral values by")
    step = _step(dt64, time64)
    return (cm, time64, step, free_steps)


def _double_spectra(out, periods64, damping64, dt64, time64, record):
    """A Spectra of the double precision's results, refused when a value is not finite."""
    names = ("rd", "rv", "prv", "aa", "paa", "ratio")
    for name in names:
        bad = _np.argwhere(~_np.isfinite(out[name]))
        if bad.size:
            k, j = bad[0]
            raise ValueError(f"{name}[{k}, {j}] = {out[name][k, j]!r} is not finite (period {float(periods64[j]):g} s, "
                             f"damping ratio {float(damping64[k]):g})")
    g = [_np.float64(v) for v in out["ground"]]
    for name, value in (("PGD", g[0]), ("PGV", g[2])):
        if not _np.isfinite(value):
            what = "displacement" if name == "PGD" else "velocity"
            raise ValueError(f"the peak ground {what} ({name}) = {float(value)!r} is not finite")
    step = _step(dt64, time64)
    return Spectra(periods=periods64, frequency=1.0 / periods64, damping=damping64,
                   rd=out["rd"], rv=out["rv"], prv=out["prv"], aa=out["aa"], paa=out["paa"], ratio=out["ratio"],
                   t_rd=out["t_rd"], t_rv=out["t_rv"], t_aa=out["t_aa"],
                   pgd=g[0], t_pgd=g[1], pgv=g[2], t_pgv=g[3], pga=g[4], t_pga=g[5], pga_g=g[6],
                   period_limit=_np.float64(2.0 * step), _threads_used=1, precision="double", record=record)


def _spectra_of_records(records, dt, time, damping, periods, frequencies, factor, units, threads, kernel, precision,
                        free_vibration):
    """spectra() of a list of Records: in double, every record's oscillators computed together on one
    pool; under "program", one call a record (each on every processor)."""
    if precision == "program":
        # Their warnings point at the user's line all the same (_warn looks past the package's frames).
        return [spectra(r, dt, time=time, damping=damping, periods=periods, frequencies=frequencies, factor=factor,
                        units=units, threads=threads, kernel=kernel, precision=precision,
                        free_vibration=free_vibration) for r in records]
    dtype = _np.float64
    damping_ = _damping("damping", damping, dtype)
    periods_, given = _period_set(periods, frequencies, dtype)
    if kernel is not None and not isinstance(kernel, str):
        raise TypeError(f"kernel must be a string, not {type(kernel).__name__}")
    name = _double_kernel(kernel)
    motions, steps = [], []
    for k, record in enumerate(records):
        try:
            acc, dt_r, time_r, units_r = _record_motion(record, dt, time, units)
            acc_, time_, dt_, factor_, scaled = _motion(acc, dt_r, time_r, factor, units_r, dtype)
            free_steps = _free_steps(free_vibration, precision,
                                     _step(dt_, time_))
            motions.append(_double_motion(acc_, time_, dt_, factor_, scaled, free_steps))
        except (TypeError, ValueError) as e:
            raise type(e)(f"records[{k}] ({record.path}): {e}") from None
        steps.append((dt_, time_))
        _check_units(acc_, time_, dt_, factor_, scaled, periods_ if given else None)
        _check_step(periods_, dt_, time_)
    outs = _core.spectra_double(motions, damping_, periods_, _threads(threads), name)
    return [_double_spectra(out, periods_, damping_, dt_, time_, record)
            for out, (dt_, time_), record in zip(outs, steps, records)]


def response_history(acc, dt=None, *, time=None, period, damping=0.05, factor=1.0, units=None, precision="double",
                     free_vibration=0.0):
    """The response of the oscillator of one period (s) and damping ratio to the motion, whose peaks
    are the spectra's values, bit for bit.

    The motion is given as to spectra() (arrays, or a Record). precision="double" (the default): a
    value at every point of the record (and of free_vibration seconds of zeros after it), float64,
    and the continuous peaks between the points with their times, peak_rd ... t_peak_aa, equal to
    spectra()'s. precision="program": the program's float32 values at every step of its computation
    (the points, or the substeps where it cuts the intervals). Returns a History.
    """
    dtype = _precision(precision)
    if isinstance(acc, Record):
        acc, dt, time, units = _record_motion(acc, dt, time, units)
        units, factor = _program_route(units, factor, precision)
    units = "g" if units is None else units
    acc_, time_, dt_, factor_, scaled = _motion(acc, dt, time, factor, units, dtype)
    period_ = _positive("period", period, dtype)
    damping_ = _damping("damping", damping, dtype)
    if damping_.size != 1:
        raise ValueError("response_history takes one damping ratio")
    free_steps = _free_steps(free_vibration, precision, _step(dt_, time_))
    _check_units(acc_, time_, dt_, factor_, scaled, period_.reshape(1))
    if precision == "double":
        _check_step(period_.reshape(1), dt_, time_, name="period")
        cm, time64, step, free_steps = _double_motion(acc_, time_, dt_, factor_, scaled, free_steps)
        out = _core.history_double(cm, time64, step, free_steps, float(period_), float(damping_[0]))
        p = [_np.float64(v) for v in out["peaks"]]
        return History(period=period_, damping=damping_[0], time=out["time"], rd=out["rd"], rv=out["rv"],
                       aa=out["aa"], substeps=False, precision="double", peak_rd=p[0], t_peak_rd=p[1],
                       peak_rv=p[2], t_peak_rv=p[3], peak_aa=p[4], t_peak_aa=p[5])
    out = _core.history(acc_, time_, dt_, factor_, scaled, period_, damping_[0])
    peaks = {}
    for name in ("rd", "rv", "aa"):
        values = _np.abs(out[name])
        last = values.size - 1 - int(_np.argmax(values[::-1]))  # of equal values, the last
        peaks[f"peak_{name}"] = values[last]
        peaks[f"t_peak_{name}"] = out["time"][last]
    return History(period=period_, damping=damping_[0], time=out["time"], rd=out["rd"], rv=out["rv"],
                   aa=out["aa"], substeps=bool(out["substeps"]), **peaks)


@_dataclass(frozen=True, eq=False)
class RotD:
    """Orientation-independent spectra of two horizontal components, in float64.

    rd (cm), psv (w * rd, cm/s) and psa (w**2 * rd / 981, g) are of shape (percentile, damping,
    period); angle_min and angle_max (degrees, shape (damping, period)) are the angles of the
    smallest and the largest peak, the first on a tie. precision is "double" (the continuous
    response to the rotated record, exact for it as linear between its points) or "program" (the
    program's float32 histories at their points and substeps, combined in double). records holds the
    two Records the components came from, or None for arrays.
    """

    periods: _np.ndarray
    damping: _np.ndarray
    percentiles: _np.ndarray
    angles: int
    rd: _np.ndarray
    psv: _np.ndarray
    psa: _np.ndarray
    angle_min: _np.ndarray
    angle_max: _np.ndarray
    precision: str = "double"
    records: object = None

    def to_frame(self):
        """The tidy table of korvab-spectra as a pandas DataFrame: one row per percentile (component
        RotDnn), damping ratio and period; the columns RotD does not give are left empty."""
        return _tables.rotd_frame(self)

    def _repr_html_(self):
        return _tables.rotd_html(self)

    def plot(self, kind="psa", ax=None):
        """A matplotlib figure of the RotD spectra: kind "psa", "sd" or "tripartite"; on ax if given."""
        return _tables.plot_rotd(self, kind, ax)


def _rotd_records(acc1, acc2, dt, time, units):
    """The values, step or times and units of two components given as Records."""
    if not (isinstance(acc1, Record) and isinstance(acc2, Record)):
        raise TypeError("give both components as Records, or both as arrays")
    if dt is not None or time is not None:
        raise TypeError("a Record carries its own step or times: give neither dt nor time with Records")
    if units is not None:
        raise TypeError("a Record carries its own units: give no units with Records")
    for r in (acc1, acc2):
        if r.units not in _UNITS:
            raise ValueError(f"{r.path}: the record's units are not known (units={r.units!r})")
    if acc1.units != acc2.units:
        raise ValueError(f"{acc1.path} is in {acc1.units} and {acc2.path} in {acc2.units}: the components take one unit")
    if (acc1.time is None) != (acc2.time is None):
        raise ValueError(f"{acc1.path} and {acc2.path}: one has a uniform step and the other times of its own")
    if acc1.time is None:
        if acc1.dt != acc2.dt:
            raise ValueError(f"{acc1.path} has a step of {acc1.dt:g} s and {acc2.path} {acc2.dt:g} s: the components "
                             "take one step")
        return acc1.acc, acc2.acc, acc1.dt, None, acc1.units
    n = min(acc1.time.size, acc2.time.size)
    if not _np.array_equal(acc1.time[:n], acc2.time[:n]):
        raise ValueError(f"{acc1.path} and {acc2.path} have times of their own that differ: the components take one "
                         "set of times")
    longer = acc1.time if acc1.time.size >= acc2.time.size else acc2.time
    return acc1.acc, acc2.acc, None, longer, acc1.units


def rotd(acc1, acc2, dt=None, *, time=None, periods=None, damping=(0.05,), percentiles=(50, 100), angles=180,
         units=None, trim=False, threads=None, precision="double", free_vibration=0.0):
    """RotD spectra of two horizontal components on one step (dt) or one set of times (time).

    For every damping ratio and period, the oscillator's relative displacement under the record
    rotated by the angle a, u1 cos a + u2 sin a, is taken at `angles` angles a = k * 180 / angles
    degrees (exactly 0 and 90 degrees among them where they fall), its peak over time at each angle,
    and the percentiles (0 to 100) of those peaks by linear interpolation between the sorted peaks
    (numpy's default): 50 gives RotD50, 100 RotD100. trim=True cuts the longer component (and time)
    to the shorter.

    precision="double" (the default) takes the values as given, in float64, and each angle's peak of
    the continuous response, exact for the rotated record as linear between its points, with
    free_vibration (s) of zeros after the record; at 0 and 90 degrees the peaks are the components'
    rd of spectra(precision="double") bit for bit. precision="program" combines the components'
    float32 histories of the program's step formulas at their points and substeps, whose peaks at 0
    and 90 degrees are spectra(precision="program")'s rd bit for bit.

    acc1 and acc2 are arrays in `units` ("g" by default, "cm/s2", "m/s2"), or two Records of
    read_record, which carry their units and step or times. Returns a RotD.
    """
    if precision not in ("program", "double"):
        raise ValueError(f"precision must be 'program' or 'double', not {precision!r}")
    if not isinstance(trim, (bool, _np.bool_)):
        raise TypeError(f"trim must be True or False, not {type(trim).__name__}")
    records = None
    if isinstance(acc1, Record) or isinstance(acc2, Record):
        records = (acc1, acc2)
        acc1, acc2, dt, time, units = _rotd_records(acc1, acc2, dt, time, units)
    if units is None:
        units = "g"
    o1, a1 = _array("acc1", acc1)
    o2, a2 = _array("acc2", acc2)
    if a1.size != a2.size:
        if not trim:
            raise ValueError(f"acc1 holds {a1.size} points and acc2 {a2.size}: give trim=True to cut the longer "
                             "to the shorter")
        n = min(a1.size, a2.size)
        a1, a2, o1, o2 = a1[:n], a2[:n], o1[:n], o2[:n]
        if time is not None:
            t_original, t32 = _array("time", time)
            if t32.size < n:
                raise ValueError(f"time holds {t32.size} values for the {n} points of the components")
            time = t_original[:n]
    elif time is not None and records is not None:
        time = _np.asarray(time)[:a1.size]
    if records is not None and precision == "program" and units in ("cm/s2", "m/s2"):
        # As the deck korvab-deck makes of each: the values in g times the name card's factor, each
        # product rounded once to float32 as the program rounds it.
        factor = float(_deck_factor(units))
        a1, a2 = ((a.astype(_np.float64) * factor).astype(_np.float32) for a in (a1, a2))
        units = "g"
    acc32, time32, dt32, to_cm, scaled = _motion(a1, dt, time, 1.0, units)
    acc32b, _, _, _, _ = _motion(a2, dt, time, 1.0, units)
    if to_cm != 1:
        # Values in m/s**2 as the cm/s**2 the computation takes: each product is exact in double, so
        # rounded once, as a factor rounds it in spectra().
        with _np.errstate(over="ignore"):
            acc32, acc32b = ((a.astype(_np.float64) * float(to_cm)).astype(_np.float32) for a in (acc32, acc32b))
        for name, a in (("acc1", acc32), ("acc2", acc32b)):
            bad = _np.flatnonzero(~_np.isfinite(a))
            if bad.size:
                raise ValueError(f"{name}[{bad[0]}] is not finite once multiplied by {to_cm} (units={units!r})")
    damping32 = _damping("damping", damping)
    periods32 = _periods(periods)
    _check_units(_np.concatenate((acc32, acc32b)), time32, dt32, _np.float32(1), scaled,
                 None if periods is None else periods32)
    if isinstance(angles, bool) or not isinstance(angles, (int, _np.integer)):
        raise TypeError(f"angles must be an integer, not {type(angles).__name__}")
    if not 1 <= angles <= 1_000_000:
        raise ValueError(f"angles = {angles} is not a number of angles from 1 to 1000000")
    original, pct = _array("percentiles", percentiles, scalar=True)
    if pct.size == 0:
        raise ValueError("percentiles holds no percentile")
    pct64 = _np.asarray(original, dtype=_np.float64).reshape(-1)
    bad = _np.flatnonzero(~((pct64 >= 0) & (pct64 <= 100)))
    if bad.size:
        raise ValueError(f"percentiles[{bad[0]}] = {original[bad[0]]!r} is outside 0 to 100")
    if precision == "double":
        return _rotd_double(o1, o2, dt, time, damping, periods32 if periods is None else periods, pct64, int(angles),
                            units, threads, free_vibration, records, periods is not None)
    if free_vibration != 0:
        raise ValueError("free_vibration is for precision='double': the program's arithmetic ends with the record")
    out = _core.rotd(acc32, acc32b, time32, dt32, scaled, damping32, periods32, int(angles), pct64,
                     _threads(threads))
    w = out["omega"].astype(_np.float64)
    rd = out["rd"]
    return RotD(periods=periods32, damping=damping32, percentiles=pct64, angles=int(angles), rd=rd,
                psv=w * rd, psa=w * w * rd / 981.0, angle_min=out["angle_min"], angle_max=out["angle_max"],
                precision="program", records=records)


def _rotd_double(acc1, acc2, dt, time, damping, periods, pct64, angles, units, threads, free_vibration, records,
                 given_periods):
    to_cm = {"g": 981.0, "cm/s2": 1.0, "m/s2": 100.0}[units]
    with _np.errstate(over="ignore"):
        acc64 = [_np.ascontiguousarray(a, dtype=_np.float64).ravel() * to_cm for a in (acc1, acc2)]
    for name, a in zip(("acc1", "acc2"), acc64):
        bad = _np.flatnonzero(~_np.isfinite(a))
        if bad.size:
            raise ValueError(f"{name}[{bad[0]}] is not finite once in cm/s**2")
    time64 = None if time is None else _np.ascontiguousarray(time, dtype=_np.float64).ravel()
    if time64 is not None and not _np.all(time64[1:] > time64[:-1]):
        raise ValueError("times must increase")
    damping64 = _np.ascontiguousarray(damping, dtype=_np.float64).reshape(-1)
    periods64 = _np.ascontiguousarray(periods, dtype=_np.float64).reshape(-1)
    if not (isinstance(free_vibration, (_numbers.Real, _np.floating, _np.integer)) and not isinstance(free_vibration, bool)
            and 0 <= free_vibration < _np.inf):
        raise ValueError(f"free_vibration = {free_vibration!r} is not a duration of 0 s or more")
    step = float(dt) if time64 is None else float(time64[-1] - time64[-2])
    free_steps = int(round(float(free_vibration) / step))
    if free_steps > 1 << 30:
        raise ValueError(f"free_vibration = {free_vibration!r} s is too many steps of {step:g} s")
    if given_periods:
        longest = step if time64 is None else float(_np.max(_np.diff(time64)))
        short = _np.flatnonzero(periods64 < longest)
        if short.size:
            # stacklevel 3: the user's call, above rotd and this function.
            _warnings.warn(f"periods[{short[0]}] = {periods64[short[0]]:g} s is shorter than the step ({longest:g} s): "
                           "the continuous peak follows the interpolation, not the ground", KorvabWarning, stacklevel=3)
    out = _core.rotd_double(acc64[0], acc64[1], time64, step, damping64, periods64, angles, pct64, free_steps,
                            _threads(threads))
    w = 2 * _np.pi / periods64
    rd = out["rd"]
    return RotD(periods=periods64, damping=damping64, percentiles=pct64, angles=angles, rd=rd, psv=w * rd,
                psa=w * w * rd / 981.0, angle_min=out["angle_min"], angle_max=out["angle_max"], precision="double",
                records=records)


_STANDARD = None


def standard_periods():
    """The program's standard 143 periods (s), from 0.01 s to 20 s, from its FREQ.DAT as the program
    turns them into periods: PER(J) = 1 / FREQ(144 - J) in float32."""
    global _STANDARD
    if _STANDARD is None:
        _STANDARD = _core.standard_periods(_FREQ_DAT)
    return _STANDARD.copy()


@_dataclass(frozen=True, eq=False)
class Record:
    """A record file as read: kind ("PEER AT2", "COSMOS V2", "SMC", "columns" ...), the header's
    description (what), name, station and component (empty where the header has none), units ("g",
    "cm/s2", "m/s2"), npts, the uniform step dt (s; 0.0 for a variable step) and the time of the first
    value (start, s); acc, the values in those units as float32, each the nearest to its text; time,
    the times of a variable-step record (float32), else None. event_time: the event's time as the
    header writes it (empty where it has none); azimuth: the component's orientation in degrees
    clockwise from north, [0, 360), read from its name (None when vertical or not known); vertical:
    whether the component is the vertical one. Two horizontal components of one recording share
    station and event_time, their azimuths 90 degrees apart (pair_components). processing: what korvab.process did to the values
    (float64 then), empty for a record as read."""

    path: str
    kind: str
    what: str
    name: str
    station: str
    component: str
    units: str
    npts: int
    dt: float
    start: float
    acc: _np.ndarray
    time: object
    event_time: str = ""
    azimuth: object = None
    vertical: bool = False
    processing: str = ""

    def velocity(self):
        """The ground velocity (cm/s) at each point, integrated exactly from rest (korvab.velocity)."""
        return _measures.velocity(self)

    def displacement(self):
        """The ground displacement (cm) at each point, integrated exactly from rest (korvab.displacement)."""
        return _measures.displacement(self)

    def acc_g(self):
        """The values in g (g = 981 cm/s**2), as float32."""
        factor = {"g": 1.0, "cm/s2": 1.0 / 981.0, "m/s2": 100.0 / 981.0}.get(self.units)
        if factor is None:
            raise ValueError(f"{self.path}: the record's units are not known")
        return (self.acc.astype(_np.float64) * factor).astype(_np.float32)


def read_record(path, *, dt=None, units=None):
    """A record file as strong-motion archives publish it: PEER NGA-West2 .AT2, COSMOS Volume 1 or 2,
    USGS SMC, or plain columns of numbers (values, or a time and a value per line, separated by
    blanks, tabs or commas, after optional comment or header lines). For columns without times give
    dt (s), and units ("g", "cm/s2" or "m/s2") where the file does not say them. Returns a Record;
    OSError when the file cannot be read, ValueError (with the file, line and reason) when it is not
    a record these readers take."""
    path = _os.fspath(path)
    step, unit = _read_options(dt, units)
    return _record_of(path, _core.read_record(path, step, unit))


def _record_of(path, out):
    return Record(path=path, kind=out["kind"], what=out["what"], name=out["name"], station=out["station"],
                  component=out["component"], units=out["units"], npts=out["npts"], dt=out["dt"],
                  start=out["start"], acc=out["acc"], time=out["time"], event_time=out["event_time"],
                  azimuth=out["azimuth"], vertical=out["vertical"])


def _read_options(dt, units):
    """dt as the readers take it (0.0 for none) and units as their name ("" for none), checked."""
    step = 0.0
    if dt is not None:
        _positive("dt", dt)
        step = float(dt)  # the readers take the step in double, as korvab-deck does
    if units is not None and units not in ("g", "cm/s2", "m/s2"):
        raise ValueError(f"units must be 'g', 'cm/s2' or 'm/s2', not {units!r}")
    return step, units or ""


def read_records(paths, *, dt=None, units=None, skip_unreadable=False, threads=None):
    """The records of a folder, as korvab-spectra reads one: every regular file in it, in the order of
    their names (byte by byte), read in parallel on `threads` threads (by default every processor). A
    file of a folder that is not a record (or cannot be read) is skipped with a KorvabWarning that
    names it and says why. paths may also be a record file, or a list of files and folders, taken in
    their order: a file named that is not a record raises as read_record does, unless
    skip_unreadable=True, which skips it with a warning too. dt and units are as for read_record, for
    every file. Returns a list of Record."""
    if isinstance(paths, (str, bytes, _os.PathLike)):
        paths = [paths]
    step, unit = _read_options(dt, units)
    files = []  # (path, named): named when given itself, not found in a folder
    for given in paths:
        given = _os.fspath(given)
        if isinstance(given, bytes):
            given = _os.fsdecode(given)
        if _os.path.isdir(given):
            with _os.scandir(given) as entries:
                found = sorted((e.name for e in entries if e.is_file()), key=_os.fsencode)
            files += [(_os.path.join(given, name), False) for name in found]
        else:
            files.append((given, True))
    read = _core.read_records([f for f, _ in files], step, unit, _threads(threads))
    records = []
    for (path, named), out in zip(files, read):
        if not isinstance(out, BaseException):
            records.append(_record_of(path, out))
            continue
        if isinstance(out, MemoryError) or (named and not skip_unreadable):
            raise out
        why = f"{out}; skipped: not a record" if isinstance(out, ValueError) else f"{out.strerror}; skipped"
        _warnings.warn(why, KorvabWarning, stacklevel=2)
    return records


@_dataclass(frozen=True, eq=False)
class ComponentPairs:
    """The horizontal components of records paired for RotD, by korvab-spectra's rule: two records of
    the same station and event time whose azimuths are 90 degrees apart, within a degree. pairs: the
    pairs (Record, Record), in the records' order; alone: the records without a partner (horizontal,
    or of unknown orientation, station or event); vertical: the vertical components, left out of
    RotD; notes: one line for each record not paired, saying why (an ambiguous pairing names the
    record)."""

    pairs: list
    alone: list
    vertical: list
    notes: list

    def __repr__(self):
        return f"ComponentPairs({len(self.pairs)} pairs, {len(self.alone)} alone, {len(self.vertical)} vertical)"


def pair_components(records):
    """The horizontal components of a list of Record paired for RotD, as korvab-spectra pairs them.
    Returns a ComponentPairs."""
    records = list(records)
    for k, r in enumerate(records):
        if not isinstance(r, Record):
            raise TypeError(f"records[{k}] is a {type(r).__name__}, not a Record (korvab.read_record gives one)")
    out = _core.pair_components([(r.path, r.station, r.event_time, r.component) for r in records])
    return ComponentPairs(pairs=[(records[a], records[b]) for a, b in out["pairs"]],
                          alone=[records[k] for k in out["alone"]],
                          vertical=[records[k] for k in out["vertical"]], notes=list(out["notes"]))


def read_spectral_file(path):
    """A spectral data file the program writes (STEM.nnn) as a SpectralFile. OSError when it cannot be
    read, ValueError when it is not such a file."""
    path = _os.fspath(path)
    out = _core.read_spectral_file(path)
    return SpectralFile(path=path, title=out["title"].rstrip(), name=out["name"].rstrip(),
                        damping=_np.float32(out["damping"]), periods=out["periods"], rd=out["rd"], rv=out["rv"],
                        prv=out["prv"], aa=out["aa"], paa=out["paa"], ratio=out["ratio"])


def program():
    """The korvab program run() uses: the one installed beside this module, else the one on the PATH."""
    if _os.path.isfile(_PROGRAM) and _os.access(_PROGRAM, _os.X_OK):
        return _PROGRAM
    found = _shutil.which("korvab")
    if found:
        return found
    raise FileNotFoundError(f"no korvab program: none installed beside the module ({_PROGRAM}) and none on the PATH")


def run(deck, report, cwd=None):
    """Runs the program on a deck, writing the report (and the data files the deck asks for), in the
    folder cwd (by default the current one), where the deck's files and FREQ.DAT are found. Returns
    the subprocess.CompletedProcess, its console stream in stdout; raises RunError when the program
    ends with a status other than 0, FileNotFoundError when there is no program."""
    names = []
    for what, name in (("deck", deck), ("report", report)):
        name = _os.fspath(name)
        if not isinstance(name, str) or not name.strip():
            raise ValueError(f"the {what} must be named")
        names.append(name)
    args = [program(), "--", *names]
    done = _subprocess.run(args, cwd=cwd, stdin=_subprocess.DEVNULL, capture_output=True, text=True, errors="replace",
                          check=False)
    if done.returncode != 0:
        raise RunError(done.returncode, args, done.stdout, done.stderr)
    return done


from . import _measures  # noqa: E402  (it takes Record and KorvabWarning from above)
from ._measures import FourierSpectrum, Measures, displacement, fas, measures, process, velocity  # noqa: E402
__all__ += ["FourierSpectrum", "Measures", "displacement", "fas", "measures", "process", "velocity"]
from ._inelastic import InelasticHistory, InelasticSpectra, ductility_demand, inelastic, inelastic_history  # noqa: E402
__all__ += ["InelasticHistory", "InelasticSpectra", "ductility_demand", "inelastic", "inelastic_history"]
