#!/usr/bin/env bash
# Builds Release into build/ and runs the command-line host.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build "$top/build" -j "${JOBS:-$(nproc)}"
"$top/build/bin/molvex" --version
"$top/build/bin/molvex" --help
# The host's first job: the volume mesh of the sample part's closed surface.
"$top/build/bin/molvex" volume "$top/examples/ribbed_plate.stl" -o "$top/out"
