#!/usr/bin/env bash
# A quick run of tools/look-alike-figures on the real genealogies: variants
# planted in them must be found by F2 in the real program at the aimed share
# (the tool exits 1 below it). The figures are printed for whoever reads the
# log; the F3 walk is left out to keep the run short.
set -u
build=$(cd "${1:?usage: look_alike_figures_test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
python3 "$source_dir/tools/look-alike-figures" --build "$build" --no-walk --misses
status=$?
[ "$status" = 0 ] || echo "FAIL: look-alike-figures ended with $status"
exit "$status"
