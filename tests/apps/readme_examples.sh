#!/usr/bin/env bash
# The figures the README quotes from its example runs, checked against what the runs print:
# `readme_examples.sh MOLVEX SOURCE_DIR`. After each `run`, every `expect QUOTED PRINTED` needs
# the README to hold QUOTED (line breaks and indentation read as one space) and the run's
# standard output and error to hold PRINTED. A README figure that goes stale, or a run that
# comes to print another one, fails here.
set -u
molvex=$1
top=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
readme=$(tr '\n' ' ' < "$top/README.md" | tr -s ' ')
failures=0
command_line=

# run ARGUMENT...: runs the host in the scratch folder, paths relative to the source tree.
run() {
  command_line="molvex $*"
  (cd "$top" && "$molvex" "$@") > "$work/printed.txt" 2>&1
  echo "ran: $command_line (exit $?)"
}

# expect QUOTED PRINTED
expect() {
  if [[ $readme != *"$1"* ]]; then
    echo "README.md does not quote \"$1\""
    failures=$((failures + 1))
  fi
  if ! grep -qF -- "$2" "$work/printed.txt"; then
    echo "$command_line did not print \"$2\"; it printed:"
    sed 's/^/  | /' "$work/printed.txt"
    failures=$((failures + 1))
  fi
}

out=$work/out
run surface examples/ribbed_plate.step -o "$out/surface"
expect "4,122 triangles, smallest angle 32.08 degrees" "4122 triangles, smallest angle 32.08 degrees"
expect "element size 7.267 mm" "element size 7.267 mm"
run volume "$out/surface/ribbed_plate_1.mesh" -o "$out/volume"
expect "2,113 nodes and 6,537 tetrahedra" "2113 nodes, 6537 tetrahedra"
expect "median quality 8.28, worst 55.0" "median 8.275  worst decile from 11.574  worst 55.036"

run volume examples/ribbed_plate.stl -o "$out/given"
expect "median 91.6 and worst 8.2e6 as given" "median 91.556  worst decile from 607.852  worst 8210270.000"
run volume examples/ribbed_plate.stl --remesh 3 -o "$out/remeshed"
expect "become median 7.55 and worst 116 with \`--remesh 3\`" "median 7.553  worst decile from 10.922  worst 115.811"

run volume examples/two_cubes_lower.stl examples/two_cubes_upper.stl --cells hexa --size 2 -o "$out/hexa"
expect "gives 2,000 hexahedra in 2 domains" "2000 hexahedra"

run pipes examples/cooling_channels.bea -o "$out/pipes"
expect "\`examples/cooling_channels.bea\` gives two closed bodies" "2 routes, 2 STEP bodies"
expect "two closed bodies" "0 free edges, area 4729.8 mm2"

run channels examples/cooling_network.bea -o "$out/channels"
expect "gives 1,181 nodes, 1,386 prisms and 1,578 tetrahedra" \
  "cooling_network: 1181 nodes, 1386 prisms, 1578 tetrahedra, 0 pyramids, 0 hexahedra"
run channels examples/cooling_network.bea --junction 1 -o "$out/junction1"
expect "(the example: 1 of 1 bends, 1 of 1 junctions, 630 hexahedra)" \
  "connectors meshed: 1 of 1 bends, 1 of 1 junctions"
expect "1 of 1 junctions, 630 hexahedra" "54 pyramids, 630 hexahedra"
run channels examples/cooling_network.bea --junction 2 -o "$out/junction2"
expect "(the example: 1 of 1 junctions, 1,130 nodes, 540 prisms, 126 tetrahedra, 630 hexahedra)" \
  "cooling_network: 1130 nodes, 540 prisms, 126 tetrahedra, 0 pyramids, 630 hexahedra"
run channels examples/cooling_network.bea --mould examples/cooling_mould.stl -o "$out/mould"
expect "(the example: 3 sections, 126 cells carved, 1,081 tetrahedra filled;" \
  "mould 1: 3 sections, 126 cells carved, 1081 tetrahedra filled"
expect "a channel of 1,328 nodes and 2,659 tetrahedra," \
  "cooling_network: 1328 nodes, 1260 prisms, 2659 tetrahedra"
expect "a block of 412 vertices and 820 triangles," \
  "cooling_network_mould_1: 412 vertices, 820 triangles, 3 sections"
expect "1,833 cells outside the block;" "cells outside every mould block: 1833"

run runner examples/runner_part.step examples/runner_lines.bea -o "$out/runner"
expect "a runner solid of 573 nodes (360 hexahedra, 120 prisms, 18 pyramids, 221 tetrahedra," \
  "runner_part: runner 573 nodes, 120 prisms, 221 tetrahedra, 18 pyramids, 360 hexahedra"
expect "a cavity of 3,876 tetrahedra" "cavity: 923 nodes, 3876 tetrahedra"

echo "$failures failed"
[ "$failures" -eq 0 ]
