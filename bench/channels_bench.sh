#!/usr/bin/env bash
# `molvex channels` as a whole process against gmsh's tetrahedral volume mesh of the same
# channels (bench/paired_runs.sh; RUNS pairs, default 7), on two inputs:
#   the bundled examples/cooling_network.bea (4 lines: a tee, a bend, three free ends), and
#   a ladder grid of 40 lines (make_channel_lines --grid: 24 tees, 4 bends).
# gmsh meshes the closed pipe bodies `molvex pipes` writes for the same lines (one STEP file
# per route) at the ring segment size of the channel mesh: the chord 2 r sin(pi / R) of the
# default ring cut R = 6 on the radius r = 5 mm of both samples. The cell and node counts of
# one run of each are printed first.
#
#   channels_bench.sh BIN [RUNS]
#
# BIN is a Release build's bin folder (molvex, make_channel_lines).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: channels_bench.sh BIN [RUNS]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
runs=${2:-7}
if ! command -v gmsh >/dev/null; then
  echo "channels_bench.sh: the gmsh program is not on the PATH" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOLVEX_DATA=$work
size=$(awk 'BEGIN { printf "%.4f", 2 * 5 * sin(3.14159265358979 / 6) }')

"$bin/make_channel_lines" --grid "$work"
cp "$here/../examples/cooling_network.bea" "$work/"

# The nodes and cells of a GMF text file, on one line.
counts() {
  awk '/^ *(Vertices|Tetrahedra|Prisms|Pyramids|Hexahedra) *$/ { kind = $1; next }
       kind != "" { n[kind] = $1; kind = "" }
       END { printf "%d nodes, %d prisms, %d tetrahedra, %d pyramids, %d hexahedra\n",
             n["Vertices"], n["Prisms"], n["Tetrahedra"], n["Pyramids"], n["Hexahedra"] }' "$1"
}

for sample in cooling_network cooling_grid; do
  lines=$work/$sample.bea
  "$bin/molvex" pipes "$lines" -o "$work/$sample-pipes" >/dev/null 2>&1
  # Each route's closed shell becomes one volume.
  geo=$work/$sample.geo
  {
    echo 'SetFactory("OpenCASCADE");'
    volume=0
    for step in "$work/$sample-pipes"/*.step; do
      volume=$((volume + 1))
      echo "old() = Surface{:}; before = #old(); Merge \"$step\"; all() = Surface{:};"
      echo "Surface Loop($volume) = all({before:#all() - 1}); Volume($volume) = {$volume};"
    done
    echo "Mesh.MeshSizeMin = $size; Mesh.MeshSizeMax = $size;"
  } >"$geo"
  echo "== $sample: molvex channels (ring cut 6) against gmsh at $size mm"
  "$bin/molvex" channels "$lines" -o "$work/$sample-channels" >/dev/null 2>&1 || true
  echo "molvex channels: $(counts "$work/$sample-channels/$sample.mesh")"
  gmsh "$geo" -3 -format mesh -o "$work/$sample-gmsh.mesh" >"$work/gmsh.log" 2>&1
  echo "gmsh:            $(counts "$work/$sample-gmsh.mesh")"
  "$here/paired_runs.sh" "$runs" "$bin/molvex channels $lines -o $work/$sample-channels" \
    "gmsh $geo -3 -format mesh -o $work/$sample-gmsh.mesh"
done
