"""The files the module reads (spectral data files, FREQ.DAT) and korvab.run: every failure an
exception, and the program found beside the module or on the PATH."""

import os

import numpy as np
import pytest

import korvab
from korvab import _core


@pytest.fixture(scope="module")
def elcentro_run(tmp_path_factory):
    """The El Centro example, run once: its folder with the report and the five data files."""
    from conftest import EXAMPLES
    import shutil
    folder = tmp_path_factory.mktemp("run") / "elcentro"
    shutil.copytree(EXAMPLES / "elcentro", folder)
    done = korvab.run("elcentro.inp", "elcentro.lst", cwd=folder)
    assert "Currently processing motion  1" in done.stdout
    return folder


def test_read_spectral_file(elcentro_run):
    f = korvab.read_spectral_file(elcentro_run / "ELCNS.050")
    assert f.title == "EL CENTRO 1940 NS, VALUES FROM A DATA FILE"
    assert f.name == "IMPERIAL VALLEY 1940, EL CENTRO NS (S00E)"
    assert f.damping == np.float32(0.05)
    assert f.periods.dtype == np.float32 and f.periods.size == 143
    # The rows of ELCNS.050 as the report's excerpt in the README shows them at 0.19 s and 0.2 s.
    j = int(np.flatnonzero(np.isclose(f.periods, 0.19, atol=5e-4))[0])
    assert [f.rd[j], f.rv[j], f.prv[j], f.aa[j], f.paa[j]] == pytest.approx(
        [0.83465, 25.90180, 27.61311, 0.94453, 0.93123], abs=1e-5)
    assert f.ratio[j] == pytest.approx(2.963, abs=6e-4)
    assert f.periods[j + 1] == pytest.approx(0.2, abs=5e-4) and f.rd[j + 1] == pytest.approx(0.78688, abs=1e-5)


def lines_of(folder, name):
    return (folder / name).read_text().splitlines(keepends=True)


@pytest.mark.parametrize("change, error, message", [
    (lambda lines: [], ValueError, r"ELCNS.050: not a spectral data file: the file is empty; it needs 3 header records"),
    (lambda lines: lines[:2], ValueError, r":2: not a spectral data file: the file ends after record 2; it needs 3 header"),
    (lambda lines: lines[:2] + [lines[2].replace("DATA-", "DATA:")] + lines[3:], ValueError,
     r":3:11: not a spectral data file: columns 11-68 of record 3"),
    (lambda lines: lines[:2] + ["  abc" + lines[2][5:]] + lines[3:], ValueError, r":3:1: not a spectral data file: NPER"),
    (lambda lines: lines[:50], ValueError, r":50: the file ends after period 47 of the 143 periods"),
    (lambda lines: lines[:10] + [lines[10].replace(lines[10][:3], " 99", 1)] + lines[11:], ValueError,
     r":11:1: period record 8 is numbered 99"),
    (lambda lines: lines[:5] + [lines[5][:23] + "**********" + lines[5][33:]] + lines[6:], ValueError,
     r":6:24: RV of period 3: bad character '\*' in F10.5 field \(asterisks: the value was too wide"),
    (lambda lines: lines + ["\n", "  1 extra\n"], ValueError, r":148: a record follows the last of the 143 periods"),
    (lambda lines: lines + ["\n", "   \n"], None, None),                       # blank lines after the last period
    (lambda lines: [l.replace("\n", "\r\n") for l in lines], None, None),    # CRLF line ends
])
def test_bad_spectral_files(elcentro_run, tmp_path, change, error, message):
    path = tmp_path / "ELCNS.050"
    path.write_bytes("".join(change(lines_of(elcentro_run, "ELCNS.050"))).encode("latin-1"))
    if error is None:
        assert korvab.read_spectral_file(path).periods.size == 143
    else:
        with pytest.raises(error, match=message):
            korvab.read_spectral_file(path)


def test_unreadable_files(tmp_path):
    with pytest.raises(FileNotFoundError):
        korvab.read_spectral_file(tmp_path / "NONE.050")
    with pytest.raises(IsADirectoryError):
        korvab.read_spectral_file(tmp_path)
    with pytest.raises(FileNotFoundError):
        _core.standard_periods(str(tmp_path / "FREQ.DAT"))


# The program's messages (tests/decks/input/fatal_freq_dat_*): the module reads FREQ.DAT as korvab does.
@pytest.mark.parametrize("text, message", [
    (" 1.0 2.0\n", r"FREQ.DAT:1: READ: end of file$"),
    ("0.5 " * 20 + "0.0 " + "0.5 " * 122, r":1: frequency 21 is 0.0; every frequency must be greater than zero"),
    ("0.5 " * 7 + "\n0.5 x1 " + "0.5 " * 140, r":2:5: READ: bad character in list-directed value for a real item"),
    ("10*0.5 , , " + "0.5 " * 132, r":1: frequency 11 is 0.0; every frequency must be greater than zero"),
    ("0.5 " * 100 + "/ " + "0.5 " * 43, r":1: frequency 101 is 0.0; every frequency must be greater than zero"),
    ("0*0.5 " + "0.5 " * 143, r":1:1: READ: repeat count below 1 in a list-directed value"),
])
def test_bad_frequency_files(tmp_path, text, message):
    path = tmp_path / "FREQ.DAT"
    path.write_text(text)
    with pytest.raises(ValueError, match=message):
        _core.standard_periods(str(path))


def test_frequency_file_with_repeat_counts(tmp_path):
    """r*c stands for r values c, as in the program's list-directed read."""
    path = tmp_path / "FREQ.DAT"
    path.write_text("100*0.5\n 42*2.0, 4.0\n")
    periods = _core.standard_periods(str(path))
    assert np.array_equal(periods, np.array([0.25] + [0.5] * 42 + [2.0] * 100, dtype=np.float32))


def test_frequency_file_as_the_program_reads_it(tmp_path):
    """Commas, tabs and any number a line; values past the 143rd left unread; PER(J) = 1 / FREQ(144 - J)."""
    freq = np.geomspace(0.05, 100.0, 143).astype(np.float32)
    path = tmp_path / "FREQ.DAT"
    path.write_text(",\t".join(f"{f:.6g}" for f in freq) + "\n 7.0 8.0\n")
    periods = _core.standard_periods(str(path))
    read = np.array([np.float32(f"{f:.6g}") for f in freq])
    assert np.array_equal(periods, (np.float32(1.0) / read[::-1]).astype(np.float32))


def test_run_failures(tmp_path, monkeypatch):
    (tmp_path / "bad.inp").write_text("%-65s  0%12s\n1 1.5\n" % ("A DAMPING RATIO OF 1.5", "1"))
    with pytest.raises(korvab.RunError) as raised:
        korvab.run("bad.inp", "bad.lst", cwd=tmp_path)
    assert raised.value.returncode == 2
    assert "DAMPS(1) = 1.5 is outside the range 0.0 <= damping ratio < 1.0" in raised.value.stderr
    assert str(raised.value).startswith("korvab ended with status 2: korvab: bad.inp:2: DAMPS(1) = 1.5")
    with pytest.raises(ValueError, match="the report must be named"):
        korvab.run("bad.inp", "  ", cwd=tmp_path)
    # No program beside the module and none on the PATH.
    monkeypatch.setattr(korvab, "_PROGRAM", str(tmp_path / "none" / "korvab"))
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    with pytest.raises(FileNotFoundError, match="no korvab program: none installed beside the module"):
        korvab.run("bad.inp", "bad.lst", cwd=tmp_path)
    # One on the PATH.
    monkeypatch.setenv("PATH", os.path.dirname(os.path.realpath(os.path.join(os.path.dirname(korvab.__file__), "bin", "korvab"))))
    assert korvab.program().endswith("korvab")
