#!/usr/bin/env bash
# One database, one headless script, the Linux and the Windows program: the
# PAF files they write must be the same bytes.
set -u
source "$(dirname "$0")/wine_support.sh"
linux=${QUILLO_LINUX_BUILD:-$here/../../build}
for program in quillo paf-sample quillo-report quillo-check; do
  [ -x "$linux/$program" ] || { echo "FAIL: $linux/$program is not built (set QUILLO_LINUX_BUILD)"; exit 1; }
done
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }

# run_both NAME SCRIPT: copies of $work/NAME.orig edited by each program.
run_both() {
  local name=$1 script=$2
  printf '%s' "$script" >"$work/$name.script"
  cp -r "$work/$name.orig" "$work/$name.linux"
  cp -r "$work/$name.orig" "$work/$name.windows"
  QUILLO_DISPLAY=headless QUILLO_INPUT="$work/$name.script" "$linux/quillo" "$work/$name.linux" \
    >"$work/$name.linux.out" 2>&1
  local linux_status=$?
  QUILLO_DISPLAY=headless QUILLO_INPUT="$work/$name.script" wine "$build/quillo.exe" "$work/$name.windows" \
    >"$work/$name.windows.out" 2>&1
  local windows_status=$?
  [ "$linux_status" = 0 ] || fail "$name: the Linux run ended with $linux_status: $(tail -n 3 "$work/$name.linux.out")"
  [ "$windows_status" = 0 ] || fail "$name: the Windows run ended with $windows_status: $(tail -n 3 "$work/$name.windows.out")"
  local f
  for f in NAME2.DAT INDIV2.DAT MARR2.DAT QUILLO.DCT; do
    [ -e "$work/$name.linux/$f" ] || [ -e "$work/$name.windows/$f" ] || continue
    cmp "$work/$name.linux/$f" "$work/$name.windows/$f" || fail "$name: $f differs between Linux and Windows"
  done
  cmp -s "$work/$name.orig/NAME2.DAT" "$work/$name.linux/NAME2.DAT" && fail "$name: the run changed nothing"
}

# The worked example: a re-capitalization (Adams to ADAMS), a replacement
# (Smith by Brown) and a deletion (Young). Sorted: Adams, Brown, Name,
# Smith, Young.
python3 "$here/../run/fixture.py" "$work/worked.orig" worked
run_both worked $'key F1\nkey 1\nkey 0\nkey Enter\ntype ADAMS\nkey Enter\nkey Down\nkey Down\nkey Down\nkey Enter\ntype Brown\nkey Enter\nkey Down\nkey Del\nkey Esc\nkey Esc\nkey Esc\n'

# A real genealogy with half its names in capitals, every rule on as the
# program starts: the capitalization, the merges of names spelled alike,
# the sorts, the renumbering and the rewrite of thousands of references.
samples=${QUILLO_SAMPLES:-$here/../data}
if [ -r "$samples/royal92.ged.gz" ]; then
  gzip -dc "$samples/royal92.ged.gz" >"$work/royal92.ged"
  "$linux/paf-sample" --gedcom "$work/royal92.ged" --capitals 0.5 --seed 3 "$work/royal.orig" >/dev/null
  run_both royal $'key F1\nkey 0\nkey Down\nkey Down\nkey Del\nkey PgDn\nkey Del\nkey Esc\nkey Esc\nkey Esc\nkey Esc\n'
else
  echo "note: no sample genealogies in $samples; the real table is not compared"
fi

# What the tools write to a pipe or a file: the same bytes on both, each
# line ended as on Linux (a text-mode stream on Windows would add a CR to
# each LF, and CSV's CR LF would become CR CR LF).
same_output() {
  local name=$1 program=$2
  shift 2
  "$linux/$program" "$@" >"$work/$name.linux.stdout" 2>"$work/$name.linux.stderr"
  wine "$build/$program.exe" "$@" >"$work/$name.windows.stdout" 2>"$work/$name.windows.stderr"
  local stream
  for stream in stdout stderr; do
    cmp -s "$work/$name.linux.$stream" "$work/$name.windows.$stream" ||
      fail "$name: $stream differs between Linux and Windows: $(cmp "$work/$name.linux.$stream" "$work/$name.windows.$stream" 2>&1)"
  done
  [ -s "$work/$name.linux.stdout" ] || [ -s "$work/$name.linux.stderr" ] || fail "$name: wrote nothing"
}
same_output report quillo-report "$work/worked.linux"
same_output csv quillo-report --csv "$work/worked.linux"
same_output check quillo-check "$work/worked.linux"
same_output not-checked quillo-check "$work/nowhere"
same_output help paf-sample --help
printf '0 HEAD\n1 CHAR UTF-8\n0 @F1@ FAM\n1 HUSB @I9@\n0 @I1@ INDI\n1 NAME M\303\274ller /Sm\001ith/\n0 TRLR\n' >"$work/flawed.ged"
same_output warnings paf-sample --gedcom "$work/flawed.ged" "$work/flawed.db"
grep -q $'\r\r' "$work/csv.windows.stdout" && fail "csv: lines end in CR CR LF"

finish
