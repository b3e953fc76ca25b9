"""The worked example of docs/python.md runs as written, prints what its comments say, and draws a
picture of the page's size (its pixels depend on matplotlib's version)."""

import contextlib
import io
import os
import re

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
    run_block(tmp_path, monkeypatch, "import korvab")
    drawn = (tmp_path / "elcentro_python.png").read_bytes()
    shown = (SOURCE / "docs" / "images" / "elcentro_python.png").read_bytes()
    assert drawn[:8] == b"\x89PNG\r\n\x1a\n" and drawn[16:24] == shown[16:24]  # IHDR: width and height


def test_rotd_example(tmp_path, monkeypatch):
    run_block(tmp_path, monkeypatch, "korvab.rotd(")
