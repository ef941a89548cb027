#!/usr/bin/env bash
# A signal ends quillo-keys in tmux; the terminal must be given back every
# time: ncurses itself restores it only for SIGINT and SIGTERM.
set -u
source "$(dirname "$0")/tmux_support.sh"

# signal and the status the shell reports (128 + its number)
for entry in TERM:143 HUP:129 INT:130 QUIT:131 SEGV:139; do
  sig=${entry%%:*}
  status=${entry#*:}
  start_pane "$keys_program"
  wait_until "SIG$sig: the quillo-keys screen" pane_has "Esc twice in a row ends"
  # A key first, so the screen and the modes are all in use.
  T send-keys -t s F1
  wait_until "SIG$sig: F1" last_line_is "key scan 59 char 0 shift 0"
  pid=$(program_pid)
  kill -s "$sig" "$pid"
  wait_until "SIG$sig: the end of quillo-keys" program_ended
  got=$(exit_status)
  # A sanitizer build reports SIGSEGV itself and exits with its own status.
  if [ "$got" != "$status" ] && ! { [ "$sig" = SEGV ] && [ "$got" != 0 ]; }; then
    fail "SIG$sig: exit status $got, not $status"
  fi
  check_restored "SIG$sig"
done

finish
