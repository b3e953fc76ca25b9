"""The batch example of docs/python.md (python/examples/batch_spectra.py) on a local cluster of two
worker processes, over a folder of records in each layout korvab.read_record takes: the gathered table
holds each record's spectra as korvab.spectra gives them in either precision, every real as the
shortest decimal of its own type."""

import csv
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import korvab
from conftest import SOURCE, needs

needs("distributed", "python3-distributed")

SCRIPT = SOURCE / "python" / "examples" / "batch_spectra.py"
DATA = SOURCE / "tests" / "formats" / "data"


def run(records, table, *options):
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(korvab.__file__)))
    return subprocess.run([sys.executable, str(SCRIPT), str(records), str(table), "--damping", "0.02,0.05",
                           "--workers", "2", *options], env=env, capture_output=True, text=True, timeout=300)


def shortest_digits(text):
    """The significant digits of a decimal text."""
    mantissa = text.lower().split("e")[0].lstrip("-").replace(".", "")
    return mantissa.strip("0") or "0"


@pytest.fixture
def records(tmp_path, elcentro):
    """A folder of downloads: El Centro as a PEER .AT2 file, as time-value columns in g (with a
    variable step), the SMC and COSMOS fixtures in cm/s**2, and a README that is not a record."""
    acc, dt = elcentro
    folder = tmp_path / "records"
    folder.mkdir()
    values = [f"{v:15.7E}" for v in acc]
    (folder / "ELCENTRO_NS.AT2").write_text(
        "PEER NGA STRONG MOTION DATABASE RECORD\nImperial Valley, 5/19/1940, El Centro, 180\n"
        "ACCELERATION TIME SERIES IN UNITS OF G\n"
        f"NPTS= {acc.size}, DT= {dt:.4f} SEC\n"
        + "".join("".join(values[i:i + 5]) + "\n" for i in range(0, len(values), 5)))
    times = np.round(np.arange(600) * dt, 2)
    times[100:200] += 0.01 * (np.arange(100) % 2)  # uneven steps between points 100 and 200
    (folder / "elcentro_first_12s.csv").write_text(
        "time_s,acc_g\n" + "".join(f"{t:.2f},{v:.6f}\n" for t, v in zip(times, acc[:600])))
    for name in ("loma_prieta_1989_sf_shafter_360.smc", "cosmos_v2.v2"):
        shutil.copy(DATA / name, folder / name)
    (folder / "README.txt").write_text("Records downloaded for the study.\nSee the agency's site.\n")
    (folder / ".listing").write_text("not looked at\n")
    return folder


@pytest.mark.parametrize("precision, real", [("program", np.float32), ("double", np.float64)])
def test_batch_on_a_local_cluster(records, tmp_path, precision, real):
    table = tmp_path / "table.csv"
    done = run(records, table, "--units", "g", "--skip-unreadable", "--precision", precision)
    assert done.returncode == 0, done.stderr
    readme = records / "README.txt"
    with pytest.raises((OSError, ValueError)) as refusal:
        korvab.read_record(readme, units="g")
    reason = str(refusal.value).removeprefix(f"{readme}:")
    line, _, rest = reason.partition(": ")
    reason = f"line {line}: {rest}" if line.isdigit() else reason.lstrip()
    assert [line for line in done.stderr.splitlines() if "skipped" in line] == [f"{readme}: skipped: {reason}"]
    assert done.stdout.strip() == f"{table}: 4 records, {4 * 2 * 143} rows"
    rows = list(csv.DictReader(table.open(newline="")))
    names = sorted(p.name for p in records.iterdir() if p.name not in ("README.txt", ".listing"))
    assert [r["record"] for r in rows[::286]] == names
    assert {r["damping"] for r in rows} == {"0.02", "0.05"}
    for name in names:
        mine = [r for r in rows if r["record"] == name]
        r = korvab.read_record(records / name, units="g")
        step = {"dt": r.dt} if r.dt > 0 else {"time": r.time}
        s = korvab.spectra(r, damping=[0.02, 0.05], precision=precision)
        for column in ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa"):
            got = np.array([real(row[column]) for row in mine]).reshape(2, 143)
            assert got.dtype == getattr(s, column).dtype and np.array_equal(got, getattr(s, column)), (name, column)
        assert {(real(row["pga_g"]), real(row["t_pga"])) for row in mine} == {(s.pga_g, s.t_pga)}
    # Each text is the shortest that reads back to its value: as many digits as numpy's shortest.
    for row in rows[:286]:
        for column, text in list(row.items())[1:]:
            unique = np.format_float_scientific(real(text), unique=True)
            assert shortest_digits(text) == shortest_digits(unique), (column, text)


def test_a_file_that_is_not_a_record_ends_the_batch(records, tmp_path):
    done = run(records, tmp_path / "table.csv", "--units", "g")
    assert done.returncode != 0
    with pytest.raises((OSError, ValueError)) as refusal:
        korvab.read_record(records / "README.txt", units="g")
    assert done.stderr.strip().splitlines()[-1] == str(refusal.value), done.stderr
    assert not (tmp_path / "table.csv").exists()
    # Without --units, the column file says none.
    (records / "README.txt").unlink()
    done = run(records, tmp_path / "table.csv")
    assert done.returncode != 0
    assert f"{records / 'elcentro_first_12s.csv'}: the file does not say its units: give --units" in done.stderr
