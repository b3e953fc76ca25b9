"""korvab.read_record: the record files archives publish, read by the readers of korvab-deck."""

import numpy as np
import pytest

import korvab
from conftest import SOURCE

DATA = SOURCE / "tests" / "formats"


@pytest.mark.parametrize("file, options, kind, units, npts, dt, values", [
    ("data/nga_west2.AT2", {}, "PEER AT2", "g", 12, np.float32(0.01), {0: 0.002630927, 11: -0.07654321}),
    ("data/cosmos_v2.v2", {}, "COSMOS V2", "cm/s2", 12, 0.01, {0: -123.45678, 6: -300.0}),
    ("data/loma_prieta_1989_sf_shafter_360.smc", {}, "SMC", "cm/s2", 6001, 0.005, {0: 1.5057, 2034: 104.41}),
    ("data/pairs_variable.txt", {}, "columns", "unknown", 10, 0.0, {0: 0.1, 2: -0.3}),
    ("data/values_blanks.txt", {"dt": 0.02, "units": "cm/s2"}, "columns", "cm/s2", 10, 0.02, {4: -7.58}),
])
def test_what_each_file_holds(file, options, kind, units, npts, dt, values):
    r = korvab.read_record(DATA / file, **options)
    assert (r.kind.lower(), r.units, r.npts, r.acc.size) == (kind.lower(), units, npts, npts)
    assert r.dt == pytest.approx(float(dt), rel=1e-12)
    assert r.acc.dtype == np.float32
    for k, v in values.items():
        assert r.acc[k] == np.float32(v)
    assert (r.time is None) == (r.dt > 0)


def test_the_real_record_in_g_gives_its_spectra():
    r = korvab.read_record(DATA / "data" / "loma_prieta_1989_sf_shafter_360.smc")
    g = r.acc_g()
    np.testing.assert_allclose(g, r.acc / 981.0, rtol=1e-6)
    s = korvab.spectra(r.acc, r.dt, units="cm/s2", periods=[0.1, 1.0])
    assert s.pga == np.max(np.abs(r.acc))


@pytest.mark.parametrize("file, error, message", [
    ("bad/nga_velocity.VT2", ValueError, "not an acceleration"),
    ("bad/nga_short.AT2", ValueError, r":7: the file ends after 11 of the 12 values"),
    ("bad/cosmos_units_code.v2", ValueError, ":42: units code 7"),
    ("bad/columns_times_back.txt", ValueError, ":3: time 0.01 does not exceed"),
    ("bad/absent.AT2", OSError, "cannot open"),
])
def test_refusals(file, error, message):
    with pytest.raises(error, match=message):
        korvab.read_record(DATA / file)


def test_bad_arguments():
    with pytest.raises(ValueError, match="units must be"):
        korvab.read_record(DATA / "data" / "values_blanks.txt", dt=0.02, units="ft/s2")
    with pytest.raises(ValueError, match="dt"):
        korvab.read_record(DATA / "data" / "values_blanks.txt", dt=-1.0)


def test_a_variable_step_is_passed_with_its_times(tmp_path):
    """read_record gives a record whose points are not evenly spaced dt 0.0 and its times: passed as
    dt, the refusal says to pass the times."""
    times = [0.0, 0.01, 0.03, 0.04, 0.06, 0.07, 0.09, 0.10, 0.12, 0.13, 0.15, 0.16]
    values = [0.0, 0.1, -0.2, 0.15, 0.05, -0.1, 0.2, -0.05, 0.1, 0.0, -0.1, 0.05]
    path = tmp_path / "uneven.csv"
    path.write_text("time_s,acc_g\n" + "".join(f"{t:.2f},{v}\n" for t, v in zip(times, values)))
    r = korvab.read_record(path, units="g")
    assert r.dt == 0.0 and r.time is not None
    refusal = r"dt = 0.0 is not greater than zero: .* pass time=record.time instead of dt"
    with pytest.raises(ValueError, match=refusal):
        korvab.spectra(r.acc_g(), r.dt)
    with pytest.raises(ValueError, match=refusal):
        korvab.response_history(r.acc_g(), r.dt, period=1.0)
    s = korvab.spectra(r.acc_g(), time=r.time, periods=[0.1, 1.0], precision="program")
    assert s.pga_g == np.float32(0.2)
