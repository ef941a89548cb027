#!/usr/bin/env bash
# Every fuzz target runs once over each of its seeds (the inputs that once
# crashed among them). The targets get their own clang build beside the
# build under test ($1). Skipped (ctest's skip status) where clang-14 or
# libFuzzer is missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:?usage: fuzz_seeds_test.sh BUILD_DIR}"

probe="$(mktemp -d "${TMPDIR:-/tmp}/quillo-fuzz-probe.XXXXXX")"
trap 'rm -rf "$probe"' EXIT
if ! command -v clang++-14 >/dev/null || ! command -v clang-14 >/dev/null; then
  echo "skipped: clang-14 is not installed"
  exit "${QUILLO_SKIP_STATUS:-77}"
fi
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/probe.cpp"
if ! clang++-14 -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "skipped: no libFuzzer runtime for clang-14 (libclang-rt-14-dev)"
  exit "${QUILLO_SKIP_STATUS:-77}"
fi

QUILLO_FUZZ_BUILD_DIR="$build/fuzz-build" "$root/tools/fuzz" --seeds
