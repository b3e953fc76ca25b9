"""Spectra.to_frame() and RotD.to_frame(): the tidy table of korvab-spectra; their _repr_html_ and
.plot(); pandas and matplotlib imported only when a table or a picture is asked for."""

import dataclasses
import io
import os
import subprocess
import sys
import types

import numpy as np
import pytest

import korvab
from conftest import EXAMPLES, needs

pd = needs("pandas", "python3-pandas")

RECORDS = EXAMPLES / "records"
# The table's columns, in order, as korvab-spectra writes them.
COLUMNS = ["file", "name", "station", "component", "units_in", "precision", "processing", "damping", "period_s",
           "rd_cm", "rv_cm_s", "prv_cm_s", "aa_g", "paa_g", "ratio", "t_rd_s", "t_rv_s", "t_aa_s",
           "pgd_cm", "t_pgd_s", "pgv_cm_s", "t_pgv_s", "pga_g", "t_pga_s"]
# Each spectral column and the field of Spectra it holds.
FIELDS = {"rd_cm": "rd", "rv_cm_s": "rv", "prv_cm_s": "prv", "aa_g": "aa", "paa_g": "paa", "ratio": "ratio",
          "t_rd_s": "t_rd", "t_rv_s": "t_rv", "t_aa_s": "t_aa"}
GROUND = {"pgd_cm": "pgd", "t_pgd_s": "t_pgd", "pgv_cm_s": "pgv", "t_pgv_s": "t_pgv", "pga_g": "pga_g",
          "t_pga_s": "t_pga"}
DAMPING = [0.0, 0.02, 0.05]
PERIODS = [0.05, 0.1, 0.5, 1.0, 3.0]


def loma(angle):
    return korvab.read_record(RECORDS / f"loma_prieta_1989_sf_shafter_{angle}.smc")


def with_record(s, record):
    """The Spectra as spectra() of the record gives it: with the record it is of."""
    if "record" in {f.name for f in dataclasses.fields(type(s))}:
        return dataclasses.replace(s, record=record)
    return types.SimpleNamespace(**{f.name: getattr(s, f.name) for f in dataclasses.fields(s)}, record=record)


@pytest.fixture(scope="module", params=["program", "double"])
def spectra_of_loma(request):
    r = loma(360)
    s = korvab.spectra(r.acc, r.dt, units="cm/s2", damping=DAMPING, periods=PERIODS, precision=request.param)
    return r, s


def test_the_columns_and_rows(spectra_of_loma):
    r, s = spectra_of_loma
    f = korvab.Spectra.to_frame(with_record(s, r))
    assert list(f.columns) == COLUMNS
    assert len(f) == len(DAMPING) * len(PERIODS)
    assert (f.file == str(RECORDS / "loma_prieta_1989_sf_shafter_360.smc")).all()
    assert (f.name == r.name).all() and (f.station == r.station).all() and (f.component == "360").all()
    assert (f.units_in == "cm/s2").all() and (f.precision == s.precision).all() and (f.processing == "").all()
    # Damping ratio by damping ratio, the periods within each.
    np.testing.assert_array_equal(f.damping.to_numpy(), np.repeat(s.damping, len(PERIODS)))
    np.testing.assert_array_equal(f.period_s.to_numpy(), np.tile(s.periods, len(DAMPING)))


def test_every_value_is_the_result_s_own(spectra_of_loma):
    """Each column holds its field's values, bit for bit and in the field's type: float32 under
    "program", float64 under "double"."""
    _, s = spectra_of_loma
    f = s.to_frame()
    kind = np.float32 if s.precision == "program" else np.float64
    for column, field in FIELDS.items():
        values = f[column].to_numpy().reshape(s.damping.size, s.periods.size)
        assert values.dtype == kind, column
        np.testing.assert_array_equal(values, getattr(s, field), err_msg=column)
    for column, field in GROUND.items():
        assert f[column].dtype == kind and (f[column] == getattr(s, field)).all(), column


def test_the_csv_holds_the_shortest_decimals(spectra_of_loma):
    """Written by to_csv, each value is the shortest decimal that reads back to it in its own type."""
    _, s = spectra_of_loma
    kind = np.float32 if s.precision == "program" else np.float64
    text = s.to_frame().to_csv(index=False)
    rows = [line.split(",") for line in text.splitlines()[1:]]
    k = COLUMNS.index("rd_cm")
    for row, value in zip(rows, s.rd.reshape(-1)):
        assert row[k] == repr(float(value)) if kind is np.float64 else row[k] == str(value)
        assert kind(row[k]) == value
    back = pd.read_csv(io.StringIO(text), keep_default_na=False, dtype={c: str for c in COLUMNS[:7]})
    assert list(back.columns) == COLUMNS and (back.file == "").all()


def test_arrays_have_no_record():
    s = korvab.spectra(np.sin(np.arange(500) * 0.1) * 0.2, 0.01, periods=[0.2, 1.0])
    f = s.to_frame()
    for column in ("file", "name", "station", "component", "units_in", "processing"):
        assert (f[column] == "").all(), column


def test_rotd_rows_in_the_same_table():
    r360, r270 = loma(360), loma(270)
    n = r360.npts
    r = korvab.rotd(r360.acc, r270.acc[:n], r360.dt, units="cm/s2", damping=DAMPING[1:], periods=PERIODS,
                    percentiles=(50, 84.1, 100))
    f = r.to_frame()
    assert list(f.columns) == COLUMNS and len(f) == 3 * 2 * len(PERIODS)
    assert list(f.component.unique()) == ["RotD50", "RotD84.1", "RotD100"]
    np.testing.assert_array_equal(f.rd_cm.to_numpy(), r.rd.reshape(-1))
    np.testing.assert_array_equal(f.prv_cm_s.to_numpy(), r.psv.reshape(-1))
    np.testing.assert_array_equal(f.paa_g.to_numpy(), r.psa.reshape(-1))
    np.testing.assert_array_equal(f.damping.to_numpy(), np.tile(np.repeat(r.damping, len(PERIODS)), 3))
    for column in ("rv_cm_s", "aa_g", "ratio", "t_rd_s", "t_rv_s", "t_aa_s", *GROUND):
        assert f[column].isna().all(), column
    assert (f.file == "").all()
    # With its components' records: the files joined, what they share kept.
    g = dataclasses.replace(r, records=(r360, r270)).to_frame()
    assert (g.file == f"{r360.path}+{r270.path}").all()
    assert (g.station == r360.station).all() and (g.units_in == "cm/s2").all()
    assert (g.name == f"{r360.name} + {r270.name}").all() and r360.name != r270.name


def test_the_short_table_for_notebooks():
    r = loma(360)
    s = korvab.spectra(r.acc, r.dt, units="cm/s2", damping=[0.02, 0.05], precision="program")
    named = with_record(s, dataclasses.replace(r, name="Loma <Prieta> & 360"))
    page = korvab.Spectra._repr_html_(named)
    assert "Loma &lt;Prieta&gt; &amp; 360" in page and "<Prieta>" not in page
    assert page.count("<tr>") == 1 + 10 and "10 of 143 periods shown" in page
    assert "<th>PSA (g), 2 %</th><th>PSA (g), 5 %</th>" in page
    # The first and the last period are among those shown, with their values.
    assert f"<td>{float(s.periods[0]):.4g}</td><td>{float(s.paa[0, 0]):.5g}</td>" in page
    assert f"<td>{float(s.periods[-1]):.4g}</td><td>{float(s.paa[0, -1]):.5g}</td>" in page
    few = korvab.spectra(r.acc, r.dt, units="cm/s2", periods=[0.1, 1.0])._repr_html_()
    assert few.count("<tr>") == 3 and "periods shown" not in few
    rd = korvab.rotd(r.acc, r.acc, r.dt, units="cm/s2", periods=[0.1, 1.0])._repr_html_()
    assert "<th>RotD50 PSA (g), 5 %</th><th>RotD100 PSA (g), 5 %</th>" in rd


def lines_of(fig):
    return [(line.get_label(), line.get_ydata()) for line in fig.axes[0].get_lines() if not line.get_label().startswith("_")]


@pytest.mark.parametrize("kind, field", [("psa", "paa"), ("sa", "aa"), ("sd", "rd"), ("tripartite", "prv")])
def test_pictures_of_each_kind(kind, field):
    needs("matplotlib", "python3-matplotlib")
    import matplotlib.figure

    r = loma(360)
    s = with_record(korvab.spectra(r.acc, r.dt, units="cm/s2", damping=[0.02, 0.05]), r)
    fig = korvab.Spectra.plot(s, kind)
    assert isinstance(fig, matplotlib.figure.Figure)
    drawn = lines_of(fig)
    assert [label for label, _ in drawn] == [f"{r.name}, 2 %", f"{r.name}, 5 %"]
    for (_, y), values in zip(drawn, getattr(s, field)):
        np.testing.assert_array_equal(y, values)
    ax = fig.axes[0]
    assert ax.get_xscale() == "log" and ax.get_xlabel() == "period T (s)"
    grid = [line for line in ax.get_lines() if line.get_label().startswith("_")]
    assert bool(grid) == (kind == "tripartite")
    out = io.BytesIO()
    fig.savefig(out, format="png")
    assert out.getvalue()[:8] == b"\x89PNG\r\n\x1a\n" and len(out.getvalue()) > 10000


def test_pictures_on_the_caller_s_axes_and_of_rotd():
    needs("matplotlib", "python3-matplotlib")
    import matplotlib.pyplot as plt

    r360 = loma(360)
    s = korvab.spectra(r360.acc, r360.dt, units="cm/s2", periods=PERIODS)
    rd = korvab.rotd(r360.acc, r360.acc, r360.dt, units="cm/s2", periods=PERIODS)
    fig, (left, right) = plt.subplots(1, 2)
    assert s.plot(ax=left) is fig and rd.plot("sd", ax=right) is fig
    assert [label for label, _ in lines_of(fig)] == ["5 %"]
    labels = [line.get_label() for line in right.get_lines()]
    assert labels == ["RotD50, 5 %", "RotD100, 5 %"]
    np.testing.assert_array_equal(right.get_lines()[1].get_ydata(), rd.rd[1, 0])
    with pytest.raises(ValueError, match="RotD gives no SA"):
        rd.plot("sa")
    for bad in ("PSA", "velocity", None):
        with pytest.raises(ValueError, match="kind must be one of"):
            s.plot(bad)
    plt.close("all")


def test_pandas_and_matplotlib_only_when_asked_for():
    code = """
import sys, numpy as np, korvab
s = korvab.spectra(np.sin(np.arange(500) * 0.1) * 0.2, 0.01, periods=[0.2, 1.0])
s._repr_html_()
assert "pandas" not in sys.modules and "matplotlib" not in sys.modules, "imported with korvab"
s.to_frame()
assert "pandas" in sys.modules and "matplotlib" not in sys.modules, "to_frame"
s.plot()
assert "matplotlib" in sys.modules
print("ok")
"""
    needs("matplotlib", "python3-matplotlib")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                          env={**os.environ, "MPLBACKEND": "Agg"})
    assert done.returncode == 0 and done.stdout.strip() == "ok", done.stderr

