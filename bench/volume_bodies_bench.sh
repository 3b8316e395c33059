#!/usr/bin/env bash
# `molvex volume` over every body of a multi-body part, as a user meshes several bodies at once:
# the closed surfaces `molvex surface` writes for the part are filled by N `molvex volume`
# processes side by side (xargs -P N, pinned with taskset to cores 0..N-1) against one after
# another on core 0, paired and interleaved (bench/paired_runs.sh, RUNS pairs, default 3), for
# N = 2, 4, 8, ... up to the cores this process may use: per N the speed-up (the median of the
# pairs' wall-time ratios, in sequence over side by side) against the goal of 0.75 x N, with
# the load average before the row. `molvex volume` meshes one surface per process, so the
# bodies share out the cores as processes do.
#
#   volume_bodies_bench.sh BIN PART [SIZE] [RUNS]
#
# BIN is the build's bin folder (molvex); PART a CAD file of several bodies (the assembly of
# make_assembly); SIZE in millimetres for `molvex surface` (default: the job's own).
set -euo pipefail
# One timed side: every surface in FOLDER through `molvex volume`, N at a time, into OUT.
if [ "${1:-}" = "--side" ]; then
  molvex=$2 jobs=$3 folder=$4 out=$5
  rm -rf "$out"
  mkdir -p "$out"
  find "$folder" -name '*.mesh' -print0 | sort -z |
    xargs -0 -P "$jobs" -I{} "$molvex" volume {} -o "$out" >/dev/null 2>&1
  exit 0
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
defaultRuns=3
# shellcheck source=host_bench_common.sh
. "$here/host_bench_common.sh"

# shellcheck disable=SC2086  # the size flag's words
"$molvex" surface "$part" -o "$work/surfaces" $sizeFlag >/dev/null 2>&1 || true
bodies=$(find "$work/surfaces" -name '*.mesh' | wc -l)
if [ "$bodies" -eq 0 ]; then
  echo "volume_bodies_bench: molvex surface wrote no surface for $part" >&2
  exit 1
fi
# Every body must fill on its own before its time means anything.
bash "$0" --side "$molvex" 1 "$work/surfaces" "$work/check"
filled=$(find "$work/check" -name '*.pg3' | wc -l)
echo "volume_bodies_bench: $part, $bodies bodies ($filled filled), $cores cores, $runs pairs per row"
printf '%8s %10s %10s %8s  %s\n' processes speed-up goal met "load average (1, 5, 15 min)"
for ((n = 2; n <= cores; n *= 2)); do
  speedup_row "$n" \
    "taskset -c 0-$((n - 1)) bash $0 --side $molvex $n $work/surfaces $work/a" \
    "taskset -c 0 bash $0 --side $molvex 1 $work/surfaces $work/b"
done
