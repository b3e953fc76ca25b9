"""The --csv table of every example deck, read with Python's csv module: each value is, bit for bit,
the float32 the program computes (korvab_deck_values, the program's own reading and computation)."""

import csv
import subprocess

import numpy as np
import pytest

import korvab
from conftest import DECKS, SOURCE, deck_values

# The header row as the csv_table deck's golden file holds it, checked there byte for byte.
GOLDEN = SOURCE / "tests" / "decks" / "report" / "csv_table" / "expected" / "table.csv"
COLUMNS = GOLDEN.read_bytes().split(b"\r\n", 1)[0].decode().split(",")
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
        assert m["csv_columns"] and set(m["csv_columns"]) <= set(COLUMNS)
        for K in range(m["damping"].size):
            for J in range(m["periods"].size):
                row = rows[at]
                at += 1
                assert int(row["motion"]) == m["number"]
                assert bits(float(row["damping"])) == m["damping"][K].view(np.uint32)
                assert bits(float(row["period_s"])) == m["periods"][J].view(np.uint32)
                # Each spectral column and time under its CSV name, as the program's table names them.
                for column, field in m["csv_columns"].items():
                    assert bits(float(row[column])) == m[field][K, J].view(np.uint32), (column, K, J)
                for column, k in GROUND.items():
                    assert bits(float(row[column])) == m["ground"][k].view(np.uint32), column
