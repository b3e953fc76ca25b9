"""Fixtures of the Python module's tests: the source tree, the example decks, and what the program
computes of a deck (korvab_deck_values), every float as its bits."""

import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

SOURCE = pathlib.Path(os.environ.get("KORVAB_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE / "examples"
DECKS = sorted(EXAMPLES.glob("*/*.inp"))


def needs(module, package):
    """The module, or the test (or the whole file, at its top) skipped with a reason that names the
    Debian package that provides it."""
    return pytest.importorskip(module, reason=f"needs the Debian package {package} (tools/install-deps installs it)")


class _Skips:
    """Whether any test or file was skipped: the run then ends with status 77, which CTest reports as
    skipped rather than passed (the reasons are in the output, -rs)."""
    seen = False


def pytest_collectreport(report):
    _Skips.seen |= report.skipped


def pytest_runtest_logreport(report):
    _Skips.seen |= report.skipped


def pytest_sessionfinish(session, exitstatus):
    if _Skips.seen and exitstatus in (pytest.ExitCode.OK, pytest.ExitCode.NO_TESTS_COLLECTED):
        session.exitstatus = 77


def floats(words):
    """float32 values from their bits in hexadecimal."""
    return np.array([int(w, 16) for w in words], dtype=np.uint32).view(np.float32)


def deck_values(folder, deck):
    """What the program computes of each motion of the deck in `folder`: a list of dicts."""
    tool = os.environ.get("KORVAB_DECK_VALUES")
    if not tool:
        pytest.skip("KORVAB_DECK_VALUES names no korvab_deck_values (run the tests through ctest)")
    out = subprocess.run([tool, deck], cwd=folder, capture_output=True, text=True, check=True).stdout
    motions = []
    columns, csv_columns = (), {}
    for line in out.splitlines():
        label, *words = line.split()
        if label == "columns":
            columns = [w.split(":")[0] for w in words]
            csv_columns = {w.split(":")[1]: w.split(":")[0] for w in words}
        elif label == "motion":
            motion = {"number": int(words[0]), "points": int(words[1]), "uniform": words[2] == "1",
                      "write": words[3] == "W", "stem": words[4] if len(words) > 4 else "", "rows": []}
            motions.append(motion)
        elif label == "row":
            motion["rows"].append(floats(words))
        else:
            motion[label] = floats(words)
    for m in motions:
        m["csv_columns"] = csv_columns
        rows = np.array(m.pop("rows")).reshape(m["damping"].size, m["periods"].size, len(columns))
        for k, name in enumerate(columns):
            m[name] = rows[:, :, k]
    return motions


@pytest.fixture
def example(tmp_path):
    """Copies an example folder to a scratch folder: example("elcentro") is the copy's path."""
    def copy(name):
        target = tmp_path / name
        shutil.copytree(EXAMPLES / name, target)
        return target
    return copy


@pytest.fixture(scope="session")
def elcentro():
    """The El Centro 1940 NS record (g) of examples/elcentro and its step, 0.02 s."""
    values = []
    for line in (EXAMPLES / "elcentro" / "elcentro.dat").read_text().splitlines():
        if line.startswith("#"):
            continue
        values += [float(line[i:i + 10]) for i in range(0, len(line) - 9, 10)]
    acc = np.array(values[:1560], dtype=np.float32)
    assert acc.size == 1560
    return acc, 0.02
