#!/usr/bin/env bash
# Two computers on one shared folder, the second one a Wine prefix of its
# own (its own %ProgramData%, its own Wine server, so it sees none of the
# first one's locks of this computer): while quillo.exe waits in its list
# on the first, the second's quillo-check.exe and quillo-restore.exe are
# kept out by QUILLO.LCK in the folder, and change nothing.
set -u
source "$(dirname "$0")/wine_support.sh"
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }

key() {
  T send-keys -t s "$@"
  sleep 0.3
}
busy="Another Quillomatic program is working on this directory."
db="$work/db"
python3 "$here/../run/fixture.py" "$db" worked
cp -r "$db" "$db.orig"

second="$work/second-computer"
second_wine() { WINEPREFIX="$second" timeout 120 wine "$@" 2>&1; }
if ! WINEPREFIX="$second" timeout 180 wineboot --init >/dev/null 2>&1; then
  echo "FAIL: the second Wine prefix did not come up"
  exit 1
fi
trap 'WINEPREFIX="$second" wineserver --kill >/dev/null 2>&1; cleanup' EXIT

start_pane "$build/quillo.exe" "$db"
wait_until 60 "the warning screen" pane_has "W A R N I N G" || finish
key F1
wait_until 10 "the rules menu" pane_has "Rules to follow in capitalizing" || finish
key 0
wait_until 10 "the name list" pane_has "Delete Name" || finish
key DC
wait_until 10 "Adams deleted" pane_has "Adams           -1" || finish
[ -e "$db/QUILLO.LCK" ] || fail "no QUILLO.LCK in the folder while quillo.exe works on it"

for program in quillo-check.exe quillo-restore.exe; do
  out=$(second_wine "$build/$program" "$db")
  status=$?
  [ "$status" = 2 ] || fail "$program on the second computer: status $status, not 2: $out"
  case "$out" in *"$busy"*) ;; *) fail "$program on the second computer does not say: $busy ($out)" ;; esac
done

key M-F5
wait_until 20 "quillo.exe to end" program_ended || finish
[ "$(exit_status)" = 1 ] || fail "Alt+F5: exit status $(exit_status), not 1"
for f in NAME2.DAT INDIV2.DAT MARR2.DAT; do
  cmp -s "$db/$f" "$db.orig/$f" || fail "$f changed"
done
[ -e "$db/QUILLO.LCK" ] && fail "QUILLO.LCK is left behind"
out=$(second_wine "$build/quillo-check.exe" "$db")
case "$out" in *"$busy"*) fail "the folder stays locked for the second computer: $out" ;; esac
finish
