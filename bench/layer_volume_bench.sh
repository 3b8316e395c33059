#!/bin/sh
# Times `molvex volume --cells layers` on a closed STL surface (in process, through the cell
# mesher's program, and the two-layer extrusion) beside gmsh's boundary-layer extrusion of the
# same STL with the same three heights (h, h + 1.2h, h + 1.2h + 1.44h, grown inward). gmsh
# makes the layers only; molvex also meshes the core with tetrahedra. Wall-clock seconds and
# cell counts, one line per run.
#
#   bench/layer_volume_bench.sh MOLVEX STL [FIRST_HEIGHT]      (height default: 0.2)
set -eu
molvex=$1
stl=$(realpath "$2")
h=${3:-0.2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$stl" .stl)
seconds() { date +%s.%N; }
for road in "--cells layers" "--cells layers --program" "--cells extrude"; do
    start=$(seconds)
    "$molvex" volume "$stl" $road --layers 3 --first-height "$h" -o "$work/m" \
        >"$work/out.txt" 2>"$work/err.txt" || true
    end=$(seconds)
    counts=$(sed -n "s/^$name: [0-9]* nodes, \([0-9]*\) prisms, \([0-9]*\) tetrahedra.*/\1 prisms, \2 tetrahedra/p" "$work/out.txt")
    printf 'molvex %-26s: %6.2f s, %s\n' "$road" "$(echo "$end - $start" | bc)" "${counts:-failed}"
done
if command -v gmsh >/dev/null; then
    cat >"$work/g.geo" <<GEO
Merge "$stl";
Geometry.ExtrudeReturnLateralEntities = 0;
Extrude { Surface{1}; Layers{{1, 1, 1}, {-$h, -$h * 2.2, -$h * 3.64}}; Recombine; }
GEO
    start=$(seconds)
    gmsh "$work/g.geo" -3 -format msh2 -o "$work/g.msh" >"$work/g.log" 2>&1 || true
    end=$(seconds)
    # Element type 6 is a prism in the msh2 format.
    prisms=$(awk '/^\$Elements/{getline; n=$1; for(i=0;i<n;i++){getline; if($2==6) c++}} END{print c+0}' "$work/g.msh" 2>/dev/null)
    printf 'gmsh boundary-layer extrusion     : %6.2f s, %s prisms (layers only)\n' \
        "$(echo "$end - $start" | bc)" "$prisms"
fi
