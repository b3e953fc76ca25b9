#!/usr/bin/env bash
# Checks what the shipped examples are made of, without running the program:
# - every example's FREQ.DAT is the standard set of data/FREQ.DAT;
# - the copies of the El Centro and Loma Prieta records are the published files (sha256);
# - the records derived from El Centro are what their scripts make of it;
# - every deck or data file quoted in the guide after a <!-- example: PATH --> line begins with the
#   quoted lines.
#   check_sources.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1
work=$2
rm -rf "$work" && mkdir -p "$work" || exit 1
examples=$source_dir/examples
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for freq in "$examples"/*/FREQ.DAT; do
  cmp -s "$freq" "$source_dir/data/FREQ.DAT" || fail "${freq#$source_dir/} differs from data/FREQ.DAT"
done
[ -f "$examples/elcentro/FREQ.DAT" ] || fail "examples/elcentro/FREQ.DAT is missing"

ELCENTRO_SHA256=28942bd1f487c17366c3632c092b29b1529c7a7b54d05c5e179349a5311cccb2
LOMA_PRIETA_SHA256=2d51e2695d367ade03b161e4986c179afaf4edfaec073505e4430081dbf184d3
for file in "$examples"/*/elcentro.dat; do
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  [ "$sum" = "$ELCENTRO_SHA256" ] || fail "${file#$source_dir/} is not the published El Centro file"
done
for file in "$examples"/*/loma_prieta_1989_sf_shafter_360.smc; do
  sum=$(sha256sum "$file" | cut -d' ' -f1)
  [ "$sum" = "$LOMA_PRIETA_SHA256" ] || fail "${file#$source_dir/} is not the published Loma Prieta file"
done
# The folder of records: El Centro one value per line, and the Loma Prieta pair's other component.
for check in records/elcentro_ns.txt:dd2fc6c69b90f331b13abab300ef47a27e40e884c3d12a52ad65991d98f6b0e9 \
             records/loma_prieta_1989_sf_shafter_270.smc:c377d5d995a2f33bc8a92ac067b1e0f9c82fb506066c72a8450007f66c8734fb; do
  sum=$(sha256sum "$examples/${check%%:*}" | cut -d' ' -f1)
  [ "$sum" = "${check#*:}" ] || fail "examples/${check%%:*} is not the published file"
done

derive() {  # folder script output
  (cd "$examples/$1" && sh "$2") > "$work/$3" 2> "$work/$3.err" || fail "examples/$1/$2 failed: $(cat "$work/$3.err")"
  cmp -s "$work/$3" "$examples/$1/$3" || fail "examples/$1/$3 is not what $2 writes (see $work/$3)"
}
derive variable_step make_pairs.sh elcentro_pairs.dat
derive other_layout make_e15.sh elcentro_e15.dat

# The pairs leave out only points on the straight line through their neighbours: every value of
# the original record is the linear interpolation of the pairs at its time.
awk '
  FNR == NR { if ($0 !~ /^#/) for (i = 1; i <= NF; ++i) v[n++] = $i; next }
  /^#/ { next }
  { k = int($1 / 0.02 + 0.5); t[m] = k; a[m] = $2; ++m }
  END {
    bad = 0
    for (j = 0; j + 1 < m; ++j)
      for (k = t[j]; k <= t[j + 1]; ++k) {
        x = a[j] + (a[j + 1] - a[j]) * (k - t[j]) / (t[j + 1] - t[j])
        if (x - v[k] > 5e-7 || v[k] - x > 5e-7) { print "point " k + 1 ": " v[k] " interpolated as " x; bad = 1 }
      }
    if (t[0] != 0 || t[m - 1] != n - 1) { print "pairs do not span the record"; bad = 1 }
    exit bad
  }' "$examples/elcentro/elcentro.dat" "$examples/variable_step/elcentro_pairs.dat" \
  || fail "examples/variable_step/elcentro_pairs.dat does not follow the El Centro record"

# Quotations in the guide.
guide=$source_dir/docs/guide.md
quoted=0
while IFS= read -r path; do
  quoted=$((quoted + 1))
  awk -v want="<!-- example: $path -->" '
    $0 == want { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$guide" > "$work/quoted"
  lines=$(wc -l < "$work/quoted")
  if [ "$lines" -eq 0 ]; then
    fail "the guide quotes nothing after its marker for $path"
  elif ! head -n "$lines" "$source_dir/$path" | cmp -s - "$work/quoted"; then
    fail "the guide's quotation of $path differs from the file"
  fi
done < <(sed -n 's/^<!-- example: \(.*\) -->$/\1/p' "$guide")
[ "$quoted" -gt 0 ] || fail "the guide quotes no example"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed ($quoted quotations of the guide)"
