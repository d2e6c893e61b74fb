#!/bin/sh
# Shows that the program's output, the board's trace and its waveforms are
# byte for byte what an earlier commit makes of the same scenarios: those of
# the fault table and the random suite (collected by running them here with
# CAT9555_SCENARIO_DUMP) and two long ones, in virtual time and without
# transfer failures, for the ALERT and the LEVEL build alike.
#
#   tools/same-output.sh BASE_COMMIT
#
# Builds the working tree and BASE_COMMIT under build/same-output/; exits 0
# when every run is identical, 1 naming the runs that differ.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: tools/same-output.sh BASE_COMMIT" >&2
  exit 2
fi
base=$(git rev-parse --verify "$1^{commit}")
top=$(git rev-parse --show-toplevel)
work="$top/build/same-output"
generator=
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"

rm -rf "$work/base-src" "$work/scenarios" "$work/runs"
mkdir -p "$work/base-src" "$work/scenarios" "$work/runs"
git -C "$top" archive "$base" | tar -x -C "$work/base-src"

build() {  # source, build dir, tests ON/OFF
  # shellcheck disable=SC2086
  cmake -S "$1" -B "$2" $generator -DCAT9555_BOARD=SIM -DCAT9555_TESTS="$3" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}
build "$work/base-src" "$work/base" OFF
cmake --build "$work/base" -j 6 --target cat9555 cat9555_level >/dev/null
build "$top" "$work/head" ON
cmake --build "$work/head" -j 6 --target cat9555 cat9555_level reliability_tests >/dev/null

# The scenarios the fault table and the random suite run.
CAT9555_SCENARIO_DUMP="$work/scenarios" "$work/head/tests/reliability/reliability_tests" \
  --gtest_filter='*Fault*:Random*' >"$work/collect.log" 2>&1 || true

# Two long ones: ten minutes of inputs on both ports with the interrupt
# line's faults between; and five minutes of chatter, read-time changes and
# the device's power going and coming back.
awk 'BEGIN {
  print "clock virtual"; print "seed 7"; srand(7)
  for (t = 0.5; t < 600; t += 0.037) printf "at %.6f p%d 0x%02x\n", t, (t * 1000) % 2, int(rand() * 256)
  for (t = 30; t < 600; t += 61) { printf "at %.6f int stuck\n", t; printf "at %.6f int normal\n", t + 2.5 }
  print "at 600.5 end" }' >"$work/scenarios/long-inputs.scenario"
awk 'BEGIN {
  print "clock virtual"; print "seed 11"
  for (t = 1; t < 300; t += 10) {
    printf "at %.6f chatter p1.%d %d 0.2\n", t, t % 8, 200 + t * 10
    printf "at %.6f during-read 1 p1 0x%02x\n", t + 3, (t * 7) % 256
    printf "at %.6f p1 0x%02x\n", t + 5, (t * 13) % 256
  }
  for (t = 100; t < 300; t += 97) { printf "at %.6f power off\n", t; printf "at %.6f power on\n", t + 1.5 }
  print "at 300.5 end" }' >"$work/scenarios/long-chatter.scenario"

run() {  # program, scenario, run name
  dir="$work/runs/$3"
  mkdir -p "$dir"
  env -i PATH="$PATH" LGPIO_SIM_SCENARIO="$2" LGPIO_SIM_TRACE="$dir/trace" \
    LGPIO_SIM_VCD="$dir/vcd" timeout 300 "$1" >"$dir/out" 2>"$dir/err" </dev/null || true
}

compared=0
differ=0
skipped=0
for scenario in "$work"/scenarios/*.scenario; do
  # Virtual time only, and no transfer failures (their draws may differ).
  if ! grep -q '^clock virtual' "$scenario" || grep -Eq ' fail(-rate)? ' "$scenario"; then
    skipped=$((skipped + 1))
    continue
  fi
  name=$(basename "$scenario" .scenario)
  for program in cat9555 cat9555_level; do
    run "$work/base/src/$program" "$scenario" "base/$name-$program"
    run "$work/head/src/$program" "$scenario" "head/$name-$program"
    compared=$((compared + 1))
    for file in out err trace vcd; do
      if ! cmp -s "$work/runs/base/$name-$program/$file" "$work/runs/head/$name-$program/$file"; then
        echo "differs: $name ($program) $file"
        differ=$((differ + 1))
        break
      fi
    done
  done
done

echo "base $(git rev-parse --short "$base"), head $(git -C "$top" rev-parse --short HEAD)$(git -C "$top" diff --quiet HEAD || echo ' with changes')"
echo "$compared runs compared (ALERT and LEVEL builds), $skipped scenarios skipped (real time or transfer failures)"
echo "output, error, trace and waveforms: $differ runs differ"
[ "$differ" -eq 0 ]
