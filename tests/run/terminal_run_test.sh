#!/usr/bin/env bash
# The real quillo in a real terminal: tmux types the keys, injects mouse
# reports, reads the screen, and the files are checked afterwards.
set -u
build=${1:?build directory}
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit "${QUILLO_SKIP_STATUS:-77}"; }
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit "${QUILLO_SKIP_STATUS:-77}"; }

sock="quillo-run-$$-0"
runs=0
work=$(mktemp -d)
failures=0
T() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() {
  for ((n = 0; n <= runs; n++)); do tmux -L "quillo-run-$$-$n" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
screen() { T capture-pane -p -t s 2>/dev/null; }
# Waits until the screen shows a text; a failure prints the screen.
wait_for() {
  local text=$1 tries=${2:-100}
  for ((i = 0; i < tries; i++)); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $text"
  screen | sed 's/^/  | /'
  return 1
}
# Starts quillo in a terminal of COLS x ROWS under a shell that shows its
# exit status afterwards (a dead pane's status comes too late to read).
start() {
  local cols=$1 rows=$2
  shift 2
  # Each run gets a server of its own: a server being killed can still hold
  # the socket when the next one starts.
  T kill-server 2>/dev/null
  runs=$((runs + 1))
  sock="quillo-run-$$-$runs"
  T new -d -s s -x "$cols" -y "$rows" \
    "env TERM=tmux-256color ESCDELAY=25 QUILLO_SOUND=off $build/quillo $*; echo \"[exit \$?]\"; sleep 600"
}
exit_status() {
  local line
  for ((i = 0; i < 100; i++)); do
    line=$(screen | grep -o '\[exit [0-9]*\]' | tail -1)
    if [ -n "$line" ]; then
      line=${line#\[exit }
      echo "${line%\]}"
      return
    fi
    sleep 0.1
  done
  echo "running"
}
# A mouse report: button code (0 press, 3 release, 32 drag), 1-based row and column.
mouse() {
  local code=$1 row=$2 col=$3
  T send-keys -t s -l "$(printf '\e[M%b%b%b' "\\x$(printf %x $((32 + code)))" \
    "\\x$(printf %x $((32 + col)))" "\\x$(printf %x $((32 + row)))")"
  sleep 0.15
}
click() { mouse 0 "$1" "$2"; mouse 3 "$1" "$2"; }
key() { T send-keys -t s "$@"; sleep 0.15; }
restored() {
  local flags
  flags=$(T display -p -t s '#{alternate_on} #{mouse_any_flag} #{keypad_flag}')
  [ "$flags" = "0 0 0" ] || fail "$1: terminal not restored (alternate, mouse, keypad: $flags)"
}
check_db() {
  [ -x "$build/quillo-check" ] || return 0
  "$build/quillo-check" "$1" >"$work/check.out" 2>&1 || { fail "$2: quillo-check found faults"; cat "$work/check.out"; }
}
same_files() {  # DIR COPY
  for f in NAME2.DAT INDIV2.DAT MARR2.DAT; do
    cmp -s "$1/$f" "$2/$f" || fail "$3: $f changed"
  done
}

# 1. The whole run with keys, in an 80x25 and a 120x40 terminal: F1, the
# rules menu, paging, a replacement, a deletion, a re-capitalization, Esc,
# the review and the finish message.
for size in "80 25" "120 40"; do
  db="$work/keys-${size/ /x}"
  python3 "$here/fixture.py" "$db" worked
  cp -r "$db" "$db.orig"
  start $size "$db"
  wait_for "W A R N I N G" 300 || continue
  key F1
  wait_for "Rules to follow in capitalizing" || continue
  key 1
  wait_for "First letter ALWAYS capitalized" || continue
  key 0
  wait_for "Delete Name" || continue
  # Sorted: Adams, Brown, Name, Smith, Young.
  key End; key Home; key PgDn; key PgUp
  key Enter
  wait_for "New Name:" || continue
  T send-keys -t s -l "ADAMS"; key Enter
  key Down; key Down; key Down
  key Enter
  wait_for "Old Name: Smith" || continue
  T send-keys -t s -l "Brown"; key Enter
  wait_for "Smith           -2" || continue
  key Down; key DC
  wait_for "Young           -1" || continue
  key Escape
  wait_for "replaced by" || continue
  sleep 0.1
  key Escape
  wait_for "QUILLO has finished." || continue
  st=$(exit_status); [ "$st" = 0 ] || fail "keys run $size: exit status is $st"
  restored "keys run $size"
  cmp -s "$db/NAME2.OLD" "$db.orig/NAME2.DAT" || fail "keys run $size: NAME2.OLD is not the original"
  grep -q "^ADAMS" "$db/QUILLO.DCT" || fail "keys run $size: the re-capitalization is not in QUILLO.DCT"
  check_db "$db" "keys run $size"
done

# 2. The mouse: Proceed on the warning screen, a menu item, a name, a drag of
# the scroll bar thumb, the buttons.
db="$work/mouse"
python3 "$here/fixture.py" "$db" hundred
start 80 25 "$db"
if wait_for "W A R N I N G" 300; then
  click 23 15
  wait_for "Rules to follow in capitalizing" && click 14 24  # 0.  Proceed
  if wait_for "Delete Name"; then
    click 3 5   # the second name
    click 25 20 # Delete Name
    wait_for "Name002         -1"
    # Drag the thumb along the bottom border to the far end.
    mouse 0 20 3
    for col in 20 40 60 78; do mouse 32 20 "$col"; done
    mouse 3 20 78
    wait_for "Name100" || true
    click 25 5  # Proceed
    wait_for "to be deleted" && click 25 5
    wait_for "QUILLO has finished."
    st=$(exit_status); [ "$st" = 0 ] || fail "mouse run: exit status is $st"
    restored "mouse run"
    check_db "$db" "mouse run"
  fi
fi

# 3. A terminal smaller than 80x25 says so and waits; grown, the run goes on.
db="$work/small"
python3 "$here/fixture.py" "$db" worked
start 60 20 "$db"
if wait_for "needs at least 80 columns"; then
  screen | grep -q "W A R N I N G" && fail "small terminal: the warning screen was drawn in 60x20"
  T resize-window -t s -x 80 -y 25
  wait_for "W A R N I N G" 300 && key Escape
  [ "$(exit_status)" = 1 ] || fail "small terminal: Esc on the warning screen should give 1"
fi

# 4. A termination signal or a closed terminal while the list is shown ends
# the run as Alt+F5 does: the stop message, status 1, the PAF files as they
# were, CHANGES.LST removed, the terminal restored.
for how in TERM HUP closed; do
  db="$work/signal-$how"
  python3 "$here/fixture.py" "$db" worked
  cp -r "$db" "$db.orig"
  start 80 25 "$db"
  wait_for "W A R N I N G" 300 || continue
  key F1; wait_for "Rules to follow" && key 0
  wait_for "Delete Name" || continue
  key Down; key DC
  wait_for "Adams" || continue
  [ -s "$db/CHANGES.LST" ] || fail "$how: the deletion is not in CHANGES.LST"
  pid=$(pgrep -P "$(T display -p -t s '#{pane_pid}')" quillo)
  if [ "$how" = closed ]; then
    T kill-server
    for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "$how: quillo did not end"
  else
    kill -"$how" "$pid"
    wait_for "QUILLO has stopped processing at your direction." || continue
    status=$(exit_status)
    [ "$status" = 1 ] || fail "$how: exit status is $status, not 1"
    restored "$how"
  fi
  [ -e "$db/CHANGES.LST" ] && fail "$how: CHANGES.LST is left behind"
  same_files "$db" "$db.orig" "$how"
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "terminal runs passed"
