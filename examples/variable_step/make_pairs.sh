#!/bin/sh
# Writes elcentro_pairs.dat to standard output: the El Centro 1940 NS record of ../elcentro/elcentro.dat
# (or of the file named by the first argument) as time-value pairs, one pair per line, (F10.2,F10.5),
# after two header lines. A point that lies exactly on the straight line through its two neighbours
# (the second difference of the five-decimal values is zero) is left out: the ground acceleration,
# linear between the points that remain, is the same function of time as the original record.
#   sh make_pairs.sh > elcentro_pairs.dat
awk '
  /^#/ { next }
  { for (i = 1; i <= NF; ++i) { ++n; v[n] = $i; u[n] = $i < 0 ? int($i * 100000 - 0.5) : int($i * 100000 + 0.5) } }
  END {
    kept = 0
    for (k = 1; k <= n; ++k) {
      if (k == 1 || k == n || u[k - 1] + u[k + 1] - 2 * u[k] != 0) { ++kept; keep[k] = 1 }
    }
    print "#El Centro 1940 NS, time-value pairs: points on a straight line between their neighbours left out"
    printf "#%d of %d points; time (s) and acceleration (g) in (F10.2,F10.5)\n", kept, n
    for (k = 1; k <= n; ++k) if (keep[k]) printf "%10.2f%10.5f\n", (k - 1) * 0.02, v[k]
  }' "${1:-../elcentro/elcentro.dat}"
