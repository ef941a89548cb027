# Shared by the scripts that drive the Windows programs under Wine: the
# build directory in $1, the Wine prefix of the run (WINEPREFIX, made by
# tools/build-windows), and an 80x25 tmux pane of a private server.
build=${1:?usage: $0 WINDOWS_BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "ok"
  exit 0
}
for tool in wine tmux; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/build-windows installs it)"; exit 1; }
done
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX" ]; then
  echo "FAIL: WINEPREFIX must name the run's Wine prefix (tools/build-windows --test makes one)"
  exit 1
fi
export WINEDEBUG=-all

socket=quillo-wine-$$-$RANDOM
work=$(mktemp -d)
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
T() { tmux -L "$socket" -f /dev/null "$@" 2>/dev/null; }

# start_pane COMMAND...: the command under Wine in a new 80x25 pane, with the
# variables of PANE_ENV (NAME=VALUE ...) set; a shell
# around it prints "[exit N]" when it ends and keeps the pane.
start_pane() {
  T kill-server
  T new-session -d -s s -x 80 -y 25 \
    "env TERM=tmux-256color QUILLO_SOUND=off ${PANE_ENV:-} wine $*; echo \"[exit \$?]\"; exec sleep 600"
}
pane_text() { T capture-pane -p -t s; }
pane_has() { pane_text | grep -qF -- "$1"; }
last_line() { pane_text | sed '/^ *$/d' | tail -n 1 | sed 's/ *$//'; }
last_line_is() { [ "$(last_line)" = "$1" ]; }
program_ended() { pane_has "[exit "; }
exit_status() { pane_text | sed -n 's/.*\[exit \([0-9]*\)\].*/\1/p' | tail -n 1; }

# wait_until SECONDS DESCRIPTION TEST...: Wine's first screen of a program
# can take seconds on a loaded machine, so each wait names its own limit.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local i
  for ((i = 0; i < seconds * 20; i++)); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for $what"
  pane_text | sed 's/^/  | /'
  return 1
}
