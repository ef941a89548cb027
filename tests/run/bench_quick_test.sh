#!/usr/bin/env bash
# tools/bench --quick on the programs of this build: it must run to the end
# and print its figures. Timings are not judged here, only that each figure
# is there. The bench itself checks that the edit runs made the edits it
# planned and that the terminal run left the same files as the headless one.
set -u
build=${1:?usage: $0 BUILD_DIR}
bench="$(cd "$(dirname "$0")/../.." && pwd)/tools/bench"

options=(--quick --build "$build")
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: the terminal run is skipped"
  options+=(--no-terminal)
  partial=1
fi

output=$(bash "$bench" "${options[@]}" 2>&1)
status=$?
echo "$output"
if [ "$status" -ne 0 ]; then
  echo "FAIL: tools/bench --quick ended with status $status"
  exit 1
fi

failures=0
expect() {
  if ! grep -Eq -- "$1" <<<"$output"; then
    echo "FAIL: no line matching: $1"
    failures=$((failures + 1))
  fi
}
number='[0-9]+\.[0-9]'
expect "^  cat of the three files +$number"
expect "^  load and count, quit in the editor +$number +$number +$number cat +[0-9]+$"
expect "^  cp of the three files +$number"
expect "^  whole run, no edits +$number +$number +$number cp +[0-9]+$"
expect "^  whole run, [1-9][0-9]* edits +$number +$number +$number cp +[0-9]+$"
expect "^  program baseline \(--version\) +[0-9]+$"
expect "^  peak above the baseline: -?[0-9]+ KiB"
expect "edits: [1-9][0-9]* \([0-9]+ renames, [0-9]+ deletes, [0-9]+ replaces, [0-9]+ recaps\); [1-9][0-9]* change records"
expect "^  aims \(least of [0-9]+ runs each, side by side\):$"
expect "^  whole run, no edits +$number x cp within +8 x cp (met|NOT MET)$"
expect "^  whole run, [1-9][0-9]* edits +$number x cp within +10 x cp (met|NOT MET)$"
expect "^  load and count +$number x cat within +10 x cat (met|NOT MET)$"
expect "^  peak memory +$number MB +within +8 MB +(met|NOT MET)$"
if command -v tmux >/dev/null 2>&1; then
  expect "^  terminal run, [1-9][0-9]* edits +$number +$number +$number headless +[0-9]+$"
  expect "^    its CPU time +$number headless"
  expect "^  terminal run, no edits +$number +$number +$number headless +[0-9]+$"
  expect "^  bytes sent to the terminal: [1-9][0-9]* without edits, [1-9][0-9]* with [1-9][0-9]* edits$"
else
  expect "^  terminal run: skipped$"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "ok"
# The rest passed, but the terminal run did not run.
[ -z "${partial:-}" ] || exit "${QUILLO_SKIP_STATUS:-77}"
