#!/usr/bin/env bash
# Runs the fuzz targets of a build configured with -DKORVAB_FUZZ=ON, one after another.
#   fuzz/run.sh BUILD SECONDS [TARGET...]   fuzz each target for SECONDS
#   fuzz/run.sh --smoke BUILD [TARGET...]   run each target once over its seed corpus
# TARGET is format_compile, formatted_read, list_read, deck or kernel (all by default). Fuzzing works
# on a copy of the seed corpus in BUILD/fuzz/corpus-TARGET, which keeps what it finds across runs; a
# crash, leak or timeout is written to BUILD/fuzz/artifacts-TARGET/ and ends the script with a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

smoke=0
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
fi
if [ $# -lt $((2 - smoke)) ]; then
  sed -n '2,7p' "$0" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
seconds=0
if [ $smoke = 0 ]; then
  seconds=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(format_compile formatted_read list_read deck kernel)

# Per target: the largest input worth trying, beyond the largest seed.
max_len() {
  case $1 in
    deck) echo 20000 ;;
    *) echo 4096 ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  exe="$build/fuzz/${t}_fuzz"
  seeds="$here/corpus/$t"
  [ -x "$exe" ] || { echo "run.sh: $exe is not built (cmake --build $build --target fuzz)" >&2; exit 2; }
  [ -d "$seeds" ] || { echo "run.sh: no seed corpus $seeds" >&2; exit 2; }
  artifacts="$build/fuzz/artifacts-$t"
  mkdir -p "$artifacts"
  # Standard output and error of the program go to /dev/null; the fuzzer's own reports do not.
  common=(-close_fd_mask=3 -timeout=30 -rss_limit_mb=2048 -max_len="$(max_len "$t")"
          -dict="$here/format.dict" -artifact_prefix="$artifacts/" -print_final_stats=1)
  log="$build/fuzz/$t.log"
  rc=0
  if [ $smoke = 1 ]; then
    echo "== $t: the seed corpus ($(ls "$seeds" | wc -l) inputs)"
    "$exe" "${common[@]}" -runs=0 "$seeds"/* > "$log" 2>&1 || rc=$?
  else
    corpus="$build/fuzz/corpus-$t"
    mkdir -p "$corpus"
    cp -n "$seeds"/* "$corpus"/
    echo "== $t: ${seconds}s, corpus $corpus"
    "$exe" "${common[@]}" -max_total_time="$seconds" "$corpus" > "$log" 2>&1 || rc=$?
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$log" || true
  if [ $rc != 0 ]; then
    echo "run.sh: $t failed (status $rc); see $log and $artifacts" >&2
    grep -E -A 12 '^==[0-9]+==ERROR|^fuzz: |runtime error|ALARM|Test unit written' "$log" | head -n 60 >&2 || true
    status=1
  fi
done
exit $status
