#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs every shipped example with the installed
# program, from a copy of the installed examples; then checks the reports, the spectral data files
# and the console streams against the layouts of the report and of the data file, and against
# values known about the records (the El Centro peak of 0.319 g at 2.02 s, textbook spectral values).
#   check_installed.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR VERSION BINDIR DATADIR DOCDIR
set -uo pipefail
cmake=$1 build=$2 source_dir=$3 work=$4 version=$5 bindir=$6 datadir=$7 docdir=$8
here=$(cd "$(dirname "$0")" && pwd)
for dir in "$bindir" "$datadir" "$docdir"; do
  case $dir in /*) echo "SKIP: the install directory $dir is absolute, so it cannot go under a test prefix"; exit 77 ;; esac
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# near A B TOLERANCE: true when |A - B| <= TOLERANCE
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
field() { awk -v k="$1" '{ print $k; exit }'; }   # field K of the first line of standard input

rm -rf "$work" && mkdir -p "$work" || exit 1
prefix=$work/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
korvab=$prefix/$bindir/korvab
freq=$prefix/$datadir/korvab/FREQ.DAT
guide=$prefix/$docdir/guide.md

# ---- What the installation holds.
[ -x "$korvab" ] || { echo "FAIL: no program at $korvab"; exit 1; }
cmp -s "$freq" "$source_dir/data/FREQ.DAT" || fail "the installed FREQ.DAT ($freq) is not data/FREQ.DAT"
cmp -s "$guide" "$source_dir/docs/guide.md" || fail "the installed guide ($guide) is not docs/guide.md"
[ -x "$prefix/$docdir/examples/run_all.sh" ] || fail "examples/run_all.sh is not installed as a program"
leftovers=$(find "$prefix/$docdir/examples" -name '*.lst' -o -name '*.console' -o -name '*.[0-9][0-9][0-9]')
[ -z "$leftovers" ] || fail "output of earlier runs installed with the examples: $leftovers"

out=$("$korvab" --version) || fail "--version: status $?"
first=${out%%$'\n'*}
[ "$first" = "korvab $version" ] || fail "--version prints '$first', expected 'korvab $version'"
out=$(KORVAB_KERNEL=exact "$korvab" --version) || fail "KORVAB_KERNEL=exact --version: status $?"
[ "${out#*$'\n'}" = "kernel exact" ] || fail "KORVAB_KERNEL=exact --version does not name the kernel: '$out'"
"$korvab" --help > "$work/help.txt" || fail "--help: status $?"
[ "$(sed -n 1p "$work/help.txt")" = 'usage: korvab [--threads N] [--csv FILE] [--help] [--version] [--] [DECK [REPORT]]' ] ||
  fail "--help does not begin with the usage line"
# Its second line runs the installed El Centro example on a copy.
mkdir -p "$work/help_example"
example=$(sed -n 's/^example: //p' "$work/help.txt")
(cd "$work/help_example" && sh -c "$example" > stdout 2> stderr) || fail "--help's example '$example' fails: $(cat "$work/help_example/stderr")"
[ -s "$work/help_example/elcentro/elcentro.lst" ] || fail "--help's example '$example' writes no report"
grep -qxF "  $(realpath "$guide")" "$work/help.txt" || fail "--help does not name the installed guide $(realpath "$guide")"

# A run in a directory without FREQ.DAT reads the installed one, and a note names it.
mkdir -p "$work/no_freq"
printf '%-65sW 0%12s\n1 0.05\n' 'NO FREQ.DAT HERE' 0 > "$work/no_freq/deck.inp"
(cd "$work/no_freq" && "$korvab" deck.inp deck.lst < /dev/null > stdout 2> stderr)
status=$?
[ "$status" -eq 0 ] || fail "a run without FREQ.DAT ends with status $status, expected 0: $(cat "$work/no_freq/stderr")"
named=$(sed -n 's/^korvab: no FREQ.DAT in the current directory: the standard set is read from \(.*\)$/\1/p' "$work/no_freq/stderr")
if [ -z "$named" ] || [ "$named" != "$(realpath "$freq")" ]; then
  fail "the note of a run without FREQ.DAT does not name the installed file: $(cat "$work/no_freq/stderr")"
fi
grep -q 'RESOLUTION : ZEL STANDARD, 143 POINTS' "$work/no_freq/deck.lst" || fail "no option listing in the run without FREQ.DAT"

# ---- Every example, run as it stands by the installed run_all.sh.
cp -R "$prefix/$docdir/examples" "$work/examples" && chmod -R u+w "$work/examples"
ex=$work/examples
if ! sh "$ex/run_all.sh" "$korvab" > "$work/run_all.out" 2> "$work/run_all.err"; then
  fail "run_all.sh: $(cat "$work/run_all.out" "$work/run_all.err")"
fi
[ ! -s "$work/run_all.err" ] || fail "the examples wrote to standard error: $(cat "$work/run_all.err")"
runs=$(grep -c ': status 0$' "$work/run_all.out")
[ "$runs" -eq 6 ] || fail "$runs examples ended with status 0, expected 6: $(cat "$work/run_all.out")"

# Layout of every report and data file; the facts they hold go to <file>.facts.
for report in "$ex"/*/*.lst; do
  awk -f "$here/report.awk" "$report" > "$report.facts" || fail "${report#$ex/}: $(grep '^LAYOUT' "$report.facts" | head -5)"
done
for data in "$ex"/*/*.[0-9][0-9][0-9]; do
  awk -f "$here/datafile.awk" "$data" > "$data.facts" || fail "${data#$ex/}: $(grep '^LAYOUT' "$data.facts" | head -5)"
done

# The names of the data files a report confirms, in order, and the files in its folder.
expect_files() {  # folder report names...
  local folder=$1 report=$2
  shift 2
  local confirmed listed
  confirmed=$(awk '$1 == "CONFIRM" { print $4 }' "$ex/$folder/$report.lst.facts" | tr '\n' ' ')
  [ "$confirmed" = "$* " ] || [ "$confirmed$*" = "" ] || fail "$folder: the report confirms '$confirmed', expected '$* '"
  listed=$(cd "$ex/$folder" && ls | grep -E '\.[0-9*]{3}$' | sort | tr '\n' ' ')
  local sorted
  sorted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  [ "$#" -eq 0 ] && sorted=""
  [ "$listed" = "$sorted" ] || fail "$folder: data files '$listed', expected '$sorted'"
}
facts() { grep "^$1 " "$2.facts"; }   # KIND FILE

# ---- El Centro, values in a data file, five damping ratios.
E=$ex/elcentro
report=$E/elcentro.lst
[ "$(facts OPTIONS "$report")" = "OPTIONS EL CENTRO 1940 NS, VALUES FROM A DATA FILE|W|6|1|ZEL STANDARD, 143 POINTS" ] \
  || fail "elcentro: option listing '$(facts OPTIONS "$report")'"
[ "$(facts TITLE "$report")" = "TITLE IMPERIAL VALLEY 1940, EL CENTRO NS (S00E)" ] || fail "elcentro: title pages"
summary=$(facts SUMMARY "$report")
[ "$(echo "$summary" | wc -l)" -eq 1 ] || fail "elcentro: $(echo "$summary" | grep -c .) summaries, expected 1"
pgag=$(echo "$summary" | field 9)
near "$pgag" 0.319 0.0005 || fail "elcentro: peak ground acceleration $pgag g, expected about 0.319 g"
near "$(echo "$summary" | field 10)" 2.02 0 || fail "elcentro: the peak acceleration is not at 2.02 s"
near "$(echo "$summary" | field 7)" "$(awk -v g="$pgag" 'BEGIN { print g * 981 }')" 0.01 || fail "elcentro: PGA in cm/sec**2 is not 981 times PGAG"
[ "$(echo "$summary" | cut -d' ' -f11-13)" = ".02000 1560 1560" ] || fail "elcentro: time step and points '$summary'"
facts NOTE "$report" | grep -q 'NOT-NORMALIZED' || fail "elcentro: no note that the record was not normalized"
[ "$(facts NOTE "$report" | grep WARNING)" = "NOTE 1 WARNING .0400 .0200" ] || fail "elcentro: reliability warning"
[ "$(facts TIMES "$report" | awk '{ print $4 }' | uniq | tr '\n' ' ')" = ".00 .02 .05 .10 .20 " ] || fail "elcentro: times pages"
[ "$(facts TIMES "$report" | wc -l)" -eq 20 ] || fail "elcentro: four times pages per damping ratio expected"
[ "$(facts PAGES "$report")" = "PAGES 42" ] || fail "elcentro: $(facts PAGES "$report"), expected 42 (option listing, title page, 8 per damping ratio)"
rows=$(facts ROW "$report")
[ "$(echo "$rows" | wc -l)" -eq 715 ] || fail "elcentro: $(echo "$rows" | wc -l) table rows, expected 5 x 143"
echo "$rows" | awk '$4 == 1 && $5 != ".010" || $4 == 143 && $5 != "20.000" { bad = 1 } $4 > 1 && $5 + 0 < last { bad = 1 } { last = $5 + 0 } END { exit bad }' \
  || fail "elcentro: the periods do not run from .010 to 20.000 s in increasing order"
echo "$rows" | awk '$5 >= 1 { d = $6 - 1 / $5; if (d < 0) d = -d; if (d > 0.0056) bad = 1 } END { exit bad }' \
  || fail "elcentro: FREQ. is not 1/PERIOD"
expect_files elcentro elcentro ELCNS.000 ELCNS.020 ELCNS.050 ELCNS.100 ELCNS.200
k=0
for suffix in 000 020 050 100 200; do
  k=$((k + 1))
  data=$E/ELCNS.$suffix
  [ -f "$data.facts" ] || continue
  [ "$(facts COUNT "$data")" = "COUNT 143 .$suffix" ] || fail "ELCNS.$suffix: $(facts COUNT "$data")"
  [ "$(facts HEAD "$data" | tr '\n' '|')" = "HEAD MTIT EL CENTRO 1940 NS, VALUES FROM A DATA FILE|HEAD EQN IMPERIAL VALLEY 1940, EL CENTRO NS (S00E)|" ] \
    || fail "ELCNS.$suffix: run title or motion name"
  # The data file holds the table of the report, to the digits each prints.
  paste -d' ' <(echo "$rows" | awk -v k=$k '$3 == k') <(facts ROW "$data") | awk '{
      if ($4 != $14) bad = "row number"
      p = $5 - $15; if (p < 0) p = -p; if (p > 0.000505) bad = "period"
      for (c = 0; c < 5; ++c) if ($(7 + c) + 0 != $(16 + c) + 0) bad = "column " c + 1
      r = $12 - $21; if (r < 0) r = -r; if (r > 0.000505) bad = "ratio"
    } END { if (bad) { print bad; exit 1 } }' > "$work/cmp.out" || fail "ELCNS.$suffix differs from the report's table: $(cat "$work/cmp.out")"
  # PRV = (2 pi / PER) RD and PAA = (2 pi / PER) PRV / 981, where rounding leaves enough digits
  # (the tolerance allows for the five decimals of PER, RD and PRV).
  facts ROW "$data" | awk '{ w = 8 * atan2(1, 1) / $3; t = 5e-6 / $3
      if ($4 >= 0.1) { e = $6 - w * $4; if (e < 0) e = -e; if (e > (1e-4 + t) * $6) bad = "PRV of period " $2 }
      if ($8 >= 0.05) { e = $8 - w * $6 / 981; if (e < 0) e = -e; if (e > (2e-4 + t) * $8) bad = "PAA of period " $2 }
    } END { if (bad) { print bad; exit 1 } }' > "$work/cmp.out" || fail "ELCNS.$suffix: $(cat "$work/cmp.out")"
done
# The console: one progress record per period and damping ratio, each after a CR, and CR LF at the end.
console=$E/elcentro.console
[ "$(head -c 1 "$console" | od -An -c | tr -d ' ')" = '\r' ] || fail "elcentro: the console stream does not begin with CR"
[ "$(tail -c 2 "$console" | od -An -tx1 | tr -d ' ')" = "0d0a" ] || fail "elcentro: the console stream does not end with CR LF"
[ "$(tr -cd '\n' < "$console" | wc -c)" -eq 1 ] || fail "elcentro: the console stream holds more than one line feed"
progress=$(tr '\r' '\n' < "$console" | grep -c '^ Currently processing motion  1  Damping = \.[0-9]\{3\}  Period =[ 0-9.]\{6\}$')
[ "$progress" -eq 715 ] || fail "elcentro: $progress progress records, expected 715"
[ "$(tr '\r' '\n' < "$console" | grep . | tail -1)" = " Currently processing motion  1  Damping = .200  Period =20.000" ] \
  || fail "elcentro: last progress record"

# ---- El Centro with its values in the deck: the same spectra.
D=$ex/elcentro_in_deck
[ "$(facts SUMMARY "$D/elcentro_in_deck.lst")" = "$summary" ] || fail "elcentro_in_deck: summary differs from elcentro's"
[ "$(facts ROW "$D/elcentro_in_deck.lst")" = "$rows" ] || fail "elcentro_in_deck: table differs from elcentro's"
expect_files elcentro_in_deck elcentro_in_deck ELDECK.000 ELDECK.020 ELDECK.050 ELDECK.100 ELDECK.200
for suffix in 000 020 050 100 200; do
  cmp -s <(tail -n +2 "$D/ELDECK.$suffix") <(tail -n +2 "$E/ELCNS.$suffix") || fail "ELDECK.$suffix differs from ELCNS.$suffix after the title"
done
[ "$(grep -c '^         #' "$D/elcentro_in_deck.lst")" -eq 6 ] || fail "elcentro_in_deck: six header cards are not echoed"

# ---- The same record in another layout: three header lines, five values per line in E15.7.
O=$ex/other_layout
[ "$(facts SUMMARY "$O/other_layout.lst")" = "$summary" ] || fail "other_layout: summary differs from elcentro's"
expect_files other_layout other_layout ELCE15.050
cmp -s <(tail -n +2 "$O/ELCE15.050") <(tail -n +2 "$E/ELCNS.050") || fail "ELCE15.050 differs from ELCNS.050 after the title"
grep -q '^         FORMAT (5E15.7) *.$' "$O/other_layout.lst" || fail "other_layout: the third header line is not echoed"

# ---- Time-value pairs: the same piecewise-linear ground motion on uneven steps.
V=$ex/variable_step
vs=$(facts SUMMARY "$V/variable_step.lst")
[ "$(echo "$vs" | cut -d' ' -f3-11)" = "$(echo "$summary" | cut -d' ' -f3-11)" ] || fail "variable_step: ground-motion peaks '$vs' differ from elcentro's"
[ "$(echo "$vs" | cut -d' ' -f12-13)" = "956 956" ] || fail "variable_step: points '$vs'"
facts NOTE "$V/variable_step.lst" | grep -q UNEQUAL || fail "variable_step: no unequal-step note"
[ "$(facts OSC "$V/variable_step.lst" | grep -vc ' UCMPMX ')" -eq 0 ] || fail "variable_step: a period was not computed by UCMPMX"
expect_files variable_step variable_step ELCVAR.020 ELCVAR.050
# The maxima are found at the ends of substeps, so they agree within a few tenths of a percent.
paste -d' ' <(facts MAX "$V/variable_step.lst") <(facts MAX "$E/elcentro.lst" | sed -n '2,3p') | awk '{
    for (c = 4; c <= 9; ++c) { r = $c / $(c + 9) - 1; if (r < 0) r = -r; if (r > 0.01) bad = 1 } } END { exit bad }' \
  || fail "variable_step: maxima differ by more than 1 % from elcentro's"

# ---- Three motions: El Centro, El Centro scaled by 1.568, Loma Prieta read from its SMC file.
S=$ex/several_motions
[ "$(facts TITLE "$S/several_motions.lst" | wc -l)" -eq 3 ] || fail "several_motions: title pages of three motions expected"
sm=$(facts SUMMARY "$S/several_motions.lst")
[ "$(echo "$sm" | wc -l)" -eq 3 ] || fail "several_motions: $(echo "$sm" | wc -l) summaries, expected 3"
[ "$(echo "$sm" | sed -n 1p)" = "$summary" ] || fail "several_motions: first motion differs from elcentro"
near "$(echo "$sm" | sed -n 2p | field 9)" "$(awk -v g="$pgag" 'BEGIN { print g * 1.568 }')" 0.00001 || fail "several_motions: scaled PGAG"
[ "$(facts NOTE "$S/several_motions.lst" | awk '$3 == "NORMALIZED"' | tr '\n' '|')" = "NOTE 2 NORMALIZED 1.568|NOTE 3 NORMALIZED .001|" ] \
  || fail "several_motions: normalisation notes"
lp=$(echo "$sm" | sed -n 3p)
near "$(echo "$lp" | field 7)" 104.41 0.005 && near "$(echo "$lp" | field 8)" 10.17 0 && near "$(echo "$lp" | field 9)" 0.1064 0.00005 \
  || fail "several_motions: Loma Prieta peak '$lp', expected 104.41 cm/sec**2 = 0.1064 g at 10.17 s"
[ "$(echo "$lp" | cut -d' ' -f11-13)" = ".00500 6001 6001" ] || fail "several_motions: Loma Prieta step and points '$lp'"
expect_files several_motions several_motions ELCNS.020 ELCNS.050 ELC050G.020 ELC050G.050 LP360.020 LP360.050
cmp -s <(tail -n +2 "$S/ELCNS.050") <(tail -n +2 "$E/ELCNS.050") || fail "several_motions: ELCNS.050 differs from elcentro's"
# The oscillator is linear: the scaled record's spectra are 1.568 times the original's.
for suffix in 020 050; do
  paste -d' ' <(facts ROW "$S/ELC050G.$suffix") <(facts ROW "$S/ELCNS.$suffix") | awk '{
      for (c = 4; c <= 8; ++c) if ($(c + 9) >= 0.01) { r = $c / $(c + 9) / 1.568 - 1; if (r < 0) r = -r; if (r > 1e-3) bad = 1 } }
      END { exit bad }' || fail "several_motions: ELC050G.$suffix is not 1.568 times ELCNS.$suffix"
done

# ---- A user period list: textbook values for El Centro at 2 % damping.
U=$ex/user_periods
[ "$(facts OPTIONS "$U/user_periods.lst")" = "OPTIONS EL CENTRO 1940 NS AT TWELVE PERIODS OF THE USER| |6|1|USER SPECIFIED RESOLUTION" ] \
  || fail "user_periods: option listing '$(facts OPTIONS "$U/user_periods.lst")'"
[ "$(facts ROW "$U/user_periods.lst" | awk '{ print $5 }' | tr '\n' ' ')" = ".100 .200 .300 .400 .500 .750 1.000 1.500 2.000 3.000 4.000 5.000 .100 .200 .300 .400 .500 .750 1.000 1.500 2.000 3.000 4.000 5.000 " ] \
  || fail "user_periods: periods of the table"
expect_files user_periods user_periods
facts NOTE "$U/user_periods.lst" | grep -q WARNING && fail "user_periods: a reliability warning for periods of 0.1 s and more"
# Peak deformations of 2.67, 5.97 and 7.47 in at 0.5, 1 and 2 s (2 % damping), to the last digit.
for pair in .500:2.67 1.000:5.97 2.000:7.47; do
  rd=$(facts ROW "$U/user_periods.lst" | awk -v p="${pair%%:*}" '$3 == 1 && $5 == p { print $7 }')
  near "$(awk -v rd="$rd" 'BEGIN { print rd / 2.54 }')" "${pair##*:}" 0.01 || fail "user_periods: RD at ${pair%%:*} s is $rd cm, expected ${pair##*:} in"
done

# ---- Excerpts of the outputs quoted in the README and the guide after <!-- excerpt: PATH -->: every
# line but "..." and empty ones is a line of that output (trailing blanks aside).
for doc in "$source_dir/README.md" "$source_dir/docs/guide.md"; do
  while IFS= read -r path; do
    awk -v want="<!-- excerpt: $path -->" '
      $0 == want { inside = 1; next }
      inside == 1 && /^```/ { inside = 2; next }
      inside == 2 && /^```/ { inside = 0; next }
      inside == 2 && $0 != "..." && $0 != "" { sub(/ +$/, ""); print }' "$doc" | sort -u > "$work/excerpt"
    tr -d '\r' < "$ex/${path#examples/}" | sed 's/ *$//' | sort -u > "$work/output"
    missing=$(comm -23 "$work/excerpt" "$work/output")
    [ -z "$missing" ] || fail "${doc#$source_dir/} quotes lines that $path does not hold: $missing"
  done < <(sed -n 's/^<!-- excerpt: \(.*\) -->$/\1/p' "$doc" | sort -u)
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; the runs are in $work"
  exit 1
fi
echo "all checks passed"
