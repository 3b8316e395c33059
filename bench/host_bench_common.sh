# What the speed-up benches of `molvex` share. Sourced with the script's "$@" (BIN PART [SIZE]
# [RUNS]) and $here (the bench folder): sets molvex, part, sizeFlag (the `--size` words, or
# none) and runs (default $defaultRuns); a private work folder in $work, removed on exit, is the
# job's MOLVEX_DATA; cores is the count this process may use. A missing argument ends the
# script with its usage line, exit 2.
if [ $# -lt 2 ]; then
  echo "usage: $(basename "$0") BIN PART [SIZE] [RUNS]" >&2
  exit 2
fi
molvex=$(cd "$1" && pwd)/molvex
part=$(realpath "$2")
size=${3:-}
runs=${4:-$defaultRuns}
sizeFlag=${size:+--size $size}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOLVEX_DATA=$work
cores=$(nproc)

# One row of the table: N, the speed-up of command MANY over command ONE (the median of $runs
# paired wall-time ratios, bench/paired_runs.sh), the goal of 0.75 x N, whether it is met, and
# the load average before the pairs.
#   speedup_row N 'MANY' 'ONE'
speedup_row() {
  local n=$1 load ratio
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  ratio=$("$here/paired_runs.sh" "$runs" "$2" "$3" | awk '$1 == "wall" { print $5 }')
  awk -v n="$n" -v r="$ratio" -v load="$load" 'BEGIN {
    s = 1 / r; goal = 0.75 * n
    printf "%8d %10.2f %10.2f %8s  %s\n", n, s, goal, (s >= goal ? "yes" : "no"), load }'
}
