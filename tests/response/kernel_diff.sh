#!/usr/bin/env bash
# Long differential run of the fast oscillator kernel against the exact routines: random records,
# periods and damping ratios, bit equality of every RMAX and TMAX.
#   tests/response/kernel_diff.sh BUILD_DIR [STEPS_PER_SEED [SEEDS...]]
# e.g. tests/response/kernel_diff.sh build 200000000 1 2 3 4 5
set -euo pipefail
build=${1:?usage: kernel_diff.sh BUILD_DIR [STEPS_PER_SEED [SEEDS...]]}
steps=${2:-100000000}
shift $(( $# >= 2 ? 2 : 1 ))
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
for seed in "${seeds[@]}"; do
  echo "seed $seed, $steps steps:"
  KORVAB_DIFF_STEPS=$steps KORVAB_DIFF_SEED=$seed "$build/tests/response_tests" \
    --gtest_filter=FastKernel.AgreesBitForBitWithTheExactRoutines --gtest_brief=1 | grep -E "fast kernel|FAILED|Failure" || true
done
