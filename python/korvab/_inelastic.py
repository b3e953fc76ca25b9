"""Yielding oscillators: constant-ductility and constant-strength spectra, and one run's histories.

The oscillator has viscous damping of its initial stiffness and a bilinear force-deformation law with
kinematic hardening (post-yield stiffness alpha times the initial one). It is solved event to event,
exactly for a ground acceleration linear between the record's points, in double precision. See
docs/python.md ("Yielding oscillators") and docs/kernel.md, section 14.
"""

import numbers as _numbers
import warnings as _warnings
from dataclasses import dataclass as _dataclass

import numpy as _np

from . import _core

G = 981.0  # cm/s**2: the g of the results' C_y, as the program takes it
_TO_CM = {"g": G, "cm/s2": 1.0, "m/s2": 100.0}


# ---- Arguments

def _real(name, value):
    if isinstance(value, bool) or not isinstance(value, (_numbers.Real, _np.floating, _np.integer)):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    v = float(value)
    if not _np.isfinite(v):
        raise ValueError(f"{name} = {value!r} is not finite")
    return v


def _reals(name, values):
    """A non-empty one-dimensional array of finite reals, as float64 (a number is an array of one)."""
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{name} must be an array of numbers, not {type(values).__name__}")
    try:
        a = _np.asarray(values)
    except (TypeError, ValueError) as e:
        raise ValueError(f"{name} must be a one-dimensional array of numbers ({e})") from None
    if a.dtype.kind not in "fiu":
        raise TypeError(f"{name} must hold real numbers (floats or integers), not {a.dtype}")
    if a.ndim == 0:
        a = a.reshape(1)
    if a.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {a.shape}")
    if a.size == 0:
        raise ValueError(f"{name} is empty")
    a = _np.ascontiguousarray(a, dtype=_np.float64)
    bad = _np.flatnonzero(~_np.isfinite(a))
    if bad.size:
        raise ValueError(f"{name}[{bad[0]}] = {a[bad[0]]!r} is not finite")
    return a


def _damping(value):
    z = _real("damping", value)
    if not 0 <= z < 1:
        raise ValueError(f"damping = {value!r} is outside the range 0 <= damping ratio < 1")
    return z


def _alpha(value):
    a = _real("alpha", value)
    if not 0 <= a < 1:
        raise ValueError(f"alpha = {value!r} is outside the range 0 <= alpha < 1 (the post-yield stiffness "
                         "over the initial one)")
    return a


def _periods(periods):
    if periods is None:
        from . import standard_periods
        return standard_periods().astype(_np.float64)
    p = _reals("periods", periods)
    bad = _np.flatnonzero(~(p > 0))
    if bad.size:
        raise ValueError(f"periods[{bad[0]}] = {p[bad[0]]!r} is not greater than zero")
    return p


def _threads(threads):
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, _np.integer)):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads = {threads} is not a number of threads (1 or more)")
    return int(min(threads, 1 << 16))


def _motion(acc, dt, units):
    """The accelerations in cm/s**2 (float64) and the step, from a Record or from an array and dt."""
    from . import Record
    if isinstance(acc, Record):
        record = acc
        if dt is not None:
            raise TypeError("dt comes from the Record: give the record alone, and the other arguments by name "
                            "(period=..., damping=...)")
        if units is not None:
            raise TypeError("units come from the Record: give the record alone")
        if record.time is not None or not record.dt > 0:
            raise ValueError(f"{record.path}: the record has a variable step; the yielding oscillators take a "
                             "uniform step")
        if record.units not in _TO_CM:
            raise ValueError(f"{record.path}: the record's units are not known: give record.acc, record.dt and "
                             "units='g', 'cm/s2' or 'm/s2'")
        acc, dt, units = record.acc, record.dt, record.units
    if units is None:
        units = "g"
    if not isinstance(units, str) or units not in _TO_CM:
        raise ValueError(f"units must be 'g', 'cm/s2' or 'm/s2', not {units!r}")
    if dt is None:
        raise TypeError("give dt, the uniform time step (s), or a Record")
    step = _real("dt", dt)
    if not step > 0:
        raise ValueError(f"dt = {dt!r} is not greater than zero")
    a = _reals("acc", acc)
    if a.size < 2:
        raise ValueError(f"acc holds {a.size} point; a motion needs at least two")
    cm = a * _TO_CM[units]
    if not _np.all(_np.isfinite(cm)):
        raise ValueError(f"acc holds a value that is not finite once in cm/s**2 (units={units!r})")
    return cm, step


# ---- The spectra

@_dataclass(frozen=True, eq=False)
class InelasticSpectra:
    """Constant-ductility (kind "ductility") or constant-strength (kind "strength") spectra of a
    yielding oscillator, float64 arrays of shape (target, period) unless said otherwise.

    The targets are `ductility` (kind "ductility") or `strength_reduction` (kind "strength"); the other
    is None. cy: the yield strength coefficient f_y / (m g); r_mu: the strength reduction f_o / f_y
    (f_o the elastic peak force); mu: the ductility reached; u_max_cm and t_max (s): the peak
    deformation and its time; u_residual_cm: the plastic offset at the end; u_final_cm: the
    deformation at the last point; excursions (int): entries into a yielding branch;
    hysteretic_energy (cm**2/s**2, per unit mass); reached (bool): the target was found (where it is
    not, the values are those of the weakest strength tried, 0.001 f_o). Per period: elastic_cy
    (f_o / (m g)), u_elastic_cm (the elastic peak deformation), strengths_tried (the runs of the
    search). events and intervals: over those runs.
    """

    kind: str
    periods: _np.ndarray
    damping: float
    alpha: float
    ductility: object
    strength_reduction: object
    cy: _np.ndarray
    r_mu: _np.ndarray
    mu: _np.ndarray
    u_max_cm: _np.ndarray
    t_max: _np.ndarray
    u_residual_cm: _np.ndarray
    u_final_cm: _np.ndarray
    excursions: _np.ndarray
    hysteretic_energy: _np.ndarray
    reached: _np.ndarray
    elastic_cy: _np.ndarray
    u_elastic_cm: _np.ndarray
    strengths_tried: _np.ndarray
    events: int
    intervals: int

    @property
    def targets(self):
        """The ductilities or the strength reductions, whichever the spectra are of."""
        return self.ductility if self.kind == "ductility" else self.strength_reduction

    def __repr__(self):
        name = "ductilities" if self.kind == "ductility" else "strength reductions"
        missed = int(_np.count_nonzero(~self.reached))
        return (f"InelasticSpectra({self.targets.size} {name} x {self.periods.size} periods, damping={self.damping:g}, "
                f"alpha={self.alpha:g}" + (f", {missed} not reached)" if missed else ")"))

    def unreached(self):
        """The (target, period) pairs whose target was not found, in order."""
        t, p = _np.nonzero(~self.reached)
        return [(float(self.targets[i]), float(self.periods[j])) for i, j in zip(t, p)]

    def to_frame(self):
        """A pandas DataFrame, one row per target and period (pandas is imported here)."""
        import pandas as pd
        nt, np_ = self.cy.shape
        name = "ductility" if self.kind == "ductility" else "strength_reduction"
        columns = {
            name: _np.repeat(self.targets, np_),
            "period": _np.tile(self.periods, nt),
            "cy": self.cy.ravel(), "r_mu": self.r_mu.ravel(), "mu": self.mu.ravel(),
            "u_max_cm": self.u_max_cm.ravel(), "t_max": self.t_max.ravel(),
            "u_residual_cm": self.u_residual_cm.ravel(), "u_final_cm": self.u_final_cm.ravel(),
            "excursions": self.excursions.ravel(), "hysteretic_energy": self.hysteretic_energy.ravel(),
            "reached": self.reached.ravel(),
        }
        return pd.DataFrame(columns)

    def plot(self, quantity=None, ax=None):
        """Draws one line per target against the period (log axis) on the matplotlib Axes `ax` (by
        default a new figure's) and returns it; matplotlib is imported here. quantity: a field of shape
        (target, period), by default "cy" for constant ductility and "mu" for constant strength. The
        points whose target was not reached are left out of the lines and marked with an x."""
        import matplotlib.pyplot as plt
        quantity = quantity or ("cy" if self.kind == "ductility" else "mu")
        values = getattr(self, quantity, None)
        if not isinstance(values, _np.ndarray) or values.shape != self.cy.shape:
            raise ValueError(f"{quantity!r} is not a field of shape (target, period) of InelasticSpectra")
        if ax is None:
            _, ax = plt.subplots()
        label = "μ" if self.kind == "ductility" else "R"
        for k, target in enumerate(self.targets):
            y = _np.where(self.reached[k], values[k].astype(_np.float64), _np.nan)
            line, = ax.plot(self.periods, y, label=f"{label} = {target:g}")
            missed = ~self.reached[k]
            if missed.any():
                ax.plot(self.periods[missed], values[k][missed], "x", color=line.get_color())
        ax.set_xscale("log")
        ax.set_xlabel("period (s)")
        ax.set_ylabel(quantity)
        ax.legend()
        return ax


def _warn_unreached(s):
    missed = s.unreached()
    if not missed:
        return
    from . import KorvabWarning
    targets = sorted({t for t, _ in missed})
    shown = ", ".join(f"{t:g}" for t in targets[:5]) + (" ..." if len(targets) > 5 else "")
    _warnings.warn(f"{len(missed)} ordinate{'s' if len(missed) != 1 else ''} not reached (ductility {shown}): "
                   "no strength down to 0.001 f_o gives it; those values are the weakest strength's "
                   "(reached is False there, unreached() lists them)", KorvabWarning, stacklevel=3)


def _spectra(kind, acc, dt, periods, damping, targets, alpha, units, threads):
    cm, step = _motion(acc, dt, units)
    p = _periods(periods)
    z = _damping(damping)
    a = _alpha(alpha)
    n = _threads(threads)
    out = _core.inelastic_spectrum(cm, step, p, z, targets, a, kind, n)
    fo = out["fo"]
    return InelasticSpectra(
        kind=kind, periods=p, damping=z, alpha=a,
        ductility=targets if kind == "ductility" else None,
        strength_reduction=targets if kind == "strength" else None,
        cy=out["cy"], r_mu=out["r_mu"], mu=out["mu"], u_max_cm=out["u_max"], t_max=out["t_max"],
        u_residual_cm=out["u_residual"], u_final_cm=out["u_final"], excursions=out["excursions"],
        hysteretic_energy=out["hysteretic"], reached=out["reached"], elastic_cy=fo / G, u_elastic_cm=out["uo"],
        strengths_tried=out["strengths_tried"], events=int(out["events"]), intervals=int(out["intervals"]))


def inelastic(acc, dt=None, *, periods=None, damping=0.05, ductility=(1, 1.5, 2, 4, 6), alpha=0.0, units=None,
              threads=None):
    """Constant-ductility spectra: for each period and target ductility, the largest yield strength whose
    peak deformation is that many times the yield deformation.

    acc: a Record (its step and units taken from it) or the accelerations at a uniform step dt (s), in
    units "g" (the default), "cm/s2" or "m/s2". periods (s): by default the standard 143. damping: the
    ratio of the initial stiffness's critical damping, 0 <= damping < 1. ductility: targets of at least
    1. alpha: the post-yield stiffness over the initial one, 0 <= alpha < 1. threads: by default every
    processor the process may use; any number gives the same bits.

    For each period f_y / f_o is scanned from 1 down by factors of 0.99 to 0.001, the strongest bracket
    where the ductility crosses the target is narrowed to 1e-4 on it; ductility 1 is the elastic run.
    A crossing narrower than one scan step can be missed. Returns an InelasticSpectra; a target the
    scan does not reach is flagged in `reached` and warned of (KorvabWarning).
    """
    mus = _reals("ductility", ductility)
    bad = _np.flatnonzero(~(mus >= 1))
    if bad.size:
        raise ValueError(f"ductility[{bad[0]}] = {mus[bad[0]]!r} is below 1")
    s = _spectra("ductility", acc, dt, periods, damping, mus, alpha, units, threads)
    _warn_unreached(s)
    return s


def ductility_demand(acc, dt=None, *, periods=None, damping=0.05, strength_reduction=(1, 1.5, 2, 4, 6), alpha=0.0,
                     units=None, threads=None):
    """Constant-strength spectra: for each period and strength reduction R > 0, the ductility demand of
    the oscillator of yield strength f_o / R (f_o the elastic peak force); R = 1 gives ductility 1
    exactly. The other arguments are those of inelastic(). Returns an InelasticSpectra."""
    rs = _reals("strength_reduction", strength_reduction)
    bad = _np.flatnonzero(~(rs > 0))
    if bad.size:
        raise ValueError(f"strength_reduction[{bad[0]}] = {rs[bad[0]]!r} is not greater than zero")
    return _spectra("strength", acc, dt, periods, damping, rs, alpha, units, threads)


# ---- One run

_EVENT = _np.dtype([("time", _np.float64), ("from", _np.int8), ("to", _np.int8), ("deformation", _np.float64)])


@_dataclass(frozen=True, eq=False)
class InelasticHistory:
    """One run of a yielding oscillator from rest, float64 arrays of the record's length.

    time (s), deformation (cm), velocity (cm/s), force (the resisting force per unit mass, cm/s**2) at
    the record's points, and branch (int8) there: 0 elastic, 1 yielding upward, -1 downward. events:
    a structured array of every yield and unloading in order, fields time (s), from and to (the
    branches) and deformation (cm). The run's summary: fy (cm/s**2), uy_cm (f_y / k), u_max_cm and
    t_max (the peak |deformation| of the continuous response and its time), mu, u_residual_cm (the
    plastic offset at the end), u_final_cm, excursions, and the energies per unit mass at the end
    (cm**2/s**2, Uang and Bertero's relative ones): input_energy, kinetic_energy, damping_energy,
    strain_energy (recoverable), hysteretic_energy.
    """

    period: float
    damping: float
    alpha: float
    yield_strength: float
    fy: float
    time: _np.ndarray
    deformation: _np.ndarray
    velocity: _np.ndarray
    force: _np.ndarray
    branch: _np.ndarray
    events: _np.ndarray
    uy_cm: float
    u_max_cm: float
    t_max: float
    mu: float
    u_residual_cm: float
    u_final_cm: float
    excursions: int
    input_energy: float
    kinetic_energy: float
    damping_energy: float
    strain_energy: float
    hysteretic_energy: float

    def __repr__(self):
        return (f"InelasticHistory(period={self.period:g} s, cy={self.yield_strength:g}, mu={self.mu:.4g}, "
                f"{self.excursions} excursions, {self.time.size} points)")

    def to_frame(self):
        """A pandas DataFrame of the histories, one row per point (pandas is imported here)."""
        import pandas as pd
        return pd.DataFrame({"time": self.time, "deformation": self.deformation, "velocity": self.velocity,
                             "force": self.force, "branch": self.branch})

    def plot(self, ax=None):
        """Draws the force against the deformation (the hysteresis loops) on the matplotlib Axes `ax` (by
        default a new figure's) and returns it; matplotlib is imported here."""
        import matplotlib.pyplot as plt
        if ax is None:
            _, ax = plt.subplots()
        ax.plot(self.deformation, self.force / G, lw=0.8)
        ax.set_xlabel("deformation (cm)")
        ax.set_ylabel("resisting force / (m g)")
        return ax


def inelastic_history(acc, dt=None, *, period, yield_strength, damping=0.05, alpha=0.0, units=None):
    """One run of the yielding oscillator of `period` (s) and yield strength coefficient
    `yield_strength` (C_y = f_y / (m g), as InelasticSpectra.cy) from rest through the motion (a Record,
    or accelerations at the uniform step dt, as to inelastic()). Returns an InelasticHistory."""
    cm, step = _motion(acc, dt, units)
    t = _real("period", period)
    if not t > 0:
        raise ValueError(f"period = {period!r} is not greater than zero")
    cy = _real("yield_strength", yield_strength)
    if not cy > 0:
        raise ValueError(f"yield_strength = {yield_strength!r} is not greater than zero")
    z = _damping(damping)
    a = _alpha(alpha)
    out = _core.inelastic_history(cm, step, t, z, cy * G, a)
    n = out["u"].size
    events = _np.empty(out["event_time"].size, dtype=_EVENT)
    events["time"], events["from"], events["to"] = out["event_time"], out["event_from"], out["event_to"]
    events["deformation"] = out["event_u"]
    return InelasticHistory(
        period=t, damping=z, alpha=a, yield_strength=cy, fy=cy * G, time=_np.arange(n) * step,
        deformation=out["u"], velocity=out["v"], force=out["force"], branch=out["branch"], events=events,
        uy_cm=out["uy"], u_max_cm=out["u_max"], t_max=out["t_max"], mu=out["mu"],
        u_residual_cm=out["plastic_offset"], u_final_cm=out["u_final"], excursions=int(out["excursions"]),
        input_energy=out["input_energy"], kinetic_energy=out["kinetic_energy"],
        damping_energy=out["damping_energy"], strain_energy=out["strain_energy"],
        hysteretic_energy=out["hysteretic_energy"])
