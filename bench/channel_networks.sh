#!/usr/bin/env bash
# The channel jobs on networks a user might draw: make_channel_network draws one network per
# seed (nodes of 2 to 6 lines in a plane or out of it, chains, grids, some lines arcs; cooling or
# runner sections), and each is run through `molvex pipes` and `molvex channels` by its three
# roads (default, --junction 1, --junction 2), each with a ring cut of 6 to 24 and 1 to 6 layers
# drawn from its seed number, and, drawn again with runner sections and a box part under a free
# end, through `molvex runner` with the same ring cut and layers. Per road the table counts the
# runs that end sound with exit 0, those refused or warned with exit 1 naming a node or line in a
# line of the job's own (not its progress), those that fail the mesh check yet exit 0 (must stay
# 0), the time-outs, and the rest (a crash, an exit 1 naming nothing, no place for the part).
#
#   channel_networks.sh BIN SEEDS [FIRST]
#
# BIN is a build's bin folder (molvex, make_channel_network); seeds FIRST (default 1) to
# FIRST + SEEDS - 1. Each run may take LIMIT seconds (environment, default 120); ROADS (environment,
# default all) picks some of "pipes channels junction1 junction2 runner". A run that is not sound
# is listed after the table with its seed, road and last message.
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: channel_networks.sh BIN SEEDS [FIRST]" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
seeds=$2
first=${3:-1}
limit=${LIMIT:-120}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MOLVEX_DATA=$work

read -r -a roads <<<"${ROADS:-pipes channels junction1 junction2 runner}"
declare -A sound named bad late other
for road in "${roads[@]}"; do sound[$road]=0 named[$road]=0 bad[$road]=0 late[$road]=0 other[$road]=0; done
notes=()

# Sorts one run into its column: road, exit status, standard output and error files.
classify() {
  local road=$1 status=$2 out=$3 err=$4 seed=$5 what=$6
  local check
  check=$(grep -c "mesh check: sound" "$out")
  if [ "$road" = pipes ]; then
    check=$(grep -c "free edges" "$out")
    [ "$(grep -c ", 0 free edges," "$out")" = "$check" ] && check=1 || check=0
  fi
  if [ "$status" = 0 ] && [ "$check" -ge 1 ]; then
    sound[$road]=$((sound[$road] + 1))
    return
  fi
  if [ "$status" = 0 ]; then
    bad[$road]=$((bad[$road] + 1))
  elif [ "$status" = 124 ]; then
    late[$road]=$((late[$road] + 1))
  elif [ "$status" = 1 ] && grep -Eq "^(molvex|runner-cavity overlap).*(node|line [0-9])" "$err"; then
    named[$road]=$((named[$road] + 1))
  else
    other[$road]=$((other[$road] + 1))
  fi
  # The job's last line, and the engine's first word on a connector it gave no cells.
  notes+=("seed $seed ($what) $road: exit $status: $(grep -E 'molvex|warning' "$err" | tail -1)$(
    grep -m1 '^Connector of node' "$err" | sed 's/^/ [/; s/$/]/')")
  # Also as it happens, so that a long run can be read while it goes on.
  echo "${notes[-1]}" >&2
}

for ((seed = first; seed < first + seeds; ++seed)); do
  bea=$work/net$seed.bea
  what=$("$bin/make_channel_network" "$seed" "$bea" | head -1) || { echo "seed $seed: not written" >&2; continue; }
  ringCut=$((6 + seed % 19))
  layers=$((1 + seed % 6))
  for road in "${roads[@]}"; do
    case $road in
      runner)
        if ! "$bin/make_channel_network" "$seed" "$work/runner$seed.bea" "$work/part$seed.step" \
          >/dev/null 2>"$work/e.txt"; then
          other[$road]=$((other[$road] + 1))
          notes+=("seed $seed ($what) runner: $(tail -1 "$work/e.txt")")
          continue
        fi
        args=(runner "$work/part$seed.step" "$work/runner$seed.bea" --ring-cut "$ringCut"
          --layers "$layers") ;;
      pipes) args=(pipes "$bea") ;;
      channels) args=(channels "$bea" --ring-cut "$ringCut" --layers "$layers") ;;
      junction1) args=(channels "$bea" --junction 1 --ring-cut "$ringCut" --layers "$layers") ;;
      junction2) args=(channels "$bea" --junction 2 --ring-cut "$ringCut" --layers "$layers") ;;
    esac
    rm -rf "$work/out"
    timeout "$limit" "$bin/molvex" "${args[@]}" -o "$work/out" >"$work/o.txt" 2>"$work/e.txt"
    classify "$road" $? "$work/o.txt" "$work/e.txt" "$seed" "$what, R $ringCut, L $layers"
  done
done

printf "%-10s %8s %8s %18s %10s %8s\n" road sound named "failed, exit 0" "time-outs" other
for road in "${roads[@]}"; do
  printf "%-10s %8d %8d %18d %10d %8d\n" "$road" "${sound[$road]}" "${named[$road]}" \
    "${bad[$road]}" "${late[$road]}" "${other[$road]}"
done
for note in "${notes[@]}"; do echo "$note"; done
