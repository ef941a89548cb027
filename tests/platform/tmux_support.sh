# Shared by the tmux end-to-end scripts: a private tmux server, an 80x25
# pane running a program, and waiting for what the pane shows.
# Source it with the build directory in $1.

build=${1:?usage: $0 BUILD_DIR}
keys_program=$build/quillo-keys

if ! command -v tmux >/dev/null 2>&1; then
  echo "skipped: tmux is not installed"
  exit 0
fi
if [ ! -x "$keys_program" ]; then
  echo "FAIL: $keys_program is not built"
  exit 1
fi

socket=quillo-test-$$-$RANDOM
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
failures=0

T() { tmux -L "$socket" -f /dev/null "$@"; }

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# start_pane COMMAND...: a new 80x25 session "s" running the command under
# tmux-256color in a UTF-8 locale; the pane stays after the program ends.
start_pane() {
  T kill-server >/dev/null 2>&1
  T new-session -d -s s -x 80 -y 25 \
    "env TERM=${PANE_TERM:-tmux-256color} LC_ALL=${PANE_LOCALE:-C.UTF-8} ESCDELAY=25 $*"
  T set-option -g remain-on-exit on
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
    sleep 0.05
  done
  fail "timed out waiting for $what"
  return 1
}

pane_has() { pane_text | grep -qF -- "$1"; }
pane_dead() { [ "$(pane_format '#{pane_dead}')" = 1 ]; }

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
