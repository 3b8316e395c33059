#!/usr/bin/env bash
# Builds the command-line host in Release into build/ (the host, its job modules and the
# programs it starts; no tests or benchmarks) and runs it on the sample part.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOLVEX_UNITY=ON \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build "$top/build" -j "${JOBS:-$(nproc)}" --target molvex
molvex="$top/build/bin/molvex"
"$molvex" --version
"$molvex" --help
# The engine's own road: the CAD part meshed into one closed surface per body, then each
# body's surface filled with tetrahedra. The two steps write to folders of their own, since
# a body's surface and its volume mesh share the name NAME_k.mesh.
"$molvex" surface "$top/examples/ribbed_plate.step" -o "$top/out/surface"
for body in "$top"/out/surface/ribbed_plate_*.mesh; do
  "$molvex" volume "$body" -o "$top/out/volume"
done
