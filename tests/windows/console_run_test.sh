#!/usr/bin/env bash
# The real quillo.exe in its console under Wine in tmux at 80x25: a whole
# run driven by keys, with a replacement, a deletion and a
# re-capitalization, and the result judged by quillo-check.exe.
set -u
source "$(dirname "$0")/wine_support.sh"
command -v python3 >/dev/null || { echo "FAIL: python3 is not installed"; exit 1; }

key() {
  T send-keys -t s "$@"
  sleep 0.3
}
db="$work/db"
python3 "$here/../run/fixture.py" "$db" worked
cp -r "$db" "$db.orig"

# The data directory as a Windows user names it: a drive letter mapped
# to the directory, and a path in capitals.
PANE_ENV="QUILLO_DRIVE_Q=$db" start_pane "$build/quillo.exe" "Q:\\\\"
wait_until 60 "the warning screen" pane_has "W A R N I N G" || finish
key F1
wait_until 10 "the rules menu" pane_has "Rules to follow in capitalizing" || finish
key 1
wait_until 10 "the first rule switched" pane_has "First letter ALWAYS capitalized" || finish
key 0
wait_until 10 "the name list" pane_has "Delete Name" || finish
# Sorted: Adams, Brown, Name, Smith, Young. Wine reads xterm's Home and End.
key End
T send-keys -t s -l $'\e[H'
sleep 0.3
key PgDn
key PgUp
key Enter
wait_until 10 "the re-capitalization prompt" pane_has "New Name:" || finish
T send-keys -t s -l "ADAMS"
key Enter
key Down
key Down
key Down
key Enter
wait_until 10 "the replacement prompt" pane_has "Old Name: Smith" || finish
T send-keys -t s -l "Brown"
key Enter
wait_until 10 "Smith replaced" pane_has "Smith           -2" || finish
key Down
key DC
wait_until 10 "Young deleted" pane_has "Young           -1" || finish
key Escape
wait_until 10 "the review" pane_has "replaced by" || finish
key Escape
wait_until 60 "the finish message" pane_has "QUILLO has finished." || finish
wait_until 20 "quillo.exe to end" program_ended || finish
[ "$(exit_status)" = 0 ] || fail "exit status $(exit_status)"
[ "$(T display-message -p -t s '#{cursor_flag}')" = 1 ] || fail "the cursor was left hidden"

cmp -s "$db/NAME2.OLD" "$db.orig/NAME2.DAT" || fail "NAME2.OLD is not the original NAME2.DAT"
grep -q "^ADAMS" "$db/QUILLO.DCT" || fail "the re-capitalization is not in QUILLO.DCT"
check=$(wine "$build/quillo-check.exe" "$db" 2>&1)
status=$?
[ "$status" = 0 ] || fail "quillo-check.exe called the result unsound (status $status): $check"
echo "$check" | tail -n 1
finish
