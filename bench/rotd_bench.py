"""Speed of korvab.rotd, run by hand (never by ctest):

    /usr/bin/python3 bench/rotd_bench.py [--build build] [--rounds 3]

Two 20,000-point components at 0.01 s, the 143 standard periods, 5 % damping, 180 angles, RotD50 and
RotD100: korvab.rotd on one thread and on every processor against numpy doing the same definition,
the relative-displacement histories by the textbook transition-matrix recurrence vectorised over the
periods (double precision, no substeps) and the combination vectorised over the angles. Prints the
medians and the ratios; the machine may be shared, so the rounds interleave the contenders.
"""

import argparse
import os
import pathlib
import statistics
import sys

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
from python_bench import record, timed, transition_matrices  # noqa: E402  (shared with the spectra bench)


def numpy_histories(acc, dt, periods, z):
    """x(i) for every period, shape (points, periods): x(i+1) = A x(i) + B (a(i), a(i+1))."""
    w = 2 * np.pi / np.asarray(periods, dtype=float)
    a11, a12, a21, a22, b11, b12, b21, b22 = transition_matrices(w, np.full(w.size, z), dt)
    ag = acc.astype(float) * 981.0
    out = np.zeros((ag.size, w.size))
    x, v = np.zeros(w.size), np.zeros(w.size)
    for i in range(ag.size - 1):
        a0, a1 = ag[i], ag[i + 1]
        x1 = a11 * x + a12 * v + b11 * a0 + b12 * a1
        v = a21 * x + a22 * v + b21 * a0 + b22 * a1
        x = x1
        out[i + 1] = x
    return out


def numpy_rotd(acc1, acc2, dt, periods, z, angles, percentiles):
    u1 = numpy_histories(acc1, dt, periods, z)
    u2 = numpy_histories(acc2, dt, periods, z)
    a = np.arange(angles) * np.pi / angles
    c, s = np.cos(a), np.sin(a)
    peaks = np.empty((len(periods), angles))
    for j in range(len(periods)):
        peaks[j] = np.max(np.abs(np.outer(u1[:, j], c) + np.outer(u2[:, j], s)), axis=0)
    return np.percentile(peaks, percentiles, axis=1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import korvab

    processors = korvab._core.available_processors()
    acc1, dt = record()
    acc2 = np.roll(acc1[::-1], 777).astype(np.float32) * np.float32(0.8)  # a second component of its own
    periods = korvab.standard_periods()
    names = ["numpy", "korvab, 1 thread", f"korvab, {processors} threads"]
    times = {name: [] for name in names}
    for _ in range(args.rounds):
        times["numpy"].append(timed(lambda: numpy_rotd(acc1, acc2, dt, periods, 0.05, 180, (50, 100))))
        times[names[1]].append(timed(lambda: korvab.rotd(acc1, acc2, dt, threads=1)))
        times[names[2]].append(timed(lambda: korvab.rotd(acc1, acc2, dt)))
    median = {k: statistics.median(v) for k, v in times.items()}
    print(f"RotD50 and RotD100, 2 x 20,000 points, 143 periods, 5 %, 180 angles (medians of {args.rounds}):")
    for name, t in median.items():
        print(f"  {name:22s} {t * 1e3:9.1f} ms   {median['numpy'] / t:6.1f} x numpy")
    # The two agree where the step is short against the period (no substeps there).
    mine = korvab.rotd(acc1, acc2, dt)
    theirs = numpy_rotd(acc1, acc2, dt, periods, 0.05, 180, (50, 100))
    long = periods >= 0.2
    worst = np.max(np.abs(theirs[:, long] / mine.rd[:, 0, long] - 1))
    print(f"  (check: from 0.2 s up the two agree on RotD50 and RotD100 to {worst:.1e})")


if __name__ == "__main__":
    main()
