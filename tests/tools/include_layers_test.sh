#!/usr/bin/env bash
# Every include of src/ runs down the layers and no two headers need each
# other: tools/check-layers prints each include that does not.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
python3 "$source_dir/tools/check-layers"
