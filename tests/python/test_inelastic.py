"""The yielding oscillators through the module: the spectra's fields against one another, against the
runs of inelastic_history and against the double-precision elastic spectra; a closed form and the
elastic strength through the Python arguments (units, records, strengths as C_y); the refused
arguments; the tables, the pictures and the example of docs/python.md."""

import contextlib
import io
import math
import os
import re
import warnings

import numpy as np
import pytest

import korvab
from conftest import EXAMPLES, SOURCE, needs

G = 981.0
PERIODS = [0.05, 0.2, 0.5, 1.0, 2.0, 5.0]


@pytest.fixture(scope="module")
def acc():
    values = []
    for line in (EXAMPLES / "elcentro" / "elcentro.dat").read_text().splitlines():
        if not line.startswith("#"):
            values += [float(line[i:i + 10]) for i in range(0, len(line) - 9, 10)]
    return np.array(values[:1560], dtype=np.float32)


@pytest.fixture(scope="module")
def spectra(acc):
    return korvab.inelastic(acc, 0.02, periods=PERIODS, ductility=(1, 1.5, 2, 4, 6))


def test_fields_agree_with_one_another_and_with_the_elastic_spectra(acc, spectra):
    s = spectra
    shape = (5, len(PERIODS))
    for name in ("cy", "r_mu", "mu", "u_max_cm", "t_max", "u_residual_cm", "u_final_cm", "excursions",
                 "hysteretic_energy", "reached"):
        assert getattr(s, name).shape == shape, name
        assert np.all(np.isfinite(getattr(s, name))), name
    assert s.reached.all() and s.unreached() == []
    assert np.all(np.abs(s.mu[1:] - np.array([1.5, 2, 4, 6])[:, None]) <= 1e-4)
    # R_mu is f_o / f_y, and C_y f_y / g: their product is the elastic strength coefficient.
    np.testing.assert_allclose(s.cy * s.r_mu, np.broadcast_to(s.elastic_cy, shape), rtol=1e-14)
    # mu = 1 is the elastic run: f_y = f_o, no excursion, the elastic peak.
    assert np.all(s.mu[0] == 1) and np.all(s.r_mu[0] == 1) and np.all(s.cy[0] == s.elastic_cy)
    assert np.all(s.excursions[0] == 0) and np.all(s.u_max_cm[0] == s.u_elastic_cm)
    # The strongest strength of each ductility: weaker for a larger one.
    assert np.all(np.diff(s.cy, axis=0) < 0)
    # The peak deformation is mu times the yield deformation C_y g / omega**2.
    w2 = (2 * np.pi / s.periods) ** 2
    np.testing.assert_allclose(s.u_max_cm, s.mu * s.cy * G / w2, rtol=1e-12)
    # f_o is the double-precision elastic spectrum's: the same continuous peak.
    e = korvab.spectra(acc, 0.02, periods=PERIODS, damping=0.05, precision="double")
    assert np.array_equal(s.u_elastic_cm, e.rd[0])
    np.testing.assert_allclose(s.elastic_cy, e.paa[0], rtol=1e-12)
    assert np.all(s.strengths_tried > 1) and 0 < s.events < s.intervals


@pytest.mark.parametrize("period", [0.05, 0.5, 2.0])
def test_a_hair_above_and_below_the_elastic_strength(acc, spectra, period):
    j = PERIODS.index(period)
    cy = float(spectra.elastic_cy[j])
    above = korvab.inelastic_history(acc, 0.02, period=period, yield_strength=cy * (1 + 1e-9))
    below = korvab.inelastic_history(acc, 0.02, period=period, yield_strength=cy * (1 - 1e-6))
    assert above.excursions == 0 and above.mu <= 1 and above.events.size == 0
    assert abs(above.u_max_cm - spectra.u_elastic_cm[j]) <= 1e-12 * spectra.u_elastic_cm[j]
    assert below.excursions == 1 and abs(below.mu - 1) <= 1e-5


def test_histories_agree_with_the_spectra_and_balance_their_energies(acc, spectra):
    for alpha, damping in ((0.0, 0.05), (0.05, 0.02), (0.001, 0.1)):
        for j, period in enumerate(PERIODS):
            s = spectra if (alpha, damping) == (0.0, 0.05) else None
            cy = float(spectra.cy[3, j]) if s else float(spectra.elastic_cy[j]) / 3
            h = korvab.inelastic_history(acc, 0.02, period=period, yield_strength=cy, damping=damping, alpha=alpha)
            where = f"T {period} alpha {alpha} damping {damping}"
            if s:
                # The run at the spectrum's strength is the spectrum's own, bit for bit.
                assert h.mu == s.mu[3, j] and h.u_max_cm == s.u_max_cm[3, j] and h.t_max == s.t_max[3, j], where
                assert h.excursions == s.excursions[3, j] and h.u_residual_cm == s.u_residual_cm[3, j], where
                assert h.hysteretic_energy == s.hysteretic_energy[3, j], where
            total = h.kinetic_energy + h.damping_energy + h.strain_energy + h.hysteretic_energy
            assert abs(h.input_energy - total) <= 1e-9 * abs(h.input_energy), where
            assert h.hysteretic_energy > 0 and h.strain_energy >= 0 and h.damping_energy > 0, where
            n = acc.size
            assert h.time.shape == h.deformation.shape == h.velocity.shape == h.force.shape == h.branch.shape == (n,)
            assert h.time[-1] == pytest.approx(0.02 * (n - 1))
            assert h.u_final_cm == h.deformation[-1]
            assert h.mu == pytest.approx(h.u_max_cm / h.uy_cm, rel=1e-15)
            # The continuous peak is at least every point's, and the points come within a step of it.
            assert np.abs(h.deformation).max() <= h.u_max_cm
            # The force stays within the yield lines, and on them where the branch is a yielding one.
            w2 = (2 * np.pi / period) ** 2
            elastic_part = h.force - alpha * w2 * h.deformation
            limit = (1 - alpha) * h.fy
            assert np.all(np.abs(elastic_part) <= limit * (1 + 1e-9)), where
            yielding = h.branch != 0
            np.testing.assert_allclose(elastic_part[yielding], h.branch[yielding] * limit, rtol=1e-9)
            # Events alternate from and to the elastic branch, and the branch at each point is the
            # branch after the last event before it.
            ev = h.events
            assert np.all(np.diff(ev["time"]) >= 0)
            assert np.all((ev["from"] == 0) != (ev["to"] == 0))
            assert np.all(ev["from"][1:] == ev["to"][:-1]) and (ev.size == 0 or ev["from"][0] == 0)
            assert np.count_nonzero(ev["to"] != 0) == h.excursions
            last = np.searchsorted(ev["time"], h.time, side="right") - 1
            after = np.where(last >= 0, ev["to"][np.maximum(last, 0)], 0)
            # A point an event falls on (to rounding) may show either branch.
            near = np.abs(h.time - ev["time"][np.maximum(last, 0)]) < 1e-9
            assert np.all((h.branch == after) | near), where


def test_constant_strength_at_the_constant_ductility_strengths(acc, spectra):
    # The demand at R = R_mu of each ordinate is its target ductility; R = 1 is the elastic run exactly.
    for k, mu in enumerate((1.5, 2, 4, 6), start=1):
        for j, period in enumerate(PERIODS):
            d = korvab.ductility_demand(acc, 0.02, periods=[period], strength_reduction=(1, spectra.r_mu[k, j]))
            assert d.mu[0, 0] == 1 and d.excursions[0, 0] == 0 and d.cy[0, 0] == spectra.elastic_cy[j]
            # f_o / (f_o / f_y) is f_y to a rounding or two.
            assert d.cy[1, 0] == pytest.approx(spectra.cy[k, j], rel=1e-14)
            assert d.mu[1, 0] == pytest.approx(mu, abs=1e-4 + 1e-9)
    assert d.ductility is None and d.kind == "strength" and d.targets is d.strength_reduction


@pytest.mark.parametrize("r", [0.55, 0.7, 0.9])
def test_step_load_on_an_undamped_perfectly_plastic_oscillator(r):
    # m a0 = r f_y, constant from the first point: mu = 1 / (2 (1 - r)), cos(omega t_y) = 1 - 1/r.
    period, cy = 1.0, 0.2
    a0 = r * cy * G
    dt = 0.001
    n = int(3 * period / dt)  # past the peak, which comes within 1.7 periods at r = 0.9
    h = korvab.inelastic_history(np.full(n, a0), dt, period=period, yield_strength=cy, damping=0.0, units="cm/s2")
    omega = 2 * math.pi / period
    assert h.mu == pytest.approx(1 / (2 * (1 - r)), abs=1e-9)
    assert math.cos(omega * h.events["time"][0]) == pytest.approx(1 - 1 / r, abs=1e-9)
    assert h.events["to"][0] == -1  # the ground pushes up, the mass lags: yielding downward


def test_unreached_target_is_flagged_and_warned_never_a_silent_nan(acc):
    with pytest.warns(korvab.KorvabWarning, match=r"not reached \(ductility 1e\+06\)"):
        s = korvab.inelastic(acc, 0.02, periods=[0.5, 40.0], ductility=(2, 1e6))
    assert s.reached[0].all() and not s.reached[1].any()
    assert s.unreached() == [(1e6, 0.5), (1e6, 40.0)]
    assert np.all(np.isfinite(s.cy)) and np.all(np.isfinite(s.mu))
    np.testing.assert_allclose(s.r_mu[1], 1 / 0.99 ** 687, rtol=1e-9)
    assert "2 not reached" in repr(s)


def test_records_units_and_threads_give_the_same_bits(acc, tmp_path):
    path = tmp_path / "elcentro.txt"
    np.savetxt(path, acc, fmt="%.5f")
    record = korvab.read_record(path, dt=0.02, units="g")
    assert np.array_equal(record.acc, acc)
    ref = korvab.inelastic(acc, 0.02, periods=[0.3, 1.5], ductility=(2, 4), threads=1)
    cm = acc.astype(np.float64) * G
    names = ("cy", "mu", "u_max_cm", "t_max", "u_residual_cm", "excursions", "hysteretic_energy")
    for other in (korvab.inelastic(record, periods=[0.3, 1.5], ductility=(2, 4)),
                  korvab.inelastic(cm, 0.02, periods=[0.3, 1.5], ductility=(2, 4), units="cm/s2", threads=4)):
        for name in names:
            assert np.array_equal(getattr(other, name), getattr(ref, name)), name
        assert np.array_equal(other.strengths_tried, ref.strengths_tried) and other.events == ref.events
    # In m/s**2 each value is times 100, a rounding from the values in g times 981.
    other = korvab.inelastic(acc.astype(np.float64) * 9.81, 0.02, periods=[0.3, 1.5], ductility=(2, 4), units="m/s2")
    np.testing.assert_allclose(other.cy, ref.cy, rtol=1e-6)
    h = korvab.inelastic_history(record, period=1.5, yield_strength=float(ref.cy[1, 1]))
    assert h.mu == ref.mu[1, 1]


def test_a_variable_step_record_is_refused(tmp_path):
    path = tmp_path / "uneven.txt"
    path.write_text("".join(f"{t:.3f} {0.1 * (-1) ** k}\n" for k, t in enumerate(np.r_[0:0.1:0.01, 0.105, 0.12])))
    record = korvab.read_record(path, units="g")
    assert record.time is not None
    with pytest.raises(ValueError, match="variable step"):
        korvab.inelastic(record, periods=[1.0])


BAD = [
    # (function, arguments, exception, message)
    ("inelastic", dict(alpha=-0.1), ValueError, r"alpha = -0.1 is outside the range 0 <= alpha < 1"),
    ("inelastic", dict(alpha=1.0), ValueError, r"alpha = 1.0 is outside"),
    ("inelastic", dict(ductility=(1, 0.9)), ValueError, r"ductility\[1\] = 0.9 is below 1"),
    ("inelastic", dict(ductility=()), ValueError, r"ductility is empty"),
    ("inelastic", dict(periods=[1.0, 0.0]), ValueError, r"periods\[1\] = 0.0 is not greater than zero"),
    ("inelastic", dict(periods=[-1.0]), ValueError, r"periods\[0\] = -1.0 is not greater than zero"),
    ("inelastic", dict(damping=1.0), ValueError, r"damping = 1.0 is outside the range 0 <= damping ratio < 1"),
    ("inelastic", dict(damping=-0.01), ValueError, r"damping = -0.01 is outside"),
    ("inelastic", dict(damping=float("nan")), ValueError, r"damping = nan is not finite"),
    ("inelastic", dict(units="ft/s2"), ValueError, r"units must be 'g', 'cm/s2' or 'm/s2'"),
    ("inelastic", dict(threads=0), ValueError, r"threads = 0 is not a number of threads"),
    ("inelastic", dict(threads=2.0), TypeError, r"threads must be an integer"),
    ("inelastic", dict(alpha="0"), TypeError, r"alpha must be a real number"),
    ("ductility_demand", dict(strength_reduction=(2, 0)), ValueError, r"strength_reduction\[1\] = 0.0 is not greater"),
    ("ductility_demand", dict(alpha=1.5), ValueError, r"alpha = 1.5 is outside"),
    ("inelastic_history", dict(period=0.0, yield_strength=0.1), ValueError, r"period = 0.0 is not greater than zero"),
    ("inelastic_history", dict(period=1.0, yield_strength=0.0), ValueError, r"yield_strength = 0.0 is not greater"),
    ("inelastic_history", dict(period=1.0, yield_strength=0.1, damping=1.0), ValueError, r"damping = 1.0 is outside"),
    ("inelastic_history", dict(period=1.0, yield_strength=0.1, alpha=-1), ValueError, r"alpha = -1 is outside"),
]


@pytest.mark.parametrize("function,kwargs,error,message", BAD)
def test_bad_arguments_are_refused_with_their_reason(acc, function, kwargs, error, message):
    if function != "inelastic_history":
        kwargs = {"periods": [1.0], **kwargs}
    with pytest.raises(error, match=message):
        getattr(korvab, function)(acc, 0.02, **kwargs)


@pytest.mark.parametrize("args,kwargs,error,message", [
    ((np.zeros(5),), dict(), TypeError, r"give dt"),
    ((np.zeros(5), 0.0), dict(), ValueError, r"dt = 0.0 is not greater than zero"),
    ((np.zeros(1), 0.01), dict(), ValueError, r"acc holds 1 point"),
    ((np.array([0.0, np.inf]), 0.01), dict(), ValueError, r"acc\[1\] = inf is not finite"),
    ((np.zeros((2, 3)), 0.01), dict(), ValueError, r"acc must be one-dimensional"),
    (("0 1 2", 0.01), dict(), TypeError, r"acc must be an array of numbers"),
])
def test_bad_motions_are_refused(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        korvab.inelastic(*args, periods=[1.0], **kwargs)


def test_a_record_takes_no_step_or_units_beside_it(acc, tmp_path):
    path = tmp_path / "elcentro.txt"
    np.savetxt(path, acc[:200], fmt="%.5f")
    record = korvab.read_record(path, dt=0.02, units="g")
    with pytest.raises(TypeError, match="dt comes from the Record"):
        korvab.inelastic_history(record, 1.0, period=1.0, yield_strength=0.1)
    with pytest.raises(TypeError, match="units come from the Record"):
        korvab.inelastic(record, periods=[1.0], units="g")


def test_to_frame(spectra):
    needs("pandas", "python3-pandas")
    f = spectra.to_frame()
    assert len(f) == spectra.cy.size
    assert list(f.columns[:2]) == ["ductility", "period"]
    row = f.iloc[3 * len(PERIODS) + 2]
    assert row["ductility"] == 4 and row["period"] == PERIODS[2]
    for name in ("cy", "r_mu", "mu", "u_max_cm", "u_residual_cm", "hysteretic_energy"):
        assert row[name] == getattr(spectra, name)[3, 2]
    assert bool(row["reached"]) and row["excursions"] == spectra.excursions[3, 2]


def test_plot(acc, spectra):
    matplotlib = needs("matplotlib", "python3-matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    ax = spectra.plot()
    assert len(ax.get_lines()) == 5 and ax.get_xscale() == "log"
    np.testing.assert_array_equal(ax.get_lines()[3].get_ydata(), spectra.cy[3])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korvab.KorvabWarning)
        missed = korvab.inelastic(acc, 0.02, periods=[0.5, 1.0], ductility=(2, 1e6))
    ax = missed.plot(quantity="mu")
    # The target not reached: its line empty, its points marked.
    assert np.all(np.isnan(ax.get_lines()[1].get_ydata())) and len(ax.get_lines()) == 3
    with pytest.raises(ValueError, match="'periods' is not a field"):
        missed.plot(quantity="periods")
    h = korvab.inelastic_history(acc, 0.02, period=1.0, yield_strength=0.1)
    ax = h.plot()
    np.testing.assert_array_equal(ax.get_lines()[0].get_xdata(), h.deformation)
    plt.close("all")


def test_the_pages_example(tmp_path, monkeypatch):
    # The example of docs/python.md runs as written and prints what its comments say.
    page = (SOURCE / "docs" / "python.md").read_text()
    code = next(block for block in re.findall(r"```python\n(.*?)```", page, re.S) if "korvab.inelastic(" in block)
    expected = [line.split("#", 1)[1].strip() for line in code.splitlines() if line.startswith("print(") and "#" in line]
    os.symlink(SOURCE / "examples", tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(code, "docs/python.md", "exec"), {})
    assert out.getvalue().splitlines() == expected
