"""The batch example of docs/python.md (python/examples/batch_spectra.py) on a local cluster of two
worker processes: the gathered table holds each record's spectra as korvab.spectra gives them."""

import csv
import os
import subprocess
import sys

import numpy as np
import pytest

import korvab
from conftest import SOURCE

pytest.importorskip("distributed")

SCRIPT = SOURCE / "python" / "examples" / "batch_spectra.py"


def test_batch_on_a_local_cluster(elcentro, tmp_path):
    acc, dt = elcentro
    records = tmp_path / "records"
    records.mkdir()
    motions = {"elcentro": acc, "elcentro_half": acc * 0.5, "reversed": acc[::-1], "first_10s": acc[:501]}
    for name, values in motions.items():
        lines = [f"# {name}", f"# dt = {dt}"] + [" ".join(f"{v:.7g}" for v in values[i:i + 8])
                                                    for i in range(0, values.size, 8)]
        (records / f"{name}.txt").write_text("\n".join(lines) + "\n")
    table = tmp_path / "table.csv"
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(korvab.__file__)))
    done = subprocess.run([sys.executable, str(SCRIPT), str(records), str(table), "--damping", "0.02,0.05",
                           "--workers", "2"], env=env, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    rows = list(csv.DictReader(table.open()))
    assert len(rows) == len(motions) * 2 * 143
    for name, values in motions.items():
        mine = [r for r in rows if r["record"] == name]
        read = np.array([np.float32(f"{v:.7g}") for v in values])
        s = korvab.spectra(read, dt, damping=[0.02, 0.05])
        for column in ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa"):
            got = np.array([np.float32(r[column]) for r in mine]).reshape(2, 143)
            assert np.array_equal(got, getattr(s, column)), (name, column)
        assert {np.float32(r["pga_g"]) for r in mine} == {s.pga_g}
