#!/bin/sh
# Times `molvex volume --cells hexa` on a closed STL surface at the given sizes, in process and
# through the hexahedral program, beside gmsh on the same STL: its tetrahedral mesh, and its
# all-hexahedral mesh by subdividing those tetrahedra (gmsh cannot recombine a volume bounded
# by an STL into hexahedra otherwise). Wall-clock seconds and cell counts, one line per run.
#
#   bench/hexa_volume_bench.sh MOLVEX STL [SIZE...]      (sizes default: 2 1)
set -eu
molvex=$1
stl=$(realpath "$2")
shift 2
[ $# -gt 0 ] || set -- 2 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$stl" .stl)
seconds() { date +%s.%N; }
for size in "$@"; do
    for road in "" "--program"; do
        start=$(seconds)
        "$molvex" volume "$stl" --cells hexa --size "$size" $road -o "$work/m" \
            >"$work/out.txt" 2>"$work/err.txt"
        end=$(seconds)
        cells=$(sed -n "s/^$name: .* \([0-9]*\) hexahedra.*/\1/p" "$work/out.txt")
        printf 'molvex hexa %-10s size %s: %6.2f s, %s hexahedra\n' "${road:-in-process}" \
            "$size" "$(echo "$end - $start" | bc)" "$cells"
    done
    if command -v gmsh >/dev/null; then
        for subdivide in 0 2; do
            cat >"$work/g.geo" <<GEO
Merge "$stl";
Surface Loop(1) = {1};
Volume(1) = {1};
Mesh.MeshSizeMax = $size;
Mesh.MeshSizeMin = $size;
Mesh.SubdivisionAlgorithm = $subdivide;
GEO
            start=$(seconds)
            gmsh "$work/g.geo" -3 -format mesh -o "$work/g.mesh" >"$work/g.log" 2>&1 || true
            end=$(seconds)
            kind=$([ "$subdivide" = 2 ] && echo Hexahedra || echo Tetrahedra)
            cells=$(awk -v k="$kind" '$1 == k { getline; print $1; exit }' "$work/g.mesh" 2>/dev/null)
            printf 'gmsh %-17s size %s: %6.2f s, %s %s\n' \
                "$([ "$subdivide" = 2 ] && echo hexa-subdivided || echo tetra)" "$size" \
                "$(echo "$end - $start" | bc)" "${cells:-no}" "$(echo "$kind" | tr A-Z a-z)"
        done
    fi
done
