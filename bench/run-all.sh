#!/usr/bin/env bash
# `make bench`: every bench to its end, each printing its own table as it
# goes, then one judgement over all of them: each bench's judged targets and
# missed ones (its last line), the whole tally, and how long it all took.
# Exits 1 when a bench missed a judged target or failed, 0 otherwise (with
# --explore the benches themselves exit 0 on a miss).
#
#   bench/run-all.sh BENCH_DIR "PROGRAMS" SECONDS RUNS PANEL_SECONDS [--explore]
set -uo pipefail

dir=$1
read -r -a programs <<<"$2"
seconds=$3
runs=$4
panel_seconds=$5
explore=${6:-}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$(date +%s)
names=()
statuses=()

# Runs one bench, its output shown and kept.
run() {
  local name=$1
  shift
  names+=("$name")
  "$@" 2>&1 | tee "$logs/$name"
  statuses+=("${PIPESTATUS[0]}")
}

run virtual_time "./$dir/bench/virtual_time"
run under_load "./$dir/bench/under_load" ${explore:+"$explore"} "${programs[@]}"
run monitor_bench "./$dir/bench/monitor_bench" ${explore:+"$explore"} "${programs[@]}" \
  "./$dir/bench/sleep_loop" "./$dir/bench/board_alone" bench/sleep_loop.py "$seconds" "$runs"
if [[ -x ./$dir/bench/panel_bench ]]; then
  run panel_bench "./$dir/bench/panel_bench" "./$dir/panel/panel" "${programs[@]}" "$panel_seconds"
else
  echo "panel bench skipped: the panel needs ncurses (libncurses-dev)"
fi

elapsed=$(($(date +%s) - start))
judged=0
missed=0
failed=0
echo
echo "make bench: every bench ran, in $((elapsed / 60)) min $((elapsed % 60)) s"
for i in "${!names[@]}"; do
  name=${names[$i]}
  status=${statuses[$i]}
  tally=$(grep -E '^[0-9]+ judged targets, [0-9]+ missed' "$logs/$name" | tail -n 1)
  if [[ -n $tally ]]; then
    read -r j _ _ m _ <<<"$tally"
    judged=$((judged + j))
    missed=$((missed + m))
    printf '  %-14s exit %d  %s\n' "$name" "$status" "$tally"
  elif [[ $status == 0 ]]; then
    printf '  %-14s exit 0  figures only, no target\n' "$name"
  else
    printf '  %-14s exit %d  FAILED before its tally\n' "$name" "$status"
  fi
  [[ $status == 0 ]] || failed=1
done
echo "$judged judged targets, $missed missed${explore:+ (exploring)}"
exit "$failed"
