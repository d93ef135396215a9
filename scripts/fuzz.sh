#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a bounded time.
#   scripts/fuzz.sh [seconds-per-target]
# Without a figure the targets share about 60 seconds. Each target first runs its saved
# regression inputs (fuzz/regressions/<target>/), then fuzzes from its seeds (fuzz/corpus/<target>/)
# and the units found in earlier runs (kept in the build folder). One summary line per target;
# the exit status is non-zero when any target crashed or broke an invariant.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
jobs=${JOBS:-$(nproc)}
total_seconds=60

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_FUZZ=ON \
  -DVANTREL_GUI=OFF -DVANTREL_TESTS=OFF -DVANTREL_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target vantrel_fuzz -j "$jobs" >/dev/null

targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
seconds=${1:-$((total_seconds / ${#targets[@]}))}
((seconds >= 1)) || seconds=1

# The file targets write and replace files many times a second: on tmpfs, not on the disk.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi

failed=0
for target in "${targets[@]}"; do
  program=$build/fuzz/$target
  runs=$build/fuzz-runs/$target
  mkdir -p "$runs/corpus" "$runs/artifacts"
  log=$runs/last.log
  status=0
  regressions=("$root/fuzz/regressions/$target"/*)
  if [[ -e ${regressions[0]} ]]; then
    timeout --kill-after=10 120 "$program" -timeout=10 "${regressions[@]}" >"$log" 2>&1 || status=$?
  fi
  if ((status == 0)); then
    # -timeout: one input that runs longer is a finding; the outer bound ends a hung run.
    timeout --kill-after=10 $((seconds + 60)) "$program" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$runs/artifacts/" \
      "$runs/corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  fi
  if ((status == 0)); then
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -n 1)
    echo "fuzz $target: ok, ${units:-0} runs (${rate:-0}/s), ${coverage:-no coverage}"
  else
    failed=1
    reason=$(grep -m 1 -E 'invariant broken|ERROR: |runtime error' "$log" || true)
    echo "fuzz $target: FAILED (status $status) ${reason}; log $log, inputs in $runs/artifacts"
  fi
done
exit "$failed"
