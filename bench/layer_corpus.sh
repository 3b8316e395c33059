#!/bin/bash
# The layer road of `molvex volume` over CAD files beside the tetrahedral road, one row per
# body. Without FILEs, every STEP, IGES and BREP file that Debian's netgen-doc, freecad-common
# and occt-misc install. Each model goes through `molvex surface`; each body it writes through
# `molvex volume` (tetrahedra) and `molvex volume --cells layers`, and every layer mesh written
# is checked whole by volume_mesh_check.py (conforming, filling the surface).
#   usage: layer_corpus.sh BIN [FILE...]      (BIN: the folder that holds molvex)
# Row: model, body, surface triangles, tetrahedral exit, layer exit, layer seconds, the check,
# non-positive cells, the layer run's warnings (lowered, bare vertices, unusable) and its
# refusal. "T": stopped at the time limit ($LAYER_CORPUS_LIMIT seconds, default 300).
if [ $# -lt 1 ]; then
  echo "usage: $(basename "$0") BIN [FILE...]" >&2
  exit 2
fi
molvex=$(cd "$1" && pwd)/molvex
check=$(dirname "$(realpath "$0")")/volume_mesh_check.py
shift
limit=${LAYER_CORPUS_LIMIT:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOLVEX_DATA=$work/data
if [ $# -eq 0 ]; then
  mapfile -t models < <(find /usr/share/doc/netgen/examples /usr/share/freecad/Mod \
    /usr/share/opencascade/data -type f \( -iname '*.step' -o -iname '*.stp' -o -iname '*.iges' \
    -o -iname '*.igs' -o -iname '*.brep' \) 2>/dev/null | sort)
else
  models=("$@")
fi
run() {  # LOG COMMAND...: the exit status, T when stopped
  timeout "$limit" "${@:2}" >"$1.out" 2>"$1.err"
  local e=$?
  [ $e = 124 ] && echo T || echo $e
}
printf 'model\tbody\ttriangles\ttetra\tlayers\tseconds\tcheck\tnon-positive\tlowered\tbare\tunusable\trefusal\n'
for model in "${models[@]}"; do
  rm -rf "$work/s"
  run "$work/surface" "$molvex" surface "$model" -o "$work/s" >/dev/null
  for body in "$work"/s/*.mesh; do
    [ -f "$body" ] || continue
    name=$(basename "$body" .mesh)
    triangles=$(awk '$1 == "Triangles" { getline; print; exit }' "$body")
    rm -rf "$work/t" "$work/l"
    tetra=$(run "$work/tetra" "$molvex" volume "$body" -o "$work/t")
    start=$(date +%s.%N)
    layers=$(run "$work/layers" "$molvex" volume "$body" --cells layers -o "$work/l")
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    verdict=- negative=-
    if [ "$layers" = 0 ]; then
      verdict=$(python3 "$check" "$body" "$work/l/$name.mesh" | cut -d' ' -f1)
      negative=$(sed -n 's/^cells with non-positive volume: //p' "$work/layers.out")
    fi
    err=$work/layers.err
    refusal=$(grep '^molvex volume:' "$err" | grep -v warning | head -1 | sed 's/^molvex volume: [^:]*: //')
    printf '%s\t%s\t%s\t%s\t%s\t%.1f\t%s\t%s\t%d\t%s\t%d\t%s\n' "$(basename "$model")" "$name" \
      "$triangles" "$tetra" "$layers" "$seconds" "$verdict" "$negative" \
      "$(grep -c 'first layer is lowered' "$err")" \
      "$(sed -n 's/.*: \([0-9]*\) vertices of the surface have no layers.*/\1/p' "$err" | head -1)" \
      "$(grep -c 'unusable for an analysis' "$err")" "$refusal"
  done
done
