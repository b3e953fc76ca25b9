"""Speed and memory of korvab.rotd, run by hand (never by ctest):

    /usr/bin/python3 bench/rotd_bench.py [--build build] [--rounds 3]
    /usr/bin/python3 bench/rotd_bench.py --long [--points 1000000] [--build build] [--rounds 1]

Two 20,000-point components at 0.01 s, the 143 standard periods, 5 % damping, 180 angles, RotD50 and
RotD100: korvab.rotd in each precision on one thread and on every processor against numpy doing the
same definition, the relative-displacement histories by the textbook transition-matrix recurrence
vectorised over the periods (double precision, no substeps, peaks at the points) and the combination
vectorised over the angles. Prints the medians and the ratios; the machine may be shared, so the
rounds interleave the contenders.

--long: two components of --points points (the 20,000-point record's formula carried on), the same
periods and angles, each precision on one thread and on every processor, each call in a process of
its own: its time and its peak resident memory (the process's whole, arrays and module included).
A build whose rotd has no precision= is measured in its one precision, as "program".
"""

import argparse
import inspect
import json
import os
import pathlib
import statistics
import subprocess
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


def long_pair(points):
    """Two components of `points` points at 0.01 s, in g: the 20,000-point record's formula (its
    noise generator, envelope and frequencies) carried on, and a second of its own from it."""
    k = np.arange(1, points + 1, dtype=np.uint64)
    # The generator s(k) = (a s(k-1) + c) mod 2^32 in closed form, by doubling: s(k) = A_k s0 + C_k.
    a, c, mask = 1103515245, 12345, (1 << 32) - 1
    seed = np.empty(points, dtype=np.uint64)
    s = 12345
    for i in range(min(points, 1 << 16)):
        s = (s * a + c) & mask
        seed[i] = s
    block = 1 << 16
    if points > block:
        # Jump by `block` steps at once: s(k + block) = A s(k) + C with A, C of the block.
        A, C = 1, 0
        for _ in range(block):
            A, C = (A * a) & mask, (C * a + c) & mask
        for first in range(block, points, block):
            n = min(block, points - first)
            seed[first:first + n] = (seed[first - block:first - block + n] * np.uint64(A) + np.uint64(C)) & np.uint64(mask)
    noise = ((seed >> np.uint64(8)) & np.uint64(0xFFFF)) / 65536.0 - 0.5
    t = (k - 1).astype(np.float64) * 0.01
    g = 0.3 * np.exp(-0.02 * (t % 200.0)) * (np.sin(6.1 * t) + 0.5 * np.sin(17.3 * t)) + 0.05 * noise
    acc1 = g.astype(np.float32)
    acc2 = (np.roll(acc1[::-1], 777) * np.float32(0.8)).astype(np.float32)
    return acc1, acc2, 0.01


CHILD = """
import json, resource, sys, time
sys.path[:0] = [{module!r}, {bench!r}]
import korvab
from rotd_bench import long_pair
acc1, acc2, dt = long_pair({points})
kwargs = {kwargs!r}
start = time.perf_counter()
korvab.rotd(acc1, acc2, dt, **kwargs)
took = time.perf_counter() - start
print(json.dumps({{"time": took, "rss_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}}))
"""


def long_run(args):
    module = os.path.join(args.build, "python")
    sys.path.insert(0, module)
    import korvab

    processors = korvab._core.available_processors()
    precisions = ["double", "program"] if "precision" in inspect.signature(korvab.rotd).parameters else [None]
    print(f"RotD50 and RotD100, 2 x {args.points:,} points, 143 periods, 5 %, 180 angles, a process each "
          f"(best of {args.rounds}):")
    for precision in precisions:
        for threads in (1, processors):
            kwargs = {"threads": threads}
            if precision:
                kwargs["precision"] = precision
            code = CHILD.format(module=module, bench=str(ROOT / "bench"), points=args.points, kwargs=kwargs)
            runs = [json.loads(subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                              check=True).stdout) for _ in range(args.rounds)]
            took = min(r["time"] for r in runs)
            rss = max(r["rss_mb"] for r in runs)
            print(f"  {precision or 'program':8s} {threads:3d} thread{'s' if threads > 1 else ' '} "
                  f"{took:9.2f} s  {rss:8.0f} MB peak resident")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=None)
    parser.add_argument("--long", action="store_true")
    parser.add_argument("--points", type=int, default=1_000_000)
    args = parser.parse_args()
    if args.long:
        args.rounds = args.rounds or 1
        return long_run(args)
    args.rounds = args.rounds or 3
    sys.path.insert(0, os.path.join(args.build, "python"))
    import korvab

    processors = korvab._core.available_processors()
    acc1, dt = record()
    acc2 = np.roll(acc1[::-1], 777).astype(np.float32) * np.float32(0.8)  # a second component of its own
    periods = korvab.standard_periods()
    precisions = ["double", "program"] if "precision" in inspect.signature(korvab.rotd).parameters else [None]
    contenders = {"numpy": lambda: numpy_rotd(acc1, acc2, dt, periods, 0.05, 180, (50, 100))}
    for precision in precisions:
        kwargs = {"precision": precision} if precision else {}
        for threads in (1, processors):
            name = f"{precision or 'program'}, {threads} thread{'s' if threads > 1 else ''}"
            contenders[name] = lambda threads=threads, kwargs=kwargs: korvab.rotd(acc1, acc2, dt, threads=threads,
                                                                                  **kwargs)
    times = {name: [] for name in contenders}
    for _ in range(args.rounds):
        for name, call in contenders.items():
            times[name].append(timed(call))
    median = {k: statistics.median(v) for k, v in times.items()}
    print(f"RotD50 and RotD100, 2 x 20,000 points, 143 periods, 5 %, 180 angles (medians of {args.rounds}):")
    for name, t in median.items():
        print(f"  {name:22s} {t * 1e3:9.1f} ms   {median['numpy'] / t:6.1f} x numpy")
    # The two agree where the step is short against the period (the peaks between the points and the
    # substeps matter little there).
    theirs = numpy_rotd(acc1, acc2, dt, periods, 0.05, 180, (50, 100))
    long = periods >= 0.2
    for precision in precisions:
        mine = korvab.rotd(acc1, acc2, dt, **({"precision": precision} if precision else {}))
        worst = np.max(np.abs(theirs[:, long] / mine.rd[:, 0, long] - 1))
        print(f"  (check: from 0.2 s up, {precision or 'program'} and numpy agree on RotD50 and RotD100 to "
              f"{worst:.1e})")


if __name__ == "__main__":
    main()
