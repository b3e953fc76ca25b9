"""Speed of the measures of a record in the Python module, run by hand (never by ctest):

    /usr/bin/python3 bench/measures_bench.py [--build build] [--rounds 9] [--threads N]

On the 20,000-point record of bench/python_bench.py (in g, at 0.01 s):
1. korvab.measures and korvab.fas (smoothed at the 100 default frequencies) together, against
   korvab.spectra(precision="double") at the 143 standard periods and 5 damping ratios, both on every
   processor (or --threads); also on 1 thread up to the processors there are, for the scaling.
   Target: the measures and the smoothed spectrum in at most 15 % of the spectra's time.
2. The Konno-Ohmachi smoothing at 100 frequencies: korvab.fas (its FFT included) against numpy's
   evaluation of the same formula over the full spectrum (the spectrum given). Target: 20x.
3. Processing a band-pass (0.1-25 Hz, order 4), acausal and padded: korvab.process against
   scipy.signal.sosfiltfilt of the same sections on the same record (the design left out of scipy's
   time, included in korvab's). Target: at least as fast.

The machine may be shared: the rounds interleave the contenders, and the figures are medians.
"""

import argparse
import os
import pathlib
import statistics
import sys
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(ROOT))
from python_bench import DAMPING, record  # noqa: E402


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def konno_ohmachi_numpy(f, amplitude, centres, b=40.0):
    """S(fc) = sum W A / sum W over the positive frequencies, W = [sin(b log10(f/fc)) / (b log10(f/fc))]^4."""
    f, amplitude = f[1:], amplitude[1:]
    x = b * np.log10(f[None, :] / centres[:, None])
    with np.errstate(invalid="ignore", divide="ignore"):
        w = np.where(x == 0, 1.0, (np.sin(x) / x) ** 4)
    return (w * amplitude[None, :]).sum(1) / w.sum(1)


def medians(contenders, rounds):
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, call in contenders.items():
            times[name].append(timed(call))
    return {name: statistics.median(t) for name, t in times.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT.parent / "build"))
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--threads", type=int, default=None)
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import korvab
    from korvab import _core

    acc, dt = record()
    acc = acc.astype(np.float64)
    processors = _core.available_processors()
    threads = args.threads or processors
    print(f"record: {acc.size} points at {dt} s; {processors} processors")

    # 1. Measures and the smoothed spectrum against the double spectra.
    def spectra(n):
        return lambda: korvab.spectra(acc, dt, damping=DAMPING, precision="double", threads=n)

    def measures_and_fas(n):
        return lambda: (korvab.measures(acc, dt, threads=n), korvab.fas(acc, dt))

    for call in (spectra(threads), measures_and_fas(threads)):
        call()  # the pools' threads started, FFTW's first plan made
    m = medians({"spectra": spectra(threads), "measures": measures_and_fas(threads)}, args.rounds)
    print(f"1. on {threads} threads: spectra 143 x 5 double {m['spectra'] * 1e3:.2f} ms, "
          f"measures + smoothed FAS {m['measures'] * 1e3:.2f} ms: {100 * m['measures'] / m['spectra']:.1f} % "
          "(target <= 15 %)")
    counts = sorted({1, 2, 4, 8, processors} | ({threads} if threads <= processors else set()))
    for n in counts:
        if n > processors:
            continue
        spectra(n)(), measures_and_fas(n)()
        m = medians({"spectra": spectra(n), "measures": measures_and_fas(n)}, max(3, args.rounds // 3))
        print(f"   {n:2d} threads: spectra {m['spectra'] * 1e3:8.2f} ms, measures + FAS {m['measures'] * 1e3:7.2f} ms, "
              f"{100 * m['measures'] / m['spectra']:5.1f} %")

    # 2. Konno-Ohmachi smoothing.
    s = korvab.fas(acc, dt)
    centres = s.frequencies
    ref = konno_ohmachi_numpy(s.fft_frequencies, s.fas, centres)
    assert np.abs(ref - s.smoothed).max() <= 1e-10 * ref.max()
    m = medians({"korvab": lambda: korvab.fas(acc, dt),
                 "numpy": lambda: konno_ohmachi_numpy(s.fft_frequencies, s.fas, centres)}, args.rounds)
    print(f"2. Konno-Ohmachi at {centres.size} frequencies over {s.fas.size - 1} positive frequencies: "
          f"korvab.fas (FFT included) {m['korvab'] * 1e3:.2f} ms, numpy {m['numpy'] * 1e3:.1f} ms: "
          f"{m['numpy'] / m['korvab']:.1f}x (target >= 20x)")

    # 3. Band-pass processing against sosfiltfilt.
    try:
        from scipy import signal
    except ImportError:
        print("3. skipped: needs the Debian package python3-scipy")
        return
    sos = np.vstack((signal.butter(4, 0.1, "highpass", fs=1 / dt, output="sos"),
                     signal.butter(4, 25.0, "lowpass", fs=1 / dt, output="sos")))
    m = medians({"korvab": lambda: korvab.process(acc, dt, highpass=0.1, lowpass=25.0),
                 "scipy": lambda: signal.sosfiltfilt(sos, acc)}, args.rounds * 3)
    print(f"3. band-pass 0.1-25 Hz order 4, acausal, padded 60 s: korvab.process {m['korvab'] * 1e3:.3f} ms, "
          f"scipy sosfiltfilt {m['scipy'] * 1e3:.3f} ms: {m['scipy'] / m['korvab']:.2f}x (target >= 1x)")


if __name__ == "__main__":
    main()
