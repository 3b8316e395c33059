#!/usr/bin/env bash
# The remesher stand-in's volume run against a plain TetGen run on the same 10 mm cube at the
# same uniform size: reshapex reads the cube's surface, a background of six tetrahedra and the
# size per background node; the tetgen program reads the cube's surface with the size per node
# (-m over a .mtr file), both with quality bound 1.414. Timed as whole processes by
# paired_runs.sh; the cell counts of one run of each are printed first.
#
#   bench/reshapex_volume_bench.sh RESHAPEX [SIZE [RUNS]]     (size 0.5 mm, 7 runs by default)
set -euo pipefail
reshapex=$(realpath "$1")
size=${2:-0.5}
runs=${3:-7}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Node 4z + 2y + x at 10 (x, y, z); six tetrahedra around the diagonal 1-8 (1-based), in the
# engine's table order; the twelve boundary triangles outward.
points="0 0 0
10 0 0
0 10 0
10 10 0
0 0 10
10 0 10
0 10 10
10 10 10"
triangles="1 3 4
1 4 2
5 6 8
5 8 7
1 2 6
1 6 5
3 7 8
3 8 4
1 5 7
1 7 3
2 4 8
2 8 6"
{
  printf 'MeshVersionFormatted 2\nDimension\n3\nVertices\n8\n'
  echo "$points" | sed 's/$/ 0/'
  printf 'Triangles\n12\n'
  echo "$triangles" | sed 's/$/ 0/'
  printf 'End\n'
} >cube.mesh
{
  printf '6 8 8 0 0 1\n24 0 0 1 24 0\n0 1 1 0 0\n'
  printf '1 4 2 8 \n1 3 4 8 \n1 7 3 8 \n1 5 7 8 \n1 6 5 8 \n1 2 6 8 \n'
  echo "$points"
  printf '1\n0 0 0\n1\n'
} >cube.back.noboite
{
  echo "3 1 8 2"
  for _ in 1 2 3 4 5 6 7 8; do echo "$size"; done
} >cube.back.bb
{
  printf '8 3 0 0\n'
  echo "$points" | awk '{ print NR, $0 }'
  printf '12 0\n'
  echo "$triangles" | awk '{ print "1\n3", $0 }'
  printf '0\n0\n'
} >plain.poly
{
  echo "8 1"
  for _ in 1 2 3 4 5 6 7 8; do echo "$size"; done
} >plain.mtr
"$reshapex" -m 100 -O 2 -c 1 -f cube -AH
tetgen -pq1.414mQ plain.poly
echo "size $size mm: reshapex $(head -1 cube.noboite | cut -d' ' -f1) tetrahedra," \
  "tetgen $(head -1 plain.1.ele | cut -d' ' -f1) tetrahedra"
"$here/paired_runs.sh" "$runs" "$reshapex -m 100 -O 2 -c 1 -f cube -AH" \
  "tetgen -pq1.414mQ plain.poly"
