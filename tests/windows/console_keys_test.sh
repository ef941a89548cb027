#!/usr/bin/env bash
# The real quillo-keys.exe in its console under Wine in tmux: the console's
# key events must arrive with the BIOS scan codes, characters and shift
# flags that the terminal gives on Linux, and the console must be given
# back when the program ends. Wine reads the keys from the terminal itself;
# what it cannot read (tmux's forms of Home and End, keypad Enter, mouse
# reports) is sent in the form it knows or left to the unit tests.
set -u
source "$(dirname "$0")/wine_support.sh"
source "$(dirname "$0")/../support/key_cases.sh"
key_wait() { wait_until 5 "$@"; }

start_pane "$build/quillo-keys.exe"
wait_until 60 "the quillo-keys screen" pane_has "Esc twice in a row ends"

cases=(
  "M-F5|key scan 108 char 0 shift 8"
  "C-Left|key scan 115 char 0 shift 4"
  "C-Right|key scan 116 char 0 shift 4"
  "M-3|key scan 4 char 0 shift 8"
  "M-0|key scan 11 char 0 shift 8"
  "F1|key scan 59 char 0 shift 0"
  "Enter|key scan 28 char 13 shift 0"
  "F12|key scan 134 char 0 shift 0"
  "Up|key scan 72 char 0 shift 0"
  "Down|key scan 80 char 0 shift 0"
  "Left|key scan 75 char 0 shift 0"
  "Right|key scan 77 char 0 shift 0"
  "-l $'\e[H'|key scan 71 char 0 shift 0"
  "-l $'\e[F'|key scan 79 char 0 shift 0"
  "PgUp|key scan 73 char 0 shift 0"
  "PgDn|key scan 81 char 0 shift 0"
  "IC|key scan 82 char 0 shift 0"
  "DC|key scan 83 char 0 shift 0"
  "BSpace|key scan 14 char 8 shift 0"
  "Tab|key scan 15 char 9 shift 0"
  "a|key scan 30 char 97 shift 0"
  "A|key scan 30 char 65 shift 2"
  "C-a|key scan 30 char 1 shift 4"
  "M-x|key scan 45 char 0 shift 8"
  "-l ä|key scan 0 char 132 shift 0"
  "-l ß|key scan 0 char 225 shift 0"
  "Escape|key scan 1 char 27 shift 0"
  "-l 5|key scan 6 char 53 shift 0"
  # A character without a CP437 code is refused; the next key still comes.
  "-l €z|key scan 44 char 122 shift 0"
)
run_key_cases cases
if pane_has "char 128 "; then fail "the euro sign came through as a key"; fi

# Wine runs the program as the Linux process that the pane's shell started.
check_idle "$(pgrep -P "$(T display-message -p -t s '#{pane_pid}')" | head -n 1)" quillo-keys.exe

T send-keys -t s Escape
wait_until 5 "the first Esc" last_line_is "key scan 1 char 27 shift 0"
T send-keys -t s Escape
wait_until 20 "quillo-keys.exe to end" program_ended
[ "$(exit_status)" = 0 ] || fail "exit status $(exit_status)"
[ "$(T display-message -p -t s '#{cursor_flag}')" = 1 ] || fail "the cursor was left hidden"
# The last screen is said again in the user's console.
pane_has "key scan 44 char 122 shift 0" || fail "the final screen was not shown after the program ended"

finish
