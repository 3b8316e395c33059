#!/usr/bin/env bash
# Whole-process pairs against the tetgen program (bench/paired_runs.sh; RUNS pairs, default 7):
#   whole_process_bench.sh plate BIN [RUNS]   the 206,100-triangle plate: tetra_bench_once
#                                             against tetgen with the mesher's switches; the
#                                             peak of caller and helper together against the
#                                             program's
#   whole_process_bench.sh quick BIN [RUNS]   `molvex --version` against /bin/true, and
#                                             `molvex volume` on the sample part's surface from
#                                             `molvex surface` against `tetgen -pq1.414`
# BIN is the build's bin folder (molvex, tetra_bench_once, make_sample_part).
set -euo pipefail
if [ $# -lt 2 ] || { [ "$1" != plate ] && [ "$1" != quick ]; }; then
  echo "usage: whole_process_bench.sh plate|quick BIN [RUNS]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$2" && pwd)
runs=${3:-7}
if ! command -v tetgen >/dev/null; then
  echo "whole_process_bench.sh: the tetgen program is not on the PATH" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOLVEX_DATA=$work

if [ "$1" = plate ]; then
  read -r switches plate < <("$bin/tetra_bench_once" --write "$work")
  "$here/paired_runs.sh" "$runs" "$bin/tetra_bench_once $plate" "tetgen $switches $plate"
else
  REPEAT=20 "$here/paired_runs.sh" "$runs" "$bin/molvex --version" "/bin/true"
  "$bin/make_sample_part" "$work/part"
  "$bin/molvex" surface "$work/part.step" -o "$work/surface" >/dev/null 2>&1
  # The same surface for both: the GMF file beside the STL one, under a name of its own so
  # that tetgen's outputs do not mix with it.
  cp "$work/surface/part_1.mesh" "$work/tetgen.mesh"
  "$here/paired_runs.sh" "$runs" "$bin/molvex volume $work/surface/part_1.stl -o $work/volume" \
    "tetgen -pq1.414 $work/tetgen.mesh"
fi
