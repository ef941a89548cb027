#!/usr/bin/env bash
# The real genealogies through a whole run: no name typed in mixed case may
# change (tools/name-figures exits 1 when one does). The figures themselves
# are printed for whoever reads the log.
set -u
build=$(cd "${1:?usage: name_figures_test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
python3 "$source_dir/tools/name-figures" --build "$build" --misses
status=$?
[ "$status" = 0 ] || echo "FAIL: name-figures ended with $status"
exit "$status"
