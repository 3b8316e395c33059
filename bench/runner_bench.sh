#!/usr/bin/env bash
# `molvex runner` as a whole process on the bundled example (examples/runner_part.step, a box
# of 60 x 40 x 10 mm, and examples/runner_lines.bea: a heat tube, a bent runner of radius 3 mm
# and a gate on the box's top face) against gmsh's tetrahedral volume mesh of the same
# geometry (bench/paired_runs.sh; RUNS pairs, default 7): the box and the closed runner bodies
# `molvex pipes` writes for the same lines, each meshed as its own volume (their boolean
# fragments fail in gmsh's kernel on this pair, so the two meshes overlap where the runner
# enters the box) at the ring segment size of the runner mesh, the chord 2 r sin(pi / R) of the
# default ring cut R = 6 on r = 3 mm. The cell and node counts of one run of each are printed first.
#
#   runner_bench.sh BIN [RUNS]
#
# BIN is a Release build's bin folder (molvex).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: runner_bench.sh BIN [RUNS]" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$(cd "$1" && pwd)
runs=${2:-7}
if ! command -v gmsh >/dev/null; then
  echo "runner_bench.sh: the gmsh program is not on the PATH" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOLVEX_DATA=$work
size=$(awk 'BEGIN { printf "%.4f", 2 * 3 * sin(3.14159265358979 / 6) }')
part=$here/../examples/runner_part.step
lines=$here/../examples/runner_lines.bea

# The nodes and cells of a GMF text file, on one line.
counts() {
  awk '/^ *(Vertices|Tetrahedra|Prisms|Pyramids|Hexahedra) *$/ { kind = $1; next }
       kind != "" { n[kind] = $1; kind = "" }
       END { printf "%d nodes, %d prisms, %d tetrahedra, %d pyramids, %d hexahedra\n",
             n["Vertices"], n["Prisms"], n["Tetrahedra"], n["Pyramids"], n["Hexahedra"] }' "$1"
}

"$bin/molvex" pipes "$lines" -o "$work/pipes" >/dev/null 2>&1
geo=$work/runner.geo
{
  echo 'SetFactory("OpenCASCADE");'
  echo "Merge \"$part\";"
  for step in "$work/pipes"/*.step; do
    echo "Merge \"$step\";"
  done
  echo "Mesh.MeshSizeMin = $size; Mesh.MeshSizeMax = $size;"
} >"$geo"

echo "== runner_part: molvex runner (ring cut 6, part at its suggested size) against gmsh at $size mm"
"$bin/molvex" runner "$part" "$lines" -o "$work/runner" >"$work/runner.txt" 2>&1 || true
sed -n 's/^runner_part: /molvex runner: /p; s/^cavity: /molvex cavity: /p' "$work/runner.txt"
gmsh "$geo" -3 -format mesh -o "$work/gmsh.mesh" >"$work/gmsh.log" 2>&1
echo "gmsh:          $(counts "$work/gmsh.mesh")"
# Exit status 1 with the files written is a run with warnings (a gate not joined): timed all
# the same.
job=$work/runner_job.sh
cat >"$job" <<JOB
#!/usr/bin/env bash
"$bin/molvex" runner "$part" "$lines" -o "$work/runner" && exit 0
[ \$? -eq 1 ] && [ -f "$work/runner/runner_part.pg3" ]
JOB
chmod +x "$job"
"$here/paired_runs.sh" "$runs" "$job" "gmsh $geo -3 -format mesh -o $work/gmsh.mesh"
