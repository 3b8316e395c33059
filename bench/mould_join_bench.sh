#!/usr/bin/env bash
# The mould join of `molvex channels --mould BLOCK` as whole processes: each sample meshed
# with and without its block, in interleaved pairs (bench/paired_runs.sh; RUNS pairs, default
# 5), so that the difference of the medians is the join (classification, carving, refill,
# section patches and the block's finishing) and the writing of the block's files.
#   the bundled examples/cooling_network.bea through examples/cooling_mould.stl (3 sections);
#   the ladder grid of 40 lines (make_channel_lines --grid: rungs 40 mm apart along x, rails
#   at y = 0 and y = 60) through the block [10,510] x [20,40] x [-30,30] mm, whose faces
#   y = 20 and y = 40 are crossed by the 12 inner rungs (24 sections).
# The summary lines of one joined run of each are printed first.
#
#   mould_join_bench.sh BIN [RUNS]
#
# BIN is a Release build's bin folder (molvex, make_channel_lines, make_mould_block).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: mould_join_bench.sh BIN [RUNS]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOLVEX_DATA=$work

"$bin/make_channel_lines" --grid "$work"
"$bin/make_mould_block" "$work/grid_mould.stl" 10 510 20 40 -30 30 5
cp "$here/../examples/cooling_network.bea" "$work/"

for sample in cooling_network:"$here/../examples/cooling_mould.stl" \
  cooling_grid:"$work/grid_mould.stl"; do
  name=${sample%%:*}
  block=${sample#*:}
  lines=$work/$name.bea
  echo "== $name: without and with --mould $(basename "$block")"
  "$bin/molvex" channels "$lines" -o "$work/$name-joined" --mould "$block" 2>&1 |
    grep -E "^mould |_mould_|cells outside|warning" || true
  "$here/paired_runs.sh" "$runs" "$bin/molvex channels $lines -o $work/$name-plain" \
    "$bin/molvex channels $lines -o $work/$name-joined --mould $block"
done
