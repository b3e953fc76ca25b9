"""The tables of a folder of records from Python and from korvab-spectra: read_records, spectra and
to_frame give the command's rows, columns and numbers, bit for bit. Skipped (as a whole) in a build
without the command or without spectra() of a list of Records."""

import dataclasses
import os
import pathlib
import subprocess

import numpy as np
import pytest

import korvab
from conftest import EXAMPLES, needs
from test_tables import COLUMNS

pd = needs("pandas", "python3-pandas")


COMMAND = pathlib.Path(os.environ.get("KORVAB_BUILD_DIR", "")) / "korvab-spectra"


@pytest.mark.skipif(not COMMAND.is_file(), reason="no korvab-spectra in this build (KORVAB_BUILD_DIR)")
@pytest.mark.skipif("record" not in {f.name for f in dataclasses.fields(korvab.Spectra)},
                    reason="spectra() of a list of Records, which set Spectra.record, is not in this build")
@pytest.mark.parametrize("precision, kind", [("double", np.float64), ("program", np.float32)])
def test_the_same_table_as_the_command(tmp_path, monkeypatch, precision, kind):
    """The folder of records through read_records, spectra and to_frame gives korvab-spectra's table:
    the same rows and columns, every number the same bits."""
    monkeypatch.chdir(EXAMPLES.parent)
    out = tmp_path / "t.csv"
    subprocess.run([str(COMMAND), "examples/records", "--dt", "0.02", "--units", "g", "--damping", "0.02,0.05",
                    "--precision", precision, "--quiet", "-o", str(out)], check=True, capture_output=True)
    with pytest.warns(korvab.KorvabWarning, match="README.md"):
        records = korvab.read_records("examples/records", dt=0.02, units="g")
    mine = pd.concat([s.to_frame() for s in korvab.spectra(records, damping=[0.02, 0.05], precision=precision)],
                     ignore_index=True)
    theirs = pd.read_csv(out, keep_default_na=False, float_precision="round_trip",
                         dtype={c: (str if k < 7 else kind) for k, c in enumerate(COLUMNS)})
    assert list(theirs.columns) == COLUMNS and len(mine) == len(theirs) == 3 * 2 * 143
    for column in COLUMNS:
        a, b = mine[column].to_numpy(), theirs[column].to_numpy()
        assert a.dtype == b.dtype and np.array_equal(a, b), column
