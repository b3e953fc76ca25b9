"""The --csv table of every example deck, read with Python's csv module: each value is, bit for bit,
the float32 the program computes (korvab_deck_values, the program's own reading and computation)."""

import csv
import subprocess

import numpy as np
import pytest

import korvab
from conftest import DECKS, deck_values

COLUMNS = ["motion", "name", "damping", "period_s", "rd_cm", "rv_cm_s", "prv_cm_s", "aa_g", "paa_g", "ratio",
           "t_rd_s", "t_rv_s", "t_aa_s", "pgd_cm", "t_pgd_s", "pgv_cm_s", "t_pgv_s", "pga_g", "t_pga_s"]
SPECTRAL = {"rd_cm": "rd", "rv_cm_s": "rv", "prv_cm_s": "prv", "aa_g": "aa", "paa_g": "paa", "ratio": "ratio",
            "t_rd_s": "t_rd", "t_rv_s": "t_rv", "t_aa_s": "t_aa"}
GROUND = {"pgd_cm": 0, "t_pgd_s": 1, "pgv_cm_s": 2, "t_pgv_s": 3, "pga_g": 6, "t_pga_s": 5}


def bits(value):
    return np.float32(value).view(np.uint32)


@pytest.mark.parametrize("deck", DECKS, ids=[d.parent.name for d in DECKS])
def test_every_value_is_the_programs(deck, example):
    folder = example(deck.parent.name)
    motions = deck_values(folder, deck.name)
    subprocess.run([korvab.program(), "--csv", "table.csv", deck.name, "run.lst"], cwd=folder, check=True,
                   stdin=subprocess.DEVNULL, capture_output=True)
    with open(folder / "table.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert list(rows[0].keys()) == COLUMNS
    expected = sum(m["damping"].size * m["periods"].size for m in motions)
    assert len(rows) == expected
    at = 0
    for m in motions:
        for K in range(m["damping"].size):
            for J in range(m["periods"].size):
                row = rows[at]
                at += 1
                assert int(row["motion"]) == m["number"]
                assert bits(float(row["damping"])) == m["damping"][K].view(np.uint32)
                assert bits(float(row["period_s"])) == m["periods"][J].view(np.uint32)
                for column, field in SPECTRAL.items():
                    assert bits(float(row[column])) == m[field][K, J].view(np.uint32), (column, K, J)
                for column, k in GROUND.items():
                    assert bits(float(row[column])) == m["ground"][k].view(np.uint32), column
