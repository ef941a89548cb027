# Shared by the tmux end-to-end scripts: a private tmux server, an 80x25
# pane running a program, and waiting for what the pane shows.
# Source it with the build directory in $1.

build=${1:?usage: $0 BUILD_DIR}
keys_program=$build/quillo-keys

if ! command -v tmux >/dev/null 2>&1; then
  echo "skipped: tmux is not installed"
  exit "${QUILLO_SKIP_STATUS:-77}"
fi
if [ ! -x "$keys_program" ]; then
  echo "FAIL: $keys_program is not built"
  exit 1
fi

# Every pane gets a server of its own: a server being shut down cannot be
# mistaken for the next one.
socket_base=quillo-test-$$-$RANDOM
panes=0
socket=$socket_base-0
work=$(mktemp -d)
cleanup() {
  local i
  for i in $(seq 0 "$panes"); do tmux -L "$socket_base-$i" kill-server >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

T() { tmux -L "$socket" -f /dev/null "$@" 2>/dev/null; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# start_pane COMMAND...: a new 80x25 session "s" running the command under
# tmux-256color in a UTF-8 locale. A shell around it prints "[exit N]" when
# it ends and keeps the pane alive, so the terminal's state afterwards can
# be read as the user would find it.
start_pane() {
  T kill-server
  panes=$((panes + 1))
  socket=$socket_base-$panes
  T new-session -d -s s -x "${PANE_COLS:-80}" -y "${PANE_ROWS:-25}" \
    "env TERM=${PANE_TERM:-tmux-256color} LC_ALL=${PANE_LOCALE:-C.UTF-8} ESCDELAY=25 $*; echo \"[exit \$?]\"; exec sleep 600"
}

pane_text() { T capture-pane -p -t s; }
pane_format() { T display-message -p -t s "$1"; }

# wait_until DESCRIPTION TEST...: retries the test for up to 5 s.
wait_until() {
  local what=$1
  shift
  local i
  for i in $(seq 1 100); do
    if "$@"; then return 0; fi
    T has-session -t s || break
    sleep 0.05
  done
  fail "timed out waiting for $what"
  return 1
}

pane_has() { pane_text | grep -qF -- "$1"; }
program_ended() { pane_has "[exit "; }
exit_status() { pane_text | sed -n 's/^\[exit \([0-9]*\)\]$/\1/p' | tail -n 1; }
# The program's process: the child of the pane's shell.
program_pid() { pgrep -P "$(pane_format '#{pane_pid}')" | head -n 1; }

# The checks of a terminal given back: no alternate screen, no mouse
# reports, no keypad mode, the cursor shown.
check_restored() {
  local what=$1
  [ "$(pane_format '#{alternate_on}')" = 0 ] || fail "$what: alternate screen still on"
  [ "$(pane_format '#{mouse_any_flag}')" = 0 ] || fail "$what: mouse reporting still on"
  [ "$(pane_format '#{keypad_flag}')" = 0 ] || fail "$what: keypad mode still on"
  [ "$(pane_format '#{cursor_flag}')" = 1 ] || fail "$what: cursor left hidden"
}

# The last non-empty line of the pane.
last_line() { pane_text | sed '/^ *$/d' | tail -n 1 | sed 's/ *$//'; }
last_line_is() { [ "$(last_line)" = "$1" ]; }

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "ok"
  exit 0
}
