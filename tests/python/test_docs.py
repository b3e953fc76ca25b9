"""The worked example of docs/python.md runs as written, prints what its comments say, and draws a
picture of the page's size (its pixels depend on matplotlib's version)."""

import contextlib
import dataclasses
import io
import os
import re

import pytest

import korvab
from conftest import SOURCE, needs

needs("matplotlib", "python3-matplotlib")


def run_block(tmp_path, monkeypatch, marker):
    """Runs the page's first python block holding `marker` in a scratch folder beside the examples
    and checks that it prints what its print lines' comments say."""
    page = (SOURCE / "docs" / "python.md").read_text()
    code = next(block for block in re.findall(r"```python\n(.*?)```", page, re.S) if marker in block)
    expected = [line.split("#", 1)[1].strip() for line in code.splitlines()
                if line.startswith("print(") and "#" in line]
    os.symlink(SOURCE / "examples", tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        exec(compile(code, "docs/python.md", "exec"), {})
    assert out.getvalue().splitlines() == expected


def test_worked_example(tmp_path, monkeypatch):
    run_block(tmp_path, monkeypatch, "examples/elcentro/elcentro.dat\") as f")
    drawn = (tmp_path / "elcentro_python.png").read_bytes()
    shown = (SOURCE / "docs" / "images" / "elcentro_python.png").read_bytes()
    assert drawn[:8] == b"\x89PNG\r\n\x1a\n" and drawn[16:24] == shown[16:24]  # IHDR: width and height


def test_rotd_example(tmp_path, monkeypatch):
    run_block(tmp_path, monkeypatch, "korvab.rotd(")


@pytest.mark.skipif("record" not in {f.name for f in dataclasses.fields(korvab.Spectra)},
                    reason="spectra() of a list of Records, which set Spectra.record, is not in this build")
def test_folder_example(tmp_path, monkeypatch):
    """The page's first example: a folder of records to one table, written as korvab-spectra writes it."""
    needs("pandas", "python3-pandas")
    with pytest.warns(korvab.KorvabWarning, match="README.md"):
        run_block(tmp_path, monkeypatch, "korvab.read_records(")
    lines = (tmp_path / "spectra.csv").read_text().splitlines()
    assert lines[0].split(",")[:9] == ["file", "name", "station", "component", "units_in", "precision",
                                       "processing", "damping", "period_s"]
    assert lines[1].startswith("examples/records/elcentro_ns.txt,") and len(lines) == 1 + 858
