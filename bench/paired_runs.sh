#!/usr/bin/env bash
# Times two commands as whole processes, in turn (A B A B ...), and prints for each the
# median user+system CPU, wall time and peak memory, and the medians of the ratios A/B
# taken pair by pair (pairing keeps a ratio meaningful while a shared machine's load drifts).
#
#   paired_runs.sh RUNS 'COMMAND A' 'COMMAND B'
#
# Each command is one string split into words as a shell splits them. Peak memory is the
# largest process's (GNU time's figure); a command that prints a line "peak memory: ...
# together N MiB" has that figure taken instead. REPEAT=K times K starts of each command
# as one run and prints the figures of one start (for commands shorter than the clock's
# hundredth of a second). Exit status 1 when a run fails.
set -euo pipefail
if [ $# -ne 3 ] || ! [ "$1" -ge 1 ] 2>/dev/null; then
  echo "usage: paired_runs.sh RUNS 'COMMAND A' 'COMMAND B'" >&2
  exit 2
fi
runs=$1
repeat=${REPEAT:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: appends "cpu wall peak_MiB" to $work/$1.
run() {
  local side=$1 command=$2
  # shellcheck disable=SC2086  # the command's words
  if ! /usr/bin/time -f "%U %S %e %M" -o "$work/time" bash -c \
    'for ((k = 0; k < $0; ++k)); do "$@" || exit 1; done' "$repeat" $command \
    >"$work/out" 2>/dev/null; then
    echo "paired_runs.sh: run of '$command' failed" >&2
    exit 1
  fi
  local together
  together=$(sed -n 's/.*together \([0-9.]*\) MiB.*/\1/p' "$work/out")
  awk -v t="$together" -v k="$repeat" \
    '{ printf "%.4f %.4f %.1f\n", ($1 + $2) / k, $3 / k, t != "" ? t : $4 / 1024 }' \
    "$work/time" >>"$work/$side"
}

for ((i = 0; i < runs; ++i)); do
  run A "$2"
  run B "$3"
done

# The median of column $2 of file $1 (or of the ratios of the two files' column $2).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$2" '{ print $c }' "$1" | median; }
# Pairs whose B measured 0 (below the clock's step) give no ratio.
ratio() { paste -d' ' "$work/A" "$work/B" | awk -v c="$1" '$(c + 3) > 0 { print $c / $(c + 3) }' | median; }

echo "A: $2"
echo "B: $3"
echo "runs: $runs pairs of $repeat start(s) each on $(nproc) cores; medians per start"
printf "%-10s %10s %10s %10s\n" "" "A" "B" "A/B"
for row in "1 cpu s" "2 wall s" "3 peak MiB"; do
  set -- $row
  printf "%-10s %10.4f %10.4f %10.3f\n" "$2 $3" "$(column "$work/A" "$1")" \
    "$(column "$work/B" "$1")" "$(ratio "$1")"
done
