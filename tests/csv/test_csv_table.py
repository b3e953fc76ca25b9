"""The CSV table of korvab --csv read with Python's csv module: its layout, and its values against the
spectral data files of the same run (to their five decimals).

    KORVAB=build/korvab /usr/bin/python3 -m pytest tests/csv
"""

import csv
import io
import math
import os
import pathlib
import shutil
import struct
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = pathlib.Path(os.environ.get("KORVAB", ROOT / "build" / "korvab")).resolve()
# The header row as the csv_table deck's golden file holds it, checked there byte for byte.
GOLDEN = ROOT / "tests" / "decks" / "report" / "csv_table" / "expected" / "table.csv"
HEADER = GOLDEN.read_bytes().split(b"\r\n", 1)[0].decode().split(",")
# The columns of the table that a spectral data file holds too, in the data file's order.
DATA_FILE_COLUMNS = ["period_s", "rd_cm", "rv_cm_s", "prv_cm_s", "aa_g", "paa_g", "ratio"]


def float32(text):
    """The text as the nearest 32-bit float."""
    return struct.unpack("f", struct.pack("f", float(text)))[0]


def shown_within(value):
    """How far a value may lie from what F10.5 shows of it: five decimals, at most seven significant
    digits."""
    digits = 0.5e-5
    if value != 0.0:
        digits = max(digits, 0.5 * 10.0 ** (math.floor(math.log10(abs(value))) - 6))
    return digits * (1 + 1e-6)


def run(example, tmp_path):
    for f in (ROOT / "examples" / example).iterdir():
        shutil.copy(f, tmp_path)
    done = subprocess.run([str(PROGRAM), "--csv", "table.csv", example + ".inp", "report.lst"], cwd=tmp_path,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    assert done.returncode == 0, done.stderr
    return (tmp_path / "table.csv").read_bytes()


def data_file_rows(path):
    """PER, RD, RV, PRV, AA, PAA, RATIO of each period record of a spectral data file."""
    lines = path.read_text(encoding="latin-1").splitlines()
    return [[float(line[3 + 10 * k:13 + 10 * k]) for k in range(7)] for line in lines[3:]]


@pytest.mark.skipif(not PROGRAM.exists(), reason="korvab is not built")
@pytest.mark.parametrize("example", ["elcentro", "several_motions"])
def test_table_holds_the_data_files_values(example, tmp_path):
    raw = run(example, tmp_path)
    assert raw.endswith(b"\r\n") and raw.count(b"\n") == raw.count(b"\r\n"), "every record ends with CRLF"
    records = list(csv.reader(io.StringIO(raw.decode("utf-8"), newline="")))
    assert records[0] == HEADER
    rows = records[1:]
    assert all(len(r) == len(HEADER) for r in rows)

    # The rows of each motion and damping ratio, in order, against that motion's data file.
    stems = {"elcentro": ["ELCNS"], "several_motions": ["ELCNS", "ELC050G", "LP360"]}[example]
    seen = []
    for row in rows:
        key = (int(row[0]), float32(row[2]))
        if not seen or seen[-1][0] != key:
            seen.append((key, []))
        seen[-1][1].append(row)
    for (motion, damping), group in seen:
        suffix = "%03d" % int(damping * 1000 + 0.01)
        expected = data_file_rows(tmp_path / (stems[motion - 1] + "." + suffix))
        assert len(group) == len(expected)
        for row, values in zip(group, expected):
            for column, value in zip([row[HEADER.index(name)] for name in DATA_FILE_COLUMNS], values):
                assert abs(float32(column) - value) <= shown_within(value), (row, values)
        # The ground-motion columns are the motion's, the same on each of its rows.
        assert len({tuple(r[HEADER.index("pgd_cm"):]) for r in group}) == 1


@pytest.mark.skipif(not PROGRAM.exists(), reason="korvab is not built")
def test_name_is_quoted_where_rfc4180_needs_it(tmp_path):
    raw = run("elcentro", tmp_path)
    first = raw.split(b"\r\n")[1]
    assert first.startswith(b'1,"IMPERIAL VALLEY 1940, EL CENTRO NS (S00E)",0,')
    row = next(csv.reader([first.decode()]))
    assert row[1] == "IMPERIAL VALLEY 1940, EL CENTRO NS (S00E)"
