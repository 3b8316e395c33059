#!/bin/bash
# `molvex surface` against gmsh over CAD files, one row per model. Without FILEs, every STEP,
# IGES and BREP file that Debian's netgen-doc, freecad-common and occt-misc install; a FOLDER
# is searched for such files; a LIST (a file named *.txt) holds one path a line, "#" lines
# skipped (bench/kicad_sample.txt, say). Each model is meshed at its default size on one
# thread, then by gmsh (default options, its own threads), first at its default size and then
# near the count of triangles molvex made (-clscale, corrected twice).
#   usage: cad_corpus.sh BIN [FILE|FOLDER|LIST...]      (BIN: the folder that holds molvex)
# Row: model, molvex's exit, bodies sound/written, triangles, smallest angle (degrees), CPU
# seconds (user + system), peak memory (MB); gmsh's triangles, smallest angle, CPU and memory
# at the matched count; then molvex's rate (triangles per CPU second) over gmsh's, and its
# smallest angle less gmsh's; last, gmsh's triangles at its own default size and molvex's count
# over them (the default sizes are meant to stay within 10 times). "-" where a run wrote no mesh; "T" in the exit column: stopped
# at the time limit ($CAD_CORPUS_LIMIT seconds, default 600). $CAD_CORPUS_JOBS models run side
# by side (default 1; rows still come in the files' order); with $CAD_CORPUS_KEEP set to a
# folder, each model's molvex messages are kept there as MODEL.err.
if [ $# -lt 1 ]; then
  echo "usage: $(basename "$0") BIN [FILE|FOLDER|LIST...]" >&2
  exit 2
fi
molvex=$(cd "$1" && pwd)/molvex
shift
limit=${CAD_CORPUS_LIMIT:-600}
jobs=${CAD_CORPUS_JOBS:-1}
keep=${CAD_CORPUS_KEEP:-}
if ! command -v gmsh >/dev/null; then
  echo "cad_corpus.sh: the gmsh program is not on the PATH" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The CAD files an argument names: a list's lines, a folder's CAD files in sorted order, a file.
cad_files() {
  local arg
  for arg in "$@"; do
    if [ -f "$arg" ] && [[ "$arg" == *.txt ]]; then
      grep -v '^#' "$arg" | grep -v '^[[:space:]]*$'
    else
      find "$arg" -type f \( -iname '*.step' -o -iname '*.stp' -o -iname '*.iges' -o -iname '*.igs' \
        -o -iname '*.brep' \) 2>/dev/null | LC_ALL=C sort
    fi
  done
}
if [ $# -eq 0 ]; then
  set -- /usr/share/doc/netgen/examples /usr/share/freecad/Mod /usr/share/opencascade/data
fi
mapfile -t files < <(cad_files "$@")

# Triangles and smallest angle (degrees) of a MEDIT .mesh file: "count angle".
mesh_angles() {
  awk '
    function angle(a, b, c,   ab, ac, bc, x) {
      ab = (X[b]-X[a])^2 + (Y[b]-Y[a])^2 + (Z[b]-Z[a])^2
      ac = (X[c]-X[a])^2 + (Y[c]-Y[a])^2 + (Z[c]-Z[a])^2
      bc = (X[c]-X[b])^2 + (Y[c]-Y[b])^2 + (Z[c]-Z[b])^2
      if (ab <= 0 || ac <= 0) return 0
      x = ((X[b]-X[a])*(X[c]-X[a]) + (Y[b]-Y[a])*(Y[c]-Y[a]) + (Z[b]-Z[a])*(Z[c]-Z[a])) / sqrt(ab * ac)
      if (x > 1) x = 1
      if (x < -1) x = -1
      return atan2(sqrt(1 - x * x), x) * 180 / 3.141592653589793
    }
    $1 == "Vertices" { getline n; for (i = 1; i <= n; i++) { getline; X[i] = $1; Y[i] = $2; Z[i] = $3 } }
    $1 == "Triangles" { getline n
      for (i = 1; i <= n; i++) { getline; t++
        for (k = 0; k < 3; k++) {
          a = $(1 + k); b = $(1 + (k + 1) % 3); c = $(1 + (k + 2) % 3)
          v = angle(a, b, c); if (least == "" || v < least) least = v } } }
    END { if (t == 0) print "- -"; else printf "%d %.2f\n", t, least }' "$1"
}

# Runs a command under the time limit in the model's folder $dir: "exit cpu mb" (exit T when
# stopped).
timed() {
  local status
  timeout "$limit" /usr/bin/time -f "%U %S %M" -o "$dir/time" "$@" >"$dir/out" 2>"$dir/err"
  status=$?
  [ $status -eq 124 ] && status=T
  awk -v s="$status" 'END { if (NF < 3) print s, "-", "-"; else printf "%s %.2f %.0f\n", s, $(NF-2) + $(NF-1), $NF / 1024 }' "$dir/time"
}

# One model's row, worked out in its own folder DIR.
#   model_row FILE DIR
model_row() {
  local file=$1 dir=$2 name status cpu mb bodies broken total tris angle g0 scale pass gcpu gmb
  local gtris gangle ratio over
  name=$(basename "$file")
  mkdir -p "$dir"
  export MOLVEX_DATA=$dir
  read -r status cpu mb < <(timed "$molvex" surface "$file" --threads 1 -o "$dir/m")
  [ -n "$keep" ] && cp "$dir/err" "$keep/$name.err"
  bodies=$(ls "$dir/m"/*.mesh 2>/dev/null | wc -l)
  broken=$(grep -c "is not sound" "$dir/err")
  total=$(awk '$1 == "total:" { print $2, $6 }' "$dir/out")
  read -r tris angle <<<"${total:-- -}"
  # gmsh at its default size, then scaled to molvex's count (triangles go as 1 / scale^2).
  read -r _ _ _ < <(timed gmsh "$file" -2 -format mesh -o "$dir/g0.mesh")
  read -r g0 _ < <(mesh_angles "$dir/g0.mesh" 2>/dev/null || echo "- -")
  scale=1
  if [ "$tris" != "-" ] && [ "$g0" != "-" ] && [ -n "$g0" ]; then
    scale=$(awk -v g="$g0" -v m="$tris" 'BEGIN { printf "%.4f", sqrt(g / m) }')
  fi
  # Two corrections: gmsh's curvature and feature sizes do not follow the scale alone.
  for pass in 1 2; do
    read -r _ gcpu gmb < <(timed gmsh "$file" -2 -clscale "$scale" -format mesh -o "$dir/g1.mesh")
    read -r gtris gangle < <(mesh_angles "$dir/g1.mesh" 2>/dev/null || echo "- -")
    [ "$tris" = "-" ] || [ "$gtris" = "-" ] || [ -z "$gtris" ] && break
    scale=$(awk -v s="$scale" -v g="$gtris" -v m="$tris" 'BEGIN { printf "%.4f", s * sqrt(g / m) }')
  done
  ratio=$(awk -v t="$tris" -v c="$cpu" -v gt="$gtris" -v gc="$gcpu" -v a="$angle" -v ga="$gangle" 'BEGIN {
    if (t == "-" || gt == "-" || gt == "" || c <= 0 || gc <= 0) { print "- -"; exit }
    printf "%.2f %+.1f\n", (t / c) / (gt / gc), a - ga }')
  over=$(awk -v t="$tris" -v g="$g0" 'BEGIN {
    if (t == "-" || g == "-" || g == "" || g <= 0) print "- -"; else printf "%d %.1f\n", g, t / g }')
  printf "%-28s %4s %7s %8s %6s %8s %6s | %8s %6s %8s %6s | %s | %s\n" "${name:0:28}" "$status" \
    "$((bodies - broken))/$bodies" "$tris" "$angle" "$cpu" "$mb" "${gtris:--}" "${gangle:--}" \
    "${gcpu:--}" "${gmb:--}" "$ratio" "$over"
  rm -rf "$dir"
}

[ -n "$keep" ] && mkdir -p "$keep"
printf "%-28s %4s %7s %8s %6s %8s %6s | %8s %6s %8s %6s | %6s %6s | %6s %5s\n" model exit sound \
  triangles angle cpu MB gmsh angle cpu MB rate angle gmsh0 over
# Up to $jobs models side by side; each row waits in its own file until the rows before it
# are printed.
next=0
for ((k = 0; k < ${#files[@]}; k++)); do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  { model_row "${files[$k]}" "$work/$k" >"$work/row$k"; touch "$work/done$k"; } &
  while [ $next -lt $k ] && [ -f "$work/done$next" ]; do
    cat "$work/row$next"
    next=$((next + 1))
  done
done
wait
for ((; next < ${#files[@]}; next++)); do
  cat "$work/row$next"
done

# The table's summary: exits, sound bodies, and the comparison over the models both wrote.
cat "$work"/row* 2>/dev/null | awk '
  { n++; exit0 += ($2 == "0"); stopped += ($2 == "T")
    split($3, b, "/"); sound += b[1]; bodies += b[2]
    if ($2 == "0" && b[1] == b[2] && b[2] > 0) whole++
    if (NF >= 15 && $14 != "-" && $14 != "") {
      m++; rate[m] = $14 + 0; a = $15 + 0; atLeast += (a >= 0)
      if ($5 != "-" && $5 + 0 < 10) below10++ }
    if (NF >= 18 && $18 != "-") { d++; within += ($18 + 0 <= 10) } }
  END {
    if (n == 0) exit
    printf "models %d: exit 0 %d, every body sound with exit 0 %d, stopped %d; bodies sound %d of %d\n", n, exit0, whole, stopped, sound, bodies
    if (d > 0) printf "within 10 times gmsh'"'"'s default count: %d of %d\n", within, d
    if (m == 0) exit
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (rate[j] < rate[i]) { t = rate[i]; rate[i] = rate[j]; rate[j] = t }
    median = (m % 2) ? rate[(m + 1) / 2] : (rate[m / 2] + rate[m / 2 + 1]) / 2
    printf "both meshed %d: rate ratio median %.2f (%.2f to %.2f), at least gmsh'"'"'s %d; smallest angle at least gmsh'"'"'s %d (%.0f %%), ours below 10 degrees %d\n", m, median, rate[1], rate[m], countAtLeast(rate, m), atLeast, 100 * atLeast / m, below10 }
  function countAtLeast(r, k,   i, c) { for (i = 1; i <= k; i++) c += (r[i] >= 1); return c }'
