#!/usr/bin/env bash
# Runs the fuzz targets of a build configured with -DKORVAB_FUZZ=ON.
#   fuzz/run.sh BUILD SECONDS [TARGET...]              fuzz each target for SECONDS, one after another
#   fuzz/run.sh --parallel BUILD SECONDS [TARGET...]   fuzz the targets for SECONDS all at once
#   fuzz/run.sh --smoke BUILD [TARGET...]              run each target once over its seed corpus
#   fuzz/run.sh [--parallel] --keep-going BUILD SECONDS [TARGET...]
#                                                      the same, going on past a fault (libFuzzer's fork
#                                                      mode), counting the crashes, ooms and timeouts
# TARGET is format_compile, formatted_read, list_read, deck, kernel, records, plot_args, korvab_args,
# deck_args or spectra_args (all by default). Fuzzing works on a copy of the seed corpus in BUILD/fuzz/corpus-TARGET, which keeps what
# it finds across runs; a crash, leak, timeout or allocation beyond the target's memory limit is
# written to BUILD/fuzz/artifacts-TARGET/ and ends the script with a failure. Each target's log is
# BUILD/fuzz/TARGET.log; --parallel prints one line a target at the end: its executions and
# whether it ran clean (with --keep-going, the faults it met; their inputs are in the artifacts).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
all=(format_compile formatted_read list_read deck kernel records plot_args korvab_args deck_args spectra_args)

mode=serial
keep_going=0
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) mode=smoke; shift ;;
    --parallel) mode=parallel; shift ;;
    --keep-going) keep_going=1; shift ;;
    *) break ;;
  esac
done
if [ $# -lt $([ $mode = smoke ] && echo 1 || echo 2) ]; then
  sed -n '2,14p' "$0" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
seconds=0
if [ $mode != smoke ]; then
  seconds=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

# Per target: the largest input worth trying, beyond the largest seed.
max_len() {
  case $1 in
    deck) echo 20000 ;;
    records) echo 8192 ;;
    plot_args | korvab_args | deck_args | spectra_args) echo 1024 ;;
    *) echo 4096 ;;
  esac
}
# Per target: the tokens its mutations insert.
dict() {
  case $1 in
    records | plot_args | korvab_args | deck_args | spectra_args) echo "$here/$1.dict" ;;
    *) echo "$here/format.dict" ;;
  esac
}
# Per target: the largest single allocation, in MB. The readers and the parser hold what their
# input holds: an allocation of 64 MB from an input of 8 KB is a count taken on trust.
malloc_limit() {
  case $1 in
    records | plot_args | korvab_args | deck_args | spectra_args) echo 64 ;;
    *) echo 2048 ;;
  esac
}

for t in "${targets[@]}"; do
  [ -x "$build/fuzz/${t}_fuzz" ] || { echo "run.sh: $build/fuzz/${t}_fuzz is not built (cmake --build $build --target fuzz)" >&2; exit 2; }
  [ -d "$here/corpus/$t" ] || { echo "run.sh: no seed corpus $here/corpus/$t" >&2; exit 2; }
done

# Runs target $1, its log in BUILD/fuzz/$1.log; the fuzzer's status.
run_one() {
  local t=$1 exe="$build/fuzz/$1_fuzz" seeds="$here/corpus/$1" artifacts="$build/fuzz/artifacts-$1"
  local log="$build/fuzz/$t.log" rc=0
  mkdir -p "$artifacts"
  # Standard output and error of the program go to /dev/null; the fuzzer's own reports do not.
  local common=(-close_fd_mask=3 -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb="$(malloc_limit "$t")"
                -max_len="$(max_len "$t")" -dict="$(dict "$t")" -artifact_prefix="$artifacts/" -print_final_stats=1)
  if [ $mode = smoke ]; then
    "$exe" "${common[@]}" -runs=0 "$seeds"/* > "$log" 2>&1 || rc=$?
  else
    local corpus="$build/fuzz/corpus-$t"
    mkdir -p "$corpus"
    cp -n "$seeds"/* "$corpus"/
    local more=()
    [ $keep_going = 0 ] || more=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
    "$exe" "${common[@]}" "${more[@]}" -max_total_time="$seconds" "$corpus" > "$log" 2>&1 || rc=$?
  fi
  return $rc
}

# The executions of a target's run, from its log (fork mode reports them on its status lines only).
executions() {
  local log="$build/fuzz/$1.log" n
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$n" ] || n=$(sed -n 's/^#\([0-9][0-9]*\): cov:.*/\1/p' "$log" | tail -n 1)
  echo "${n:-?}"
}

# The faults a --keep-going run met, "ooms/timeouts/crashes", from its last status line.
faults_met() {
  sed -n 's/^#[0-9]*: cov:.* oom\/timeout\/crash: \([0-9]*\/[0-9]*\/[0-9]*\).*/\1/p' "$build/fuzz/$1.log" | tail -n 1
}

# What went wrong, from a failed target's log.
show_failure() {
  local t=$1 rc=$2
  echo "run.sh: $t failed (status $rc); see $build/fuzz/$t.log and $build/fuzz/artifacts-$t" >&2
  grep -E -A 12 '^==[0-9]+==ERROR|^fuzz: |runtime error|ALARM|out-of-memory|Test unit written' "$build/fuzz/$t.log" |
    head -n 60 >&2 || true
}

status=0
if [ $mode = parallel ]; then
  echo "== ${targets[*]}: ${seconds}s each, all at once"
  declare -A pids
  for t in "${targets[@]}"; do
    run_one "$t" &
    pids[$t]=$!
  done
  declare -A codes
  for t in "${targets[@]}"; do
    rc=0
    wait "${pids[$t]}" || rc=$?
    codes[$t]=$rc
  done
  printf '%-16s %14s  %s\n' target executions result
  for t in "${targets[@]}"; do
    result=clean
    if [ $keep_going = 1 ]; then
      met=$(faults_met "$t")
      if [ -n "$met" ] && [ "$met" != 0/0/0 ]; then
        IFS=/ read -r ooms timeouts crashes <<< "$met"
        result="FAULTS: $crashes crashes, $ooms out of memory, $timeouts timeouts (see $build/fuzz/artifacts-$t)"
        status=1
      fi
    fi
    [ "${codes[$t]}" = 0 ] || { result="FAILED (status ${codes[$t]})"; status=1; }
    printf '%-16s %14s  %s\n' "$t" "$(executions "$t")" "$result"
  done
  for t in "${targets[@]}"; do
    [ "${codes[$t]}" = 0 ] || show_failure "$t" "${codes[$t]}"
  done
  exit $status
fi

for t in "${targets[@]}"; do
  if [ $mode = smoke ]; then
    echo "== $t: the seed corpus ($(ls "$here/corpus/$t" | wc -l) inputs)"
  else
    echo "== $t: ${seconds}s, corpus $build/fuzz/corpus-$t"
  fi
  rc=0
  run_one "$t" || rc=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$build/fuzz/$t.log" || true
  if [ $keep_going = 1 ]; then
    met=$(faults_met "$t")
    echo "executions: $(executions "$t"); out of memory/timeouts/crashes: ${met:-0/0/0}"
    if [ -n "$met" ] && [ "$met" != 0/0/0 ]; then
      echo "run.sh: $t met faults; their inputs are in $build/fuzz/artifacts-$t" >&2
      status=1
    fi
  fi
  if [ $rc != 0 ]; then
    show_failure "$t" "$rc"
    status=1
  fi
done
exit $status
