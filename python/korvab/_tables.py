"""The tables and pictures of spectra: Spectra.to_frame() and RotD.to_frame() (the tidy table of
korvab-spectra, as a pandas DataFrame), their _repr_html_ (a short table for notebooks) and .plot()
(a matplotlib figure). pandas and matplotlib are imported only when a table or a picture is asked for.
"""

import html as _html
import math as _math

import numpy as _np

from . import _core

# The columns that say which record a row is of, before the quantities: the record's file, its
# names, the units of its values as read, the arithmetic and the processing of the values.
_IDENTITY = ("file", "name", "station", "component", "units_in", "precision", "processing")
# The ground motion's peaks and their times, after the quantities and their times: (column, field).
_GROUND = (("pgd_cm", "pgd"), ("t_pgd_s", "t_pgd"), ("pgv_cm_s", "pgv"), ("t_pgv_s", "t_pgv"),
           ("pga_g", "pga_g"), ("t_pga_s", "t_pga"))
# The quantities RotD gives, by the key of Spectra's field of that column.
_ROTD_FIELDS = {"rd": "rd", "prv": "psv", "paa": "psa"}

_COLUMNS = None


def _spectral_columns():
    """The spectral quantities in the table's order: (column, Spectra field, time column, time field)."""
    global _COLUMNS
    if _COLUMNS is None:
        _COLUMNS = tuple(_core.spectral_columns())
    return _COLUMNS


def columns():
    """Every column of the table, in order."""
    quantities = _spectral_columns()
    return (_IDENTITY + ("damping", "period_s") + tuple(c for c, _, _, _ in quantities)
            + tuple(t for _, _, t, _ in quantities if t) + tuple(c for c, _ in _GROUND))


def _identity(record):
    """What the identity columns hold of a record (or of None, for arrays: empty)."""
    if record is None:
        return {"file": "", "name": "", "station": "", "component": "", "units_in": "", "processing": ""}
    return {"file": record.path, "name": record.name, "station": record.station, "component": record.component,
            "units_in": record.units, "processing": getattr(record, "processing", "")}


def _pair_identity(records):
    """The identity of a pair: the files joined by '+'; each other field the components' own where
    they share it, else both joined ('+', and ' + ' between names, which hold commas and blanks)."""
    if records is None:
        return _identity(None)
    one, two = (_identity(r) for r in records)
    return {k: one[k] if one[k] == two[k] and k != "file" else (" + " if k == "name" else "+").join((one[k], two[k]))
            for k in one}


def _frame(identity, precision, damping, periods, values, repeat=1):
    """A DataFrame of the table's columns: `values` maps a column to an array of its rows (an absent
    column is left empty); damping and periods are repeated to every row, damping ratio by damping
    ratio, periods within each, `repeat` times over."""
    import pandas as pd

    n = repeat * damping.size * periods.size
    data = {k: _np.full(n, identity[k], dtype=object) for k in _IDENTITY if k != "precision"}
    data["precision"] = _np.full(n, precision, dtype=object)
    data["damping"] = _np.tile(_np.repeat(damping, periods.size), repeat)
    data["period_s"] = _np.tile(periods, repeat * damping.size)
    for column in columns():
        if column not in data:
            data[column] = values.get(column, _np.full(n, _np.nan))
    return pd.DataFrame({column: data[column] for column in columns()})


def spectra_frame(s):
    """The tidy table of a Spectra: one row per damping ratio and period."""
    rows = s.damping.size * s.periods.size
    values = {}
    for column, field, time_column, time_field in _spectral_columns():
        values[column] = _np.asarray(getattr(s, field)).reshape(rows)
        if time_column:
            values[time_column] = _np.asarray(getattr(s, time_field)).reshape(rows)
    for column, field in _GROUND:
        peak = getattr(s, field)
        values[column] = _np.full(rows, peak, dtype=_np.asarray(peak).dtype)
    return _frame(_identity(getattr(s, "record", None)), s.precision, s.damping, s.periods, values)


def _percentile_name(p):
    return f"RotD{float(p):g}"


def rotd_frame(r):
    """The tidy table of a RotD: one row per percentile, damping ratio and period; the component is
    RotDnn, the file both files joined by '+', the columns RotD does not give left empty."""
    identity = _pair_identity(getattr(r, "records", None))
    per = r.damping.size * r.periods.size
    values = {}
    for column, field, _, _ in _spectral_columns():
        if field in _ROTD_FIELDS:
            values[column] = _np.asarray(getattr(r, _ROTD_FIELDS[field])).reshape(r.percentiles.size * per)
    frame = _frame(identity, getattr(r, "precision", "program"), r.damping, r.periods, values,
                   repeat=r.percentiles.size)
    frame["component"] = _np.repeat([_percentile_name(p) for p in r.percentiles], per).astype(object)
    return frame


# ---- A short table for notebooks.

_SHOWN = 10  # periods the short table shows, spread over the range


def _shown(count):
    return _np.unique(_np.round(_np.linspace(0, count - 1, min(count, _SHOWN))).astype(int))


def _label(record):
    """What names a record in a picture or a title: its name, else its file; empty for arrays."""
    if record is None:
        return ""
    return record.name or record.path


def _pair_label(records):
    """What names a pair: the components' names, else their files."""
    if not records:
        return ""
    identity = _pair_identity(records)
    return identity["name"] or identity["file"]


def _html_table(title, note, headers, periods, rows):
    e = _html.escape
    out = [f"<div><p>{title}</p><table><thead><tr><th>period (s)</th>"]
    out += [f"<th>{e(h)}</th>" for h in headers]
    out.append("</tr></thead><tbody>")
    for j in _shown(periods.size):
        out.append(f"<tr><td>{float(periods[j]):.4g}</td>")
        out += [f"<td>{float(v[j]):.5g}</td>" for v in rows]
        out.append("</tr>")
    out.append(f"</tbody></table><p>{note}</p></div>")
    return "".join(out)


def _note(shown, count):
    every = "" if shown == count else f"{shown} of {count} periods shown; "
    return _html.escape(f"{every}to_frame() gives every value.")


def spectra_html(s):
    record = getattr(s, "record", None)
    label = _label(record)
    title = (f"<b>Spectra</b>{' of ' + _html.escape(label) if label else ''}: {s.precision} precision, "
             f"{s.damping.size} damping ratio{'s' if s.damping.size != 1 else ''} &times; {s.periods.size} periods; "
             f"PGA {float(s.pga_g):.5g} g at {float(s.t_pga):.5g} s")
    headers = [f"PSA (g), {100 * float(d):g} %" for d in s.damping]
    return _html_table(title, _note(_shown(s.periods.size).size, s.periods.size), headers, s.periods, list(s.paa))


def rotd_html(r):
    label = _pair_label(getattr(r, "records", None))
    title = (f"<b>RotD</b>{' of ' + _html.escape(label) if label else ''}: {getattr(r, 'precision', 'program')} "
             f"precision, {r.angles} angles, {r.damping.size} damping ratio{'s' if r.damping.size != 1 else ''} "
             f"&times; {r.periods.size} periods")
    headers, rows = [], []
    for i, p in enumerate(r.percentiles):
        for k, d in enumerate(r.damping):
            headers.append(f"{_percentile_name(p)} PSA (g), {100 * float(d):g} %")
            rows.append(r.psa[i, k])
    return _html_table(title, _note(_shown(r.periods.size).size, r.periods.size), headers, r.periods, rows)


# ---- Pictures.

# Each kind: the quantity drawn (Spectra's field, RotD's field or None), and the axis' label.
_KINDS = {
    "psa": ("paa", "psa", "pseudo-spectral acceleration PSA (g)"),
    "sa": ("aa", None, "absolute spectral acceleration SA (g)"),
    "sd": ("rd", "rd", "spectral displacement SD (cm)"),
    "tripartite": ("prv", "psv", "pseudo-spectral velocity PSV (cm/s)"),
}


def _axes(kind, ax):
    if not isinstance(kind, str) or kind not in _KINDS:
        raise ValueError(f"kind must be one of {', '.join(map(repr, _KINDS))}, not {kind!r}")
    if ax is None:
        import matplotlib.pyplot as plt

        _, ax = plt.subplots(figsize=(7, 5))
    return ax


def _finish(ax, kind, periods, lines):
    """Draws the lines (label, values) against the periods and lays out the axes."""
    for label, values in lines:
        ax.plot(periods, values, label=label, lw=1.2)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("period T (s)")
    ax.set_ylabel(_KINDS[kind][2])
    ax.grid(True, which="both", alpha=0.3)
    if kind == "tripartite":
        _tripartite_grid(ax)
    if any(label for label, _ in lines):
        ax.legend(fontsize="small")
    ax.figure.tight_layout()
    return ax.figure


def _tripartite_grid(ax):
    """The lines of constant SD (cm) and PSA (g) of a PSV (cm/s) against period picture, by decades."""
    (t0, t1), (v0, v1) = ax.get_xlim(), ax.get_ylim()
    if not (t0 > 0 and v0 > 0):
        return
    t = _np.geomspace(t0, t1, 2)
    w = 2 * _math.pi / t
    # SD = PSV / w, PSA = PSV w / 981: decades of each that cross the picture.
    for name, to_psv, low, high in (("cm", lambda x: x * w, v0 / w.max(), v1 / w.min()),
                                    ("g", lambda x: x * 981.0 / w, v0 * w.min() / 981.0, v1 * w.max() / 981.0)):
        for e in range(_math.floor(_math.log10(low)), _math.ceil(_math.log10(high)) + 1):
            x = 10.0 ** e
            ax.plot(t, to_psv(x), color="0.6", lw=0.5, ls="--", zorder=0)
            ax.annotate(f"{x:g} {name}", xy=(t[-1 if name == "cm" else 0], to_psv(x)[-1 if name == "cm" else 0]),
                        fontsize="x-small", color="0.4", annotation_clip=True)
    ax.set_xlim(t0, t1)
    ax.set_ylim(v0, v1)


def _damping_label(d):
    return f"{100 * float(d):g} %"


def plot_spectra(s, kind="psa", ax=None):
    ax = _axes(kind, ax)
    label = _label(getattr(s, "record", None))
    values = getattr(s, _KINDS[kind][0])
    lines = [(", ".join(x for x in (label, _damping_label(d)) if x), values[k]) for k, d in enumerate(s.damping)]
    return _finish(ax, kind, s.periods, lines)


def plot_rotd(r, kind="psa", ax=None):
    if kind in _KINDS and _KINDS[kind][1] is None:
        raise ValueError(f"RotD gives no {kind.upper()}: kind 'psa', 'sd' or 'tripartite'")
    ax = _axes(kind, ax)
    label = _pair_label(getattr(r, "records", None))
    values = getattr(r, _KINDS[kind][1])
    lines = []
    for i, p in enumerate(r.percentiles):
        for k, d in enumerate(r.damping):
            lines.append((", ".join(x for x in (label, _percentile_name(p), _damping_label(d)) if x), values[i, k]))
    return _finish(ax, kind, r.periods, lines)
