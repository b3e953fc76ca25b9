"""korvab.rotd: closed forms and invariants of the combination over angles, and its refusals."""

import numpy as np
import pytest

import korvab

PERIODS = np.array([0.05, 0.1, 0.3, 1.0, 3.0], dtype=np.float32)


@pytest.fixture(scope="module")
def pair(elcentro):
    """El Centro NS and a second component of its own: the record two seconds later, scaled."""
    acc, dt = elcentro
    second = (np.roll(acc, 100) * np.float32(0.7)).astype(np.float32)
    return acc, second, dt


def test_one_component_twice(pair):
    acc, _, dt = pair
    rd = korvab.spectra(acc, dt, periods=PERIODS, precision="program").rd[0].astype(np.float64)
    r = korvab.rotd(acc, acc, dt, periods=PERIODS, percentiles=(50, 100))
    angles = np.arange(180) * np.pi / 180
    factor = np.abs(np.cos(angles) + np.sin(angles))
    np.testing.assert_allclose(r.rd[1, 0], np.sqrt(2) * rd, rtol=1e-12)
    np.testing.assert_allclose(r.rd[0, 0], np.median(factor) * rd, rtol=1e-12)
    np.testing.assert_array_equal(r.angle_max[0], 45.0)


def test_a_zero_component(pair):
    acc, _, dt = pair
    rd = korvab.spectra(acc, dt, periods=PERIODS, precision="program").rd[0].astype(np.float64)
    r = korvab.rotd(acc, np.zeros_like(acc), dt, periods=PERIODS, percentiles=(100,))
    np.testing.assert_array_equal(r.rd[0, 0], rd)  # at 0 degrees, bit for bit
    np.testing.assert_array_equal(r.angle_max[0], 0.0)
    np.testing.assert_array_equal(r.angle_min[0], 90.0)


def test_the_axes_are_the_components(pair):
    acc1, acc2, dt = pair
    rd1 = korvab.spectra(acc1, dt, periods=PERIODS, damping=(0.0, 0.05), precision="program").rd.astype(np.float64)
    rd2 = korvab.spectra(acc2, dt, periods=PERIODS, damping=(0.0, 0.05), precision="program").rd.astype(np.float64)
    # Two angles are 0 and 90 degrees: the smallest and the largest peak are the components' own RD.
    axes = korvab.rotd(acc1, acc2, dt, periods=PERIODS, damping=(0.0, 0.05), angles=2, percentiles=(0, 100))
    np.testing.assert_array_equal(axes.rd[0], np.minimum(rd1, rd2))
    np.testing.assert_array_equal(axes.rd[1], np.maximum(rd1, rd2))
    full = korvab.rotd(acc1, acc2, dt, periods=PERIODS, damping=(0.0, 0.05), percentiles=(0, 50, 100))
    assert np.all(full.rd[2] >= np.maximum(rd1, rd2))
    assert np.all(full.rd[0] <= np.minimum(rd1, rd2))
    assert np.all((full.rd[0] <= full.rd[1]) & (full.rd[1] <= full.rd[2]))
    w = 2 * np.pi / PERIODS.astype(np.float64)
    np.testing.assert_allclose(full.psv, full.rd * w, rtol=1e-6)
    np.testing.assert_allclose(full.psa, full.rd * w * w / 981, rtol=1e-6)


def test_swaps_and_sign_changes_mirror_the_angles(pair):
    acc1, acc2, dt = pair
    r = korvab.rotd(acc1, acc2, dt, periods=PERIODS, percentiles=(50, 100))
    swapped = korvab.rotd(acc2, acc1, dt, periods=PERIODS, percentiles=(50, 100))
    flipped = korvab.rotd(acc1, -acc2, dt, periods=PERIODS, percentiles=(50, 100))
    for other in (swapped, flipped):
        np.testing.assert_allclose(other.rd, r.rd, rtol=1e-12)
    np.testing.assert_array_equal(swapped.angle_max, (90 - r.angle_max) % 180)
    np.testing.assert_array_equal(flipped.angle_max, (180 - r.angle_max) % 180)


def test_variable_step_and_threads(pair):
    acc1, acc2, dt = pair
    time = np.arange(acc1.size, dtype=np.float64) * dt
    time[1::2] += dt / 4  # uneven intervals
    one = korvab.rotd(acc1, acc2, time=time, periods=PERIODS, threads=1)
    many = korvab.rotd(acc1, acc2, time=time, periods=PERIODS, threads=4)
    np.testing.assert_array_equal(one.rd, many.rd)
    np.testing.assert_array_equal(one.angle_min, many.angle_min)
    rd1 = korvab.spectra(acc1, time=time, periods=PERIODS, precision="program").rd.astype(np.float64)
    assert np.all(one.rd[1] >= rd1)


def test_trim(pair):
    acc1, acc2, dt = pair
    cut = korvab.rotd(acc1, acc2[:1000], dt, periods=PERIODS, trim=True)
    same = korvab.rotd(acc1[:1000], acc2[:1000], dt, periods=PERIODS)
    np.testing.assert_array_equal(cut.rd, same.rd)


@pytest.mark.parametrize("kwargs, error, message", [
    ({"acc2": np.zeros(10, np.float32)}, ValueError, "give trim=True"),
    ({"dt": None}, TypeError, "either dt"),
    ({"time": np.arange(100.0)}, TypeError, "not both"),
    ({"percentiles": (50, 101)}, ValueError, "outside 0 to 100"),
    ({"percentiles": ()}, ValueError, "no percentile"),
    ({"angles": 0}, ValueError, "number of angles"),
    ({"angles": 1.5}, TypeError, "angles must be an integer"),
    ({"damping": 1.0}, ValueError, "damping"),
    ({"periods": [0.1, 0.0]}, ValueError, "periods[1]"),
    ({"trim": "yes"}, TypeError, "trim must be"),
    ({"acc1": np.array([1.0, np.nan] * 50)}, ValueError, "not finite"),
])
def test_refusals(kwargs, error, message):
    args = {"acc1": np.ones(100, np.float32), "acc2": np.ones(100, np.float32), "dt": 0.01}
    args.update(kwargs)
    acc1, acc2 = args.pop("acc1"), args.pop("acc2")
    with pytest.raises(error, match=message.replace("[", r"\[").replace("]", r"\]")):
        korvab.rotd(acc1, acc2, **args)
