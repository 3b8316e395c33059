#!/usr/bin/env bash
# Builds the fuzz targets of the engine's own file readers with clang into build-fuzz/ and
# runs each for SECONDS (default 60): `scripts/fuzz.sh [SECONDS] [TARGET...]`.
# Each target starts from the inputs the engine's writers make (fuzz_seeds), the committed
# files of tests/fuzz/corpus/TARGET (hand-written seeds and the inputs of faults found
# before, run again every time) and what earlier runs kept in build-fuzz/corpus/TARGET.
# A fault stops its target: its input is kept as build-fuzz/findings/TARGET-*, its log in
# build-fuzz/logs/TARGET.log, and the script ends with a non-zero status. FUZZ_JOBS targets
# run at once (default 1).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
jobs=${FUZZ_JOBS:-1}
build="$top/build-fuzz"

bash "$top/scripts/install-deps.sh"
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
                                           -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$top/tests/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target fuzz_all

# The readers open files by name: the inputs go to a private folder, in memory when possible.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm="$build"
work=$(mktemp -d "$shm/molvex-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/corpus" "$build/findings" "$build/logs"
rm -rf "$build/seeds"
TMPDIR="$work" "$build/bin/fuzz_seeds" "$build/seeds"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in "$build"/bin/*_fuzz; do targets+=("$(basename "$binary" _fuzz)"); done
fi

export TMPDIR="$work" OMP_NUM_THREADS=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp}

# Runs one target; prints its execution count, or where its fault was kept.
run_target() {
  local name=$1 corpus=("$build/corpus/$1")
  mkdir -p "$build/corpus/$name"
  for dir in "$build/seeds/$name" "$top/tests/fuzz/corpus/$name"; do
    [ -d "$dir" ] && corpus+=("$dir")
  done
  [ "$name" = pg2 ] && corpus+=("$top/tests/data/pg2")
  local log="$build/logs/$name.log"
  if "$build/bin/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
      "${corpus[@]}" > "$log" 2>&1; then
    echo "$name: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log") runs, no fault"
  else
    echo "$name: FAULT, see $log and $build/findings/$name-*"
    return 1
  fi
}
export -f run_target
export build top seconds

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'
