#!/usr/bin/env bash
# `molvex surface` at a thread budget of N against one thread, as whole processes pinned with
# taskset to cores 0..N-1 and to core 0, paired and interleaved (bench/paired_runs.sh, RUNS
# pairs, default 5), for N = 2, 4, 8, ... up to the cores this process may use: per N the
# speed-up (the median of the pairs' wall-time ratios, one thread over N) against the goal of
# 0.75 x N, with the load average before the row. Every N must write the files one thread
# writes, byte for byte; the bench stops on the first that differs.
#
#   surface_threads_bench.sh BIN PART [SIZE] [RUNS]
#
# BIN is the build's bin folder (molvex); PART a CAD file of several bodies (the assembly of
# make_assembly, or the multi-body part of surface_host_bench); SIZE in millimetres (default:
# the job's own).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
defaultRuns=5
# shellcheck source=host_bench_common.sh
. "$here/host_bench_common.sh"

# shellcheck disable=SC2086  # the size flag's words
"$molvex" surface "$part" -o "$work/one" --threads 1 $sizeFlag >/dev/null 2>&1 || true
echo "surface_threads_bench: $part, $cores cores, $runs pairs per row"
printf '%8s %10s %10s %8s  %s\n' threads speed-up goal met "load average (1, 5, 15 min)"
for ((n = 2; n <= cores; n *= 2)); do
  "$molvex" surface "$part" -o "$work/many" --threads "$n" $sizeFlag >/dev/null 2>&1 || true
  if ! diff -r "$work/one" "$work/many" >/dev/null; then
    echo "surface_threads_bench: $n threads wrote other files than one thread" >&2
    exit 1
  fi
  speedup_row "$n" \
    "taskset -c 0-$((n - 1)) $molvex surface $part -o $work/a --threads $n $sizeFlag" \
    "taskset -c 0 $molvex surface $part -o $work/b --threads 1 $sizeFlag"
done
