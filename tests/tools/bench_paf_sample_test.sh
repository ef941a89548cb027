#!/usr/bin/env bash
# tools/bench-paf-sample --quick on the paf-sample of this build: every file
# must end with the status it should and its figures be printed. Timings
# and memory are not judged here.
set -u
build=${1:?usage: $0 BUILD_DIR}
bench="$(cd "$(dirname "$0")/../.." && pwd)/tools/bench-paf-sample"
command -v python3 >/dev/null || { echo "python3 is not installed: skipped"; exit "${QUILLO_SKIP_STATUS:-77}"; }

output=$(bash "$bench" --quick --build "$build" 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || { echo "FAIL: tools/bench-paf-sample --quick ended with status $status"; exit 1; }
failures=0
for file in royal92 largest commas fams children long-names zeros; do
  want=0
  [ "$file" = zeros ] && want=2
  grep -Eq "^  $file +[0-9]+\.[0-9]+ +[0-9]+ +[0-9]+ +$want$" <<<"$output" ||
    { echo "FAIL: no figures for $file"; failures=$((failures + 1)); }
done
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "ok"
