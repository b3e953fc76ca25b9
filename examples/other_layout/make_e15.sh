#!/bin/sh
# Writes elcentro_e15.dat to standard output: the El Centro 1940 NS record of ../elcentro/elcentro.dat
# (or of the file named by the first argument) laid out as another program would write it: three
# header lines, then five values per line in E15.7 (0.6300000E-02). The values are the same decimals.
#   sh make_e15.sh > elcentro_e15.dat
awk '
  function e15(x,    s, digits, p) {
    s = sprintf("%.6e", x < 0 ? -x : x)          # d.dddddde+xx
    digits = substr(s, 1, 1) substr(s, 3, 6)
    p = x == 0 ? 0 : substr(s, 10) + 1           # the value is 0.ddddddd times 10**p
    return sprintf("%15s", sprintf("%s0.%sE%s%02d", x < 0 ? "-" : "", digits, p < 0 ? "-" : "+", p < 0 ? -p : p))
  }
  /^#/ { next }
  { for (i = 1; i <= NF; ++i) v[++n] = $i }
  END {
    print "EL CENTRO, IMPERIAL VALLEY EARTHQUAKE OF 18 MAY 1940, COMPONENT S00E"
    printf "%d POINTS AT DT = 0.02 SEC, ACCELERATION IN G\n", n
    print "FORMAT (5E15.7)"
    for (k = 1; k <= n; ++k) {
      printf "%s", e15(v[k])
      if (k % 5 == 0 || k == n) printf "\n"
    }
  }' "${1:-../elcentro/elcentro.dat}"
