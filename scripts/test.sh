#!/usr/bin/env bash
# Builds and runs every test: `scripts/test.sh [sanitize|release|release-host]...` (default:
# sanitize and release, in that order).
#   sanitize      AddressSanitizer and UndefinedBehaviorSanitizer, into build-test/
#   release       the build users run (the one scripts/demo.sh makes), into build/
#   release-host  that build's host alone, through the tests that run the host as a user does
# A binary's tests run in shards of MOLVEX_TESTS_PER_SHARD tests (default 15), one process each;
# JOBS compilations and shards run at once (default: the cores this process may use).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$top/scripts/install-deps.sh"
jobs=${JOBS:-$(nproc)}
per_shard=${MOLVEX_TESTS_PER_SHARD:-15}
# Unity builds (sources compiled in batches) cost about half the compile time of one source at
# a time; MOLVEX_UNITY=OFF builds source by source, as an editor's build does.
unity=${MOLVEX_UNITY:-ON}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(sanitize release)
# The test binaries precompile their common headers; ccache takes such compilations only so.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}

# build_and_test DIR TARGETS TEST_REGEX CMAKE_ARGUMENT...: TARGETS "all" builds everything,
# TEST_REGEX "" runs every test.
build_and_test() {
  local dir=$1 targets=$2 tests=$3
  shift 3
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DMOLVEX_TESTS_PER_SHARD="$per_shard" \
    -DMOLVEX_UNITY="$unity" "$@"
  cmake --build "$dir" -j "$jobs" --target $targets
  (cd "$dir" && ctest --output-on-failure -j "$jobs" ${tests:+-R "$tests"})
}

for build in "${builds[@]}"; do
  case $build in
    sanitize)
      # Line tables only: the sanitizers' reports keep their files and lines, and the build
      # writes a fifth of the debugging data. The benchmarks are timed in the release build.
      (export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
       export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
       export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp}
       build_and_test "$top/build-test" all "" -DCMAKE_BUILD_TYPE=Debug -DMOLVEX_SANITIZE=ON \
         -DMOLVEX_BENCH=OFF -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
      ;;
    release)
      build_and_test "$top/build" all "" -DCMAKE_BUILD_TYPE=Release
      ;;
    release-host)
      build_and_test "$top/build" "molvex molvex_app_tests" \
        "^(molvex_app_tests|molvex_cli|readme_examples)" -DCMAKE_BUILD_TYPE=Release
      ;;
    *)
      echo "scripts/test.sh: unknown build '$build' (sanitize, release or release-host)" >&2
      exit 2
      ;;
  esac
done
