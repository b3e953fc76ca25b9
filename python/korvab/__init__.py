"""Elastic response spectra of strong-motion accelerograms, computed as the korvab program computes them.

For float32 accelerations in g, every value is the float32 the program computes for the same motion
in a deck, bit for bit. See docs/python.md for the fields, their units and the exceptions.
"""

# The modules the package uses go under private names: dir(korvab) lists the package's own names alone.
import numbers as _numbers
import os as _os
import shutil as _shutil
import subprocess as _subprocess
import warnings as _warnings
from dataclasses import dataclass as _dataclass

import numpy as _np

from . import _core

__all__ = [
    "History",
    "KorvabWarning",
    "RunError",
    "SpectralFile",
    "Spectra",
    "Record",
    "RotD",
    "read_record",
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
    The ground-motion peaks are float32 scalars: pgd (cm), pgv (cm/s), pga (cm/s**2), pga_g (g) and
    their times t_pgd, t_pgv, t_pga (s). period_limit (s) is twice the time step: spectral values at
    shorter periods are not reliable. precision is "program" (the program's float32 values, bit for
    bit) or "double" (float64 arrays and scalars: the oscillator solved exactly for the record as
    linear between its points, with the true peaks between them).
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

    def __repr__(self):
        return (f"Spectra({self.damping.size} damping ratios x {self.periods.size} periods, "
                f"pga_g={float(self.pga_g):.5f} g at {float(self.t_pga):.5f} s)")


@_dataclass(frozen=True, eq=False)
class History:
    """The response of one oscillator through the motion, float32 arrays of one length.

    time (s), rd (cm), rv (cm/s), aa (g): the oscillator at rest at the first point, then at every
    point of the record, or at every substep where the computation cuts the intervals into substeps
    (`substeps`: a variable step, or a period shorter than ten steps).
    """

    period: _np.float32
    damping: _np.float32
    time: _np.ndarray
    rd: _np.ndarray
    rv: _np.ndarray
    aa: _np.ndarray
    substeps: bool

    def __repr__(self):
        return f"History(period={float(self.period):g} s, damping={float(self.damping):g}, {self.time.size} values)"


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


# ---- Arguments: what the computation takes, refused with a message that says why.

def _array(name, values, scalar=False):
    """The values as a one-dimensional array of numbers and as its nearest float32 values."""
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
        single = _np.ascontiguousarray(a, dtype=_np.float32)
    bad = _np.flatnonzero(~_np.isfinite(single))
    if bad.size:
        k = bad[0]
        rounded = " once rounded to float32" if _np.isfinite(a[k]) else ""
        raise ValueError(f"{name}[{k}] = {a[k]!r} is not finite{rounded}")
    return a, single


def _scalar(name, value):
    """A real number as its nearest float32."""
    if isinstance(value, bool) or not isinstance(value, (_numbers.Real, _np.floating, _np.integer)):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    with _np.errstate(over="ignore"):
        single = _np.float32(value)
    if not _np.isfinite(single):
        rounded = " once rounded to float32" if _np.isfinite(float(value)) else ""
        raise ValueError(f"{name} = {value!r} is not finite{rounded}")
    return single


def _positive(name, value):
    single = _scalar(name, value)
    if not single > 0:
        rounded = " once rounded to float32" if value > 0 else ""
        raise ValueError(f"{name} = {value!r} is not greater than zero{rounded}")
    return single


def _damping(name, values):
    original, single = _array(name, values, scalar=True)
    if single.size == 0:
        raise ValueError(f"{name} holds no damping ratio")
    bad = _np.flatnonzero(~((single >= 0) & (single < 1)))
    if bad.size:
        k = bad[0]
        rounded = " once rounded to float32" if 0 <= original[k] < 1 else ""
        raise ValueError(f"{name}[{k}] = {original[k]!r} is outside the range 0.0 <= damping ratio < 1.0{rounded}")
    return single


def _motion(acc, dt, time, factor, units):
    """acc, time (or None), dt and factor as float32, and whether acc is in cm/s**2 already."""
    if (dt is None) == (time is None):
        raise TypeError("give either dt (a uniform step) or time (the times of the points), not "
                        + ("both" if dt is not None else "neither"))
    if not isinstance(units, str) or units not in _UNITS:
        raise ValueError(f"units must be 'g', 'cm/s2' or 'm/s2', not {units!r}")
    _, acc32 = _array("acc", acc)
    if acc32.size < 2:
        raise ValueError(f"acc holds {acc32.size} point{'s' if acc32.size != 1 else ''}; a motion needs at least two")
    time32 = None
    dt32 = _np.float32(0)
    if time is None:
        if isinstance(dt, (_numbers.Real, _np.floating, _np.integer)) and not isinstance(dt, bool) and dt == 0:
            # What read_record gives a record whose points are not evenly spaced.
            raise ValueError(f"dt = {dt!r} is not greater than zero: for a record of variable step (read_record "
                             "gives dt 0.0 and the times), pass time=record.time instead of dt")
        dt32 = _positive("dt", dt)
    else:
        original, time32 = _array("time", time)
        if time32.size != acc32.size:
            raise ValueError(f"time holds {time32.size} values for the {acc32.size} points of acc")
        bad = _np.flatnonzero(~(time32[1:] > time32[:-1]))
        if bad.size:
            k = bad[0] + 1
            rounded = " once rounded to float32" if original[k] > original[k - 1] else ""
            raise ValueError(f"time[{k}] = {original[k]!r} does not exceed time[{k - 1}] = {original[k - 1]!r}"
                             f"{rounded}; times must increase")
    scaled, to_cm = _UNITS[units]
    factor32 = _positive("factor", factor)
    if to_cm != 1:
        with _np.errstate(over="ignore"):
            factor32 = factor32 * _np.float32(to_cm)
        if not _np.isfinite(factor32):
            raise ValueError(f"factor = {factor!r} is not finite once multiplied by {to_cm} (units={units!r})")
    return acc32, time32, dt32, factor32, scaled


def _periods(periods):
    """The periods as float32, by default the standard set."""
    if periods is None:
        return standard_periods()
    original, periods32 = _array("periods", periods)
    if periods32.size == 0:
        raise ValueError("periods holds no period")
    bad = _np.flatnonzero(~(periods32 > 0))
    if bad.size:
        k = bad[0]
        raise ValueError(f"periods[{k}] = {original[k]!r} is not greater than zero")
    return periods32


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
    # stacklevel 4: the user's call, above the public function and _check_units.
    _warnings.warn(message, KorvabWarning, stacklevel=4)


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


# ---- The computation.

def spectra(acc, dt=None, *, time=None, damping=(0.05,), periods=None, factor=1.0, units="g", threads=None,
            kernel=None, precision="program", free_vibration=0.0):
    """The response spectra of a motion at every damping ratio and period.

    acc: the accelerations, in g (units="g", times `factor`) or in cm/s**2 (units="cm/s2", taken as
    the program's accelerations scaled to cm/s**2, times `factor`) or in m/s**2 (units="m/s2", as
    cm/s**2 with `factor` times 100, in float32). dt: the uniform time step (s), or
    time: the times of the points (s), increasing. damping: the damping ratios, 0 <= ratio < 1.
    periods: the periods (s), by default the program's standard 143 (standard_periods()). threads:
    how many threads compute, by default every processor the process may use. kernel: the routines
    that compute, as KORVAB_KERNEL names them ("exact", "fast", "sse2", "avx2", ...), by default
    KORVAB_KERNEL's (unset or empty: "fast"); every kernel gives the same bits.

    precision="program" (the default) takes every value as its nearest float32 first and gives the
    program's bits; precision="double" computes in double precision from the values as given, exact
    for the record as linear between its points, with the true peaks between them, and takes
    free_vibration (s) of zeros after the record (the last interval ramping to zero), where
    long-period peaks may come; kernel then names "scalar", "avx2" or "avx512" (by default the best
    this processor runs; every one gives the same bits). Returns a Spectra. A KorvabWarning says
    when the peak ground acceleration (above 5 g, below 1e-5 g) or the periods given look like a
    mistake of units.
    """
    if precision not in ("program", "double"):
        raise ValueError(f"precision must be 'program' or 'double', not {precision!r}")
    acc32, time32, dt32, factor32, scaled = _motion(acc, dt, time, factor, units)
    damping32 = _damping("damping", damping)
    periods32 = _periods(periods)
    if precision == "double":
        _check_units(acc32, time32, dt32, factor32, scaled, None if periods is None else periods32)
        return _spectra_double(acc, dt, time, damping, periods32 if periods is None else periods, factor, units,
                               threads, kernel, free_vibration)
    if free_vibration != 0:
        raise ValueError("free_vibration is for precision='double': the program's arithmetic ends with the record")
    if kernel is not None and not isinstance(kernel, str):
        raise TypeError(f"kernel must be a string, not {type(kernel).__name__}")
    _check_units(acc32, time32, dt32, factor32, scaled, None if periods is None else periods32)
    out = _core.spectra(acc32, time32, dt32, factor32, scaled, damping32, periods32, _threads(threads), kernel or "")
    ground = [_np.float32(v) for v in out["ground"]]
    return Spectra(periods=periods32, frequency=out["frequency"], damping=damping32,
                   rd=out["rd"], rv=out["rv"], prv=out["prv"], aa=out["aa"], paa=out["paa"], ratio=out["ratio"],
                   t_rd=out["t_rd"], t_rv=out["t_rv"], t_aa=out["t_aa"],
                   pgd=ground[0], t_pgd=ground[1], pgv=ground[2], t_pgv=ground[3], pga=ground[4], t_pga=ground[5],
                   pga_g=ground[6], period_limit=ground[7], _threads_used=out["threads_used"])


_DOUBLE_KERNELS = ("scalar", "avx2", "avx512")


def _spectra_double(acc, dt, time, damping, periods, factor, units, threads, kernel, free_vibration):
    to_cm = {"g": 981.0, "cm/s2": 1.0, "m/s2": 100.0}[units]
    acc64 = _np.ascontiguousarray(acc, dtype=_np.float64).ravel() * (float(factor) * to_cm)
    time64 = None if time is None else _np.ascontiguousarray(time, dtype=_np.float64).ravel()
    damping64 = _np.ascontiguousarray(damping, dtype=_np.float64).ravel()
    periods64 = _np.ascontiguousarray(periods, dtype=_np.float64).ravel()
    if not _np.all(_np.isfinite(acc64)):
        raise ValueError("acc holds a value that is not finite once in cm/s**2")
    if time64 is not None and not _np.all(time64[1:] > time64[:-1]):
        raise ValueError("times must increase")
    if not (isinstance(free_vibration, (_numbers.Real, _np.floating, _np.integer)) and 0 <= free_vibration < _np.inf):
        raise ValueError(f"free_vibration = {free_vibration!r} is not a duration of 0 s or more")
    step = float(dt) if time64 is None else float(time64[-1] - time64[-2])
    free_steps = int(round(float(free_vibration) / step))
    if free_steps > 1 << 30:
        raise ValueError(f"free_vibration = {free_vibration!r} s is too many steps of {step:g} s")
    name = "" if kernel in (None, "", "fast", "exact") else kernel
    if name and name not in _DOUBLE_KERNELS:
        raise ValueError(f"kernel {kernel!r} is not one of the double precision's: {', '.join(_DOUBLE_KERNELS)}")
    out = _core.spectra_double(acc64, time64, 0.0 if dt is None else float(dt), damping64, periods64, free_steps,
                               _threads(threads), name)
    g = out["ground"]
    step_limit = 2.0 * step
    return Spectra(periods=periods64, frequency=1.0 / periods64, damping=damping64,
                   rd=out["rd"], rv=out["rv"], prv=out["prv"], aa=out["aa"], paa=out["paa"], ratio=out["ratio"],
                   t_rd=out["t_rd"], t_rv=out["t_rv"], t_aa=out["t_aa"],
                   pgd=_np.float64(g[0]), t_pgd=_np.float64(g[1]), pgv=_np.float64(g[2]), t_pgv=_np.float64(g[3]),
                   pga=_np.float64(g[4]), t_pga=_np.float64(g[5]), pga_g=_np.float64(g[6]),
                   period_limit=_np.float64(step_limit), _threads_used=1, precision="double")


def response_history(acc, dt=None, *, time=None, period, damping=0.05, factor=1.0, units="g"):
    """The response of the oscillator of one period (s) and damping ratio to the motion, at every
    step of the computation of its spectral values: their peaks are the spectra's values, bit for bit.

    The motion is given as to spectra(). Returns a History.
    """
    acc32, time32, dt32, factor32, scaled = _motion(acc, dt, time, factor, units)
    period32 = _positive("period", period)
    damping32 = _damping("damping", damping)
    if damping32.size != 1:
        raise ValueError("response_history takes one damping ratio")
    _check_units(acc32, time32, dt32, factor32, scaled, period32.reshape(1))
    out = _core.history(acc32, time32, dt32, factor32, scaled, period32, damping32[0])
    return History(period=period32, damping=damping32[0], time=out["time"], rd=out["rd"], rv=out["rv"],
                   aa=out["aa"], substeps=bool(out["substeps"]))


@_dataclass(frozen=True, eq=False)
class RotD:
    """Orientation-independent spectra of two horizontal components, in float64.

    rd (cm), psv (w * rd, cm/s) and psa (w**2 * rd / 981, g) are of shape (percentile, damping,
    period); angle_min and angle_max (degrees, shape (damping, period)) are the angles of the
    smallest and the largest peak, the first on a tie.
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


def rotd(acc1, acc2, dt=None, *, time=None, periods=None, damping=(0.05,), percentiles=(50, 100), angles=180,
         units="g", trim=False, threads=None):
    """RotD spectra of two horizontal components on one step (dt) or one set of times (time).

    For every damping ratio and period, the relative-displacement histories of both components (at
    the points and substeps the spectra use) are combined as u1 cos a + u2 sin a at `angles` angles
    a = k * 180 / angles degrees (exactly 0 and 90 degrees among them where they fall), the peak over
    time taken at each angle, and the percentiles (0 to 100) of those peaks taken by linear
    interpolation between the sorted peaks (numpy's default): 50 gives RotD50, 100 RotD100.
    trim=True cuts the longer component (and time) to the shorter. Returns a RotD.
    """
    if not isinstance(trim, (bool, _np.bool_)):
        raise TypeError(f"trim must be True or False, not {type(trim).__name__}")
    _, a1 = _array("acc1", acc1)
    _, a2 = _array("acc2", acc2)
    if a1.size != a2.size:
        if not trim:
            raise ValueError(f"acc1 holds {a1.size} points and acc2 {a2.size}: give trim=True to cut the longer "
                             "to the shorter")
        n = min(a1.size, a2.size)
        a1, a2 = a1[:n], a2[:n]
        if time is not None:
            _, t32 = _array("time", time)
            if t32.size < n:
                raise ValueError(f"time holds {t32.size} values for the {n} points of the components")
            time = t32[:n]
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
    out = _core.rotd(acc32, acc32b, time32, dt32, scaled, damping32, periods32, int(angles), pct64,
                     _threads(threads))
    w = out["omega"].astype(_np.float64)
    rd = out["rd"]
    return RotD(periods=periods32, damping=damping32, percentiles=pct64, angles=int(angles), rd=rd,
                psv=w * rd, psa=w * w * rd / 981.0, angle_min=out["angle_min"], angle_max=out["angle_max"])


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
    the times of a variable-step record (float32), else None. processing: what korvab.process did
    to the values (float64 then), empty for a record as read."""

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
    step = 0.0
    if dt is not None:
        _positive("dt", dt)
        step = float(dt)  # the readers take the step in double, as korvab-deck does
    if units is not None and units not in ("g", "cm/s2", "m/s2"):
        raise ValueError(f"units must be 'g', 'cm/s2' or 'm/s2', not {units!r}")
    out = _core.read_record(path, step, units or "")
    return Record(path=path, kind=out["kind"], what=out["what"], name=out["name"], station=out["station"],
                  component=out["component"], units=out["units"], npts=out["npts"], dt=out["dt"],
                  start=out["start"], acc=out["acc"], time=out["time"])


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
