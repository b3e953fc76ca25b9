"""Speed of the Python module, run by hand (never by ctest):

    /usr/bin/python3 bench/python_bench.py [--build build] [--rounds 7]

1. korvab.spectra on a 20,000-point record at the 143 standard periods and 5 damping ratios, in
   both precisions, on one thread and on every processor, against a numpy recurrence vectorised
   over the periods: the textbook piecewise-exact transition matrices in double precision, stepped
   point by point, one damping ratio after the other, the method common Python spectrum packages
   use. Prints the times and the ratios; also against the same recurrence vectorised over the
   periods and the damping ratios together, which takes a fifth of the numpy calls; and how many
   times faster precision="double" is than precision="program" on one thread (in the same rounds).
2. korvab.spectra(precision="program") on El Centro (examples/elcentro) at one damping ratio against
   the C++ library's time for the same work (BM_ElCentroOneDamping of build/korvab_bench,
   ComputeResponses as the program calls it), on one thread and on every processor. Prints the
   difference.

The machine may be shared: the rounds interleave the contenders, and the figures are medians.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import time
import warnings

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
DAMPING = [0.0, 0.02, 0.05, 0.1, 0.2]


def record():
    """The synthetic 20,000-point record of bench/oscillator_bench.cpp, in g, at 0.01 s."""
    k = np.arange(1, 20001)
    seed = np.empty(k.size, dtype=np.uint64)
    s = 12345
    for i in range(k.size):
        s = (s * 1103515245 + 12345) & 0xFFFFFFFF
        seed[i] = s
    noise = ((seed >> np.uint64(8)) & np.uint64(0xFFFF)) / 65536.0 - 0.5
    t = (k - 1) * 0.01
    g = 0.3 * np.exp(-0.02 * t) * (np.sin(6.1 * t) + 0.5 * np.sin(17.3 * t)) + 0.05 * noise
    return g.astype(np.float32), 0.01


def transition_matrices(w, z, dt):
    """The textbook matrices of the exact step for a ground acceleration linear over the step, for
    circular frequencies w and damping ratios z: the state's A (a11 .. a22) and the loads' B."""
    s1 = np.sqrt(1 - z * z)
    wd = w * s1
    e = np.exp(-z * w * dt)
    s, c = np.sin(wd * dt), np.cos(wd * dt)
    a11 = e * (z / s1 * s + c)
    a12 = e * s / wd
    a21 = -w / s1 * e * s
    a22 = e * (c - z / s1 * s)
    t1 = (2 * z * z - 1) / (w * w * dt)
    t2 = 2 * z / (w ** 3 * dt)
    b11 = e * ((t1 + z / w) * s / wd + (t2 + 1 / w ** 2) * c) - t2
    b12 = -e * (t1 * s / wd + t2 * c) - 1 / w ** 2 + t2
    b21 = -(a11 - 1) / (w * w * dt) - a12
    b22 = -b21 - a12
    return a11, a12, a21, a22, b11, b12, b21, b22


def numpy_spectra(acc, dt, periods, damping):
    """The maxima of |x|, |v| and |x'' + a_g| and the steps where they occur, for every period and
    damping ratio at once: x(i+1) = A x(i) + B (a(i), a(i+1)), A and B of the exact solution for a
    ground acceleration linear over each step."""
    z = np.repeat(np.asarray(damping, dtype=float), len(periods))
    w = np.tile(2 * np.pi / np.asarray(periods, dtype=float), len(damping))
    a11, a12, a21, a22, b11, b12, b21, b22 = transition_matrices(w, z, dt)
    k1, k2 = 2 * z * w, w * w
    ag = acc.astype(float) * 981.0
    n = w.size
    x, v = np.zeros(n), np.zeros(n)
    peaks = [np.zeros(n) for _ in range(3)]
    steps = [np.zeros(n, dtype=np.int64) for _ in range(3)]
    x1, v1, at, tmp, mag = (np.empty(n) for _ in range(5))
    larger = np.empty(n, dtype=bool)
    for i in range(ag.size - 1):
        a0, a1 = ag[i], ag[i + 1]
        np.multiply(a11, x, out=x1)
        x1 += a12 * v
        x1 += b11 * a0 + b12 * a1
        np.multiply(a21, x, out=v1)
        v1 += a22 * v
        v1 += b21 * a0 + b22 * a1
        np.multiply(k1, v1, out=at)
        np.multiply(k2, x1, out=tmp)
        at += tmp
        for value, peak, step in zip((x1, v1, at), peaks, steps):
            np.abs(value, out=mag)
            np.greater_equal(mag, peak, out=larger)
            np.copyto(peak, mag, where=larger)
            step[larger] = i + 1
        x, x1 = x1, x
        v, v1 = v1, v
    return peaks, steps


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def cpp_times(bench, repetitions):
    """BM_ElCentroOneDamping's real time per iteration (s), for each thread count it runs."""
    out = subprocess.run([str(bench), "--benchmark_filter=BM_ElCentroOneDamping", "--benchmark_format=json",
                          f"--benchmark_repetitions={repetitions}", "--benchmark_min_time=0.05"],
                         capture_output=True, text=True, check=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            threads = int(b["name"].split("/")[1])
            times.setdefault(threads, []).append(b["real_time"] * 1e-6)  # microseconds
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import korvab
    warnings.simplefilter("ignore", korvab.KorvabWarning)  # the standard periods below the step

    processors = korvab._core.available_processors()
    print(f"korvab {korvab.__version__}, kernel {korvab._core.kernel_name()}, {processors} processors")

    # 1. 20,000 points x 143 periods x 5 damping ratios.
    acc, dt = record()
    periods = korvab.standard_periods()
    numpy_periods = "numpy, over periods"
    numpy_all = "numpy, over periods x damping"
    calls = {}
    for precision in ("double", "program"):
        for threads in (1, processors):
            name = f"korvab {precision}, {threads} thread{'s' if threads > 1 else ''}"
            calls[name] = (lambda p=precision, t=threads:
                           korvab.spectra(acc, dt, damping=DAMPING, threads=t, precision=p))
    times = {numpy_periods: [], numpy_all: [], **{name: [] for name in calls}}
    for r in range(args.rounds):
        for name, call in calls.items():
            times[name].append(timed(call))
        if r < max(3, args.rounds // 2):  # the baselines are slow and steady: fewer rounds of them
            times[numpy_periods].append(timed(lambda: [numpy_spectra(acc, dt, periods, [d]) for d in DAMPING]))
            times[numpy_all].append(timed(lambda: numpy_spectra(acc, dt, periods, DAMPING)))
    median = {k: statistics.median(v) for k, v in times.items()}
    print("\n20,000 points x 143 periods x 5 damping ratios (medians):")
    for name, t in median.items():
        print(f"  {name:30s} {t * 1e3:8.1f} ms   {median[numpy_periods] / t:6.1f} x over periods"
              f"   {median[numpy_all] / t:6.1f} x over periods x damping")
    # Each round's ratio, program over double, on one thread: the median and the range.
    ratios = [p / d for p, d in zip(times["korvab program, 1 thread"], times["korvab double, 1 thread"])]
    print(f"  on one thread precision='program' takes {statistics.median(ratios):.2f} x the time of precision='double' "
          f"(rounds {min(ratios):.2f} to {max(ratios):.2f})")
    # The baseline's values, against the module's, as a check that both compute the same spectra.
    (rd, _, _), _ = numpy_spectra(acc[:2001], dt, periods, DAMPING)
    short = korvab.spectra(acc[:2001], dt, damping=DAMPING, precision="program")
    worst = np.max(np.abs(rd.reshape(5, 143)[:, periods >= 0.1] / short.rd[:, periods >= 0.1] - 1))
    print(f"  (check: on the first 2,001 points the two agree on RD to {worst:.1e} from 0.1 s up)")

    # 2. El Centro, 143 periods, 5 %: the module against the C++ library.
    bench = pathlib.Path(args.build) / "korvab_bench"
    if not bench.exists():
        print(f"\n{bench}: not built (needs Google Benchmark): no C++ comparison")
        return
    values = []
    for line in (ROOT / "examples" / "elcentro" / "elcentro.dat").read_text().splitlines():
        if not line.startswith("#"):
            values += [float(line[i:i + 10]) for i in range(0, len(line) - 9, 10)]
    elcentro = np.array(values[:1560], dtype=np.float32)
    module = {1: [], processors: []}
    cpp = {1: [], processors: []}
    for _ in range(args.rounds):
        for threads in module:
            korvab.spectra(elcentro, 0.02, damping=0.05, threads=threads, precision="program")  # warm
            module[threads] += [timed(lambda: korvab.spectra(elcentro, 0.02, damping=0.05, threads=threads,
                                                             precision="program"))
                                for _ in range(20)]
        for threads, t in cpp_times(bench, 5).items():
            cpp[threads] += t
    print("\nEl Centro, 1,560 points x 143 periods x 1 damping ratio (medians):")
    for threads in module:
        m, c = statistics.median(module[threads]), statistics.median(cpp[threads])
        print(f"  {threads:2d} thread{'s' if threads > 1 else ' '}: korvab.spectra {m * 1e3:7.3f} ms, "
              f"C++ ComputeResponses {c * 1e3:7.3f} ms, difference {(m - c) * 1e3:+.3f} ms")


if __name__ == "__main__":
    main()
