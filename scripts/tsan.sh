#!/usr/bin/env bash
# Builds with ThreadSanitizer into build-tsan/ (clang with LLVM's OpenMP runtime and its
# Archer tool, which tells the sanitizer about OpenMP's barriers: GCC's libgomp is not built
# for it and gives false reports) and runs the surface road at 8 threads: the tests of the
# CAD layer, the face mesher and the surface meshing, then `molvex surface` on the multi-body
# parts of the corpus (Debian's CAD files and the generated assembly the benches use).
#   scripts/tsan.sh [PART...]      (parts given replace the corpus list)
# Logs go to build-tsan/tsan-logs/; the script ends non-zero when any run gave a report or
# failed. JOBS sets the build's parallel jobs (default: the cores).
# Open CASCADE, CGAL's headers aside, and the other Debian libraries are not instrumented: a
# race wholly inside one of them is not seen, only where our code touches what it shares.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build-tsan"
logs="$build/tsan-logs"
threads=${THREADS:-8}

bash "$top/scripts/install-deps.sh"
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
                                           -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Line tables are all a report needs; -O1 and batches halve the build.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOLVEX_TSAN=ON \
  -DMOLVEX_BENCH=OFF -DMOLVEX_UNITY=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "${launcher[@]}" > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target forge_tests lattix_tests geoweave_tests \
  molvex make_assembly

archer=$(ls /usr/lib/llvm-*/lib/libarcher.so 2> /dev/null | sort -V | tail -n 1 || true)
[ -n "$archer" ] || { echo "tsan.sh: libarcher.so is missing: install libomp-14-dev" >&2; exit 1; }
export OMP_TOOL_LIBRARIES="$archer"
# GLib's slice allocator hands blocks between threads under its own futex locks, which the
# sanitizer does not see (GTS lists, GLib tables): plain malloc instead.
export G_SLICE=always-malloc
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 ignore_noninstrumented_modules=1 \
suppressions=$top/scripts/tsan.supp ${TSAN_OPTIONS:-}"
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
# Runs a command with its output to LOG; counts the reports it gave. It fails on a report, or
# on an exit status above MOST (a refused part ends with 1: that is a finding of its own).
run() {
  local log="$logs/$1.log" most=$2
  shift 2
  local status=0
  "$@" > "$log" 2>&1 || status=$?
  local reports
  reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
  printf '%-40s exit %3d, %d reports\n' "$(basename "$log" .log)" "$status" "$reports"
  if [ "$status" -gt "$most" ] || [ "$reports" -ne 0 ]; then failed=1; fi
}

# 1. The tests of the surface road.
run forge_tests 0 "$build/bin/forge_tests" --gtest_filter='OccDocument.*:OccFaceQuery.*:OccGeometry.*'
run lattix_tests 0 "$build/bin/lattix_tests" --gtest_filter='Facetor*:FaceTriangulator*:FaceImprover*'
run geoweave_surface 0 "$build/bin/geoweave_tests" \
  --gtest_filter='MultiBodyRequest.*:RequiredPoints.*:SurfaceMesh*:Fcx*'

# 2. `molvex surface` on the multi-body parts.
parts=("$@")
if [ ${#parts[@]} -eq 0 ]; then
  "$build/bin/make_assembly" "$work/assembly.step"
  parts=("$work/assembly.step")
  # Every file of the corpus that `molvex surface` writes several bodies of; kicad-packages3d's
  # (not in CI) when installed.
  idf=/usr/share/freecad/Mod/Idf/Idflibs
  occ=/usr/share/opencascade/data/occ
  kicad=/usr/share/kicad/3dmodels
  # The sample (bench/kicad_sample.txt) holds four parts of several solids; these from the rest
  # of the package, of other families, make the kicad share twenty-one.
  kicadMore=()
  for p in Inductor_THT.3dshapes/L_Radial_D28.0mm_P29.20mm.step \
           Diode_THT.3dshapes/D_DO-35_SOD27_P7.62mm_Horizontal.step \
           Package_TO_SOT_THT.3dshapes/TO-18-3_Window.step \
           Transformer_THT.3dshapes/Transformer_NF_ETAL_P1165.step \
           Transformer_THT.3dshapes/Transformer_Microphone_Lundahl_LL1538.step \
           Button_Switch_SMD.3dshapes/SW_SPST_EVQPE1.step \
           Button_Switch_SMD.3dshapes/SW_SPST_REED_CT05-XXXX-J1.step \
           Transformer_THT.3dshapes/Transformer_Breve_TEZ-22x24.step \
           Capacitor_SMD.3dshapes/C_Elec_3x5.4.step Capacitor_SMD.3dshapes/C_Elec_6.3x5.8.step \
           Transformer_THT.3dshapes/Transformer_Breve_TEZ-35x42.step \
           LED_SMD.3dshapes/LED_XINGLIGHT_1204_3210Metric_SideView.step \
           OptoDevice.3dshapes/R_LDR_7x6mm_P5.1mm_Vertical.step \
           Battery.3dshapes/BatteryHolder_Keystone_2466_1xAAA.step \
           Transformer_THT.3dshapes/Transformer_37x44.step \
           OptoDevice.3dshapes/R_LDR_5.2x5.2mm_P3.5mm_Horizontal.step \
           Transformer_THT.3dshapes/Transformer_CHK_EI48-8VA_1xSec.step; do
    kicadMore+=("$kicad/$p")
  done
  for p in $idf/I22_2_5_16withEPL22_6_16.stp $idf/RLF_12545.stp $idf/SOD_323.igs \
           $idf/SOD_323.stp $idf/SOT404.stp \
           $occ/Axis_of_bearing.brep $occ/Ball.brep $occ/CrankArm.brep $occ/MODERN_Chair_1.brep \
           $occ/MODERN_Cooker_1.brep $occ/MODERN_Cooker_1_opened.brep $occ/MODERN_Exhaust_1.brep \
           $occ/MODERN_Refrigerator_1.brep $occ/MODERN_Refrigerator_1_opened.brep \
           $occ/MODERN_Sink_1.brep $occ/MODERN_Sink_1_opened.brep $occ/Motor-c.brep \
           $kicad/Button_Switch_SMD.3dshapes/SW_SPST_REED_CT10-XXXX-G1.step \
           $kicad/OptoDevice.3dshapes/R_LDR_D20mm_P17.5mm_Vertical.step \
           $kicad/Package_TO_SOT_THT.3dshapes/TO-18-2_Lens.step \
           $kicad/Transformer_THT.3dshapes/Transformer_CHK_EI30-2VA_1xSec.step \
           "${kicadMore[@]}"; do
    [ -e "$p" ] && parts+=("$p")
  done
fi
for part in "${parts[@]}"; do
  out="$work/out-$(basename "$part")"
  run "surface-$(basename "$part")" 1 "$build/bin/molvex" surface "$part" -o "$out" \
    --threads "$threads"
done
exit "$failed"
