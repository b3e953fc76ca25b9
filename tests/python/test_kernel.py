"""korvab.spectra's kernel=: the names KORVAB_KERNEL takes, the variable itself when kernel= is not
given, and the same bits from every kernel this processor runs."""

import numpy as np
import pytest

import korvab
from korvab import _core


def names_run():
    """exact, fast and the rows this processor runs, as a refusal lists them."""
    with pytest.raises(ValueError) as refused:
        _core.kernel_name("no such kernel")
    return str(refused.value).split(": this processor runs ")[1].split(", ")


def test_the_names_taken():
    names = names_run()
    assert names[:3] == ["exact", "fast", "sse2"]
    assert _core.kernel_name("fast") == names[-1]
    for name in names[2:]:
        assert _core.kernel_name(name) == name


@pytest.mark.parametrize("uniform", [True, False])
def test_every_kernel_gives_the_same_bits(uniform):
    rng = np.random.default_rng(5)
    n = 3000
    acc = (0.3 * np.sin(0.05 * np.arange(n)) + 0.05 * rng.standard_normal(n)).astype(np.float32)
    args = {"dt": 0.01} if uniform else {"time": np.cumsum(rng.uniform(0.004, 0.02, n)).astype(np.float32)}
    # More oscillators than a batch of any row, and periods that take either routine.
    periods = np.geomspace(0.01, 5.0, 23).astype(np.float32)
    damping = [0.0, 0.05, 0.2]
    want = korvab.spectra(acc, damping=damping, periods=periods, kernel="exact", threads=1, **args, precision="program")
    for name in names_run()[1:]:
        for threads in (1, 4):
            got = korvab.spectra(acc, damping=damping, periods=periods, kernel=name, threads=threads, **args, precision="program")
            for field in ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa"):
                a, b = getattr(got, field), getattr(want, field)
                assert np.array_equal(a.view(np.uint32), b.view(np.uint32)), (name, threads, field)


def test_the_variable_when_no_kernel_is_given(monkeypatch):
    acc = np.sin(np.arange(400) * 0.1).astype(np.float32)
    monkeypatch.setenv("KORVAB_KERNEL", "avx1024")
    with pytest.raises(ValueError, match=r"^KORVAB_KERNEL=avx1024: this processor runs exact, fast, sse2"):
        korvab.spectra(acc, 0.01, precision="program")
    korvab.spectra(acc, 0.01, kernel="exact", precision="program")  # the argument wins
    monkeypatch.setenv("KORVAB_KERNEL", "exact")
    assert _core.kernel_name() == "exact"
    monkeypatch.setenv("KORVAB_KERNEL", "")  # empty counts as unset
    assert _core.kernel_name() == _core.kernel_name("fast")
    monkeypatch.delenv("KORVAB_KERNEL")
    assert _core.kernel_name() == _core.kernel_name("fast")


def test_bad_kernels():
    acc = np.zeros(100, dtype=np.float32)
    with pytest.raises(ValueError, match=r"^kernel 'AVX2': this processor runs exact, fast, sse2"):
        korvab.spectra(acc, 0.01, kernel="AVX2", precision="program")
    with pytest.raises(TypeError, match="kernel must be a string, not int"):
        korvab.spectra(acc, 0.01, kernel=2, precision="program")
