"""The module as installed: by cmake --install under a prefix, and by pip from the source tree into a
virtual environment (the build running the project's CMake). Each installation is used from a fresh
interpreter: the module, the standard periods and the program beside it; and the commands korvab,
korvab-deck and korvab-plot are in the installation's bin/, found on its PATH."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

from conftest import SOURCE

# Run in the installed module's interpreter: where it lives, and that it works.
CHECK = """
import os, sys, shutil, korvab, numpy as np
assert os.path.realpath(korvab.__file__).startswith(os.path.realpath(sys.argv[1])), korvab.__file__
assert os.path.realpath(korvab.program()).startswith(os.path.realpath(sys.argv[1])), korvab.program()
assert korvab.standard_periods().size == 143
s = korvab.spectra(np.sin(np.arange(2000) * 0.05) * 0.3, 0.01, damping=[0.05])
assert s.rd.shape == (1, 143)
shutil.copytree(sys.argv[2], sys.argv[3])
korvab.run("elcentro.inp", "elcentro.lst", cwd=sys.argv[3])
assert korvab.read_spectral_file(os.path.join(sys.argv[3], "ELCNS.050")).periods.size == 143
print("ok")
"""


def check(python, env, root, tmp_path):
    done = subprocess.run([python, "-c", CHECK, str(root), str(SOURCE / "examples" / "elcentro"), str(tmp_path / "run")],
                          env=env, capture_output=True, text=True, cwd=tmp_path, timeout=120)
    assert done.returncode == 0 and done.stdout.strip() == "ok", done.stdout + done.stderr


def check_commands(bin_dir, tmp_path):
    """The commands of bin_dir, on a PATH that holds it and the system's folders alone: real programs
    that run (korvab-deck makes a deck of a record)."""
    env = dict(os.environ, PATH=f"{bin_dir}:/usr/bin:/bin")
    for name in ("korvab", "korvab-deck", "korvab-plot"):
        found = shutil.which(name, path=env["PATH"])
        assert found and os.path.dirname(found) == str(bin_dir), (name, found)
        assert not os.path.islink(found) and open(found, "rb").read(4) == b"\x7fELF", found
    for args in (["korvab", "--version"], ["korvab-plot", "--version"]):
        done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=60)
        assert done.returncode == 0 and done.stdout.startswith(args[0] + " "), done.stdout + done.stderr
    record = SOURCE / "tests" / "formats" / "data" / "nga_west2.AT2"
    done = subprocess.run(["korvab-deck", "-o", "deck.inp", str(record)], env=env, cwd=tmp_path,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0 and (tmp_path / "deck.inp").stat().st_size > 0, done.stderr


def test_cmake_install(tmp_path):
    build, site = os.environ.get("KORVAB_BUILD_DIR"), os.environ.get("KORVAB_PYTHON_INSTALL_DIR")
    if not build or not site or os.path.isabs(site):
        pytest.skip("needs KORVAB_BUILD_DIR and a relative KORVAB_PYTHON_INSTALL_DIR (run through ctest)")
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), "--install", build, "--prefix", str(prefix)],
                   check=True, capture_output=True)
    package = prefix / site / "korvab"
    assert (package / "share" / "korvab" / "FREQ.DAT").read_bytes() == (SOURCE / "data" / "FREQ.DAT").read_bytes()
    assert os.access(package / "bin" / "korvab", os.X_OK) and not (package / "bin" / "korvab").is_symlink()
    env = dict(os.environ, PYTHONPATH=str(prefix / site), PATH="/usr/bin:/bin")
    check(sys.executable, env, package, tmp_path)
    check_commands(prefix / "bin", tmp_path)


def test_pip_install_into_a_virtual_environment(tmp_path):
    """python3 -m venv --system-site-packages .venv && .venv/bin/pip install --no-build-isolation .,
    on a copy of the source tree (pip builds in the tree it is given)."""
    if shutil.which("cmake") is None:
        pytest.skip("no cmake on the PATH for the build")
    tree = tmp_path / "korvab"
    shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns(".git", "build", "build-*", "*.egg-info", ".venv",
                                                                  "*.lst", "*.console"))
    venv = tmp_path / ".venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = "4"
    done = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "--no-cache-dir", "."],
                          cwd=tree, env=env, capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    env["PATH"] = "/usr/bin:/bin"
    python = venv / "bin" / "python"
    site = subprocess.run([str(python), "-c", "import sysconfig; print(sysconfig.get_path('platlib'))"],
                          env=env, capture_output=True, text=True, check=True).stdout.strip()
    check(str(python), env, pathlib.Path(site) / "korvab", tmp_path)
    check_commands(venv / "bin", tmp_path)
