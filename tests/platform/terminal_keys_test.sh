#!/usr/bin/env bash
# The real quillo-keys in tmux: keys and mouse reports as the terminal sends
# them must arrive with the BIOS scan codes, characters and shift flags, and
# the terminal must be given back when the program ends.
set -u
source "$(dirname "$0")/tmux_support.sh"
source "$(dirname "$0")/../support/key_cases.sh"
key_wait() { wait_until "$@"; }

start_pane "$keys_program"
wait_until "the quillo-keys screen" pane_has "Esc twice in a row ends"

# A paste of 300 characters arrives whole: the log ends with its last
# characters in order, '!' the very last.
alphabet=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
paste=""
for i in $(seq 0 298); do paste+=${alphabet:$((i % ${#alphabet})):1}; done
paste+='!'
T send-keys -t s -l "$paste"
if wait_until "the last key of a paste (last line: \"$(last_line)\")" last_line_is "key scan 2 char 33 shift 2"; then
  logged=$(pane_text | sed -n '3,25s/^key scan [0-9]* char \([0-9]*\) .*/\1/p' | tr '\n' ' ')
  wanted=""
  for ((i = ${#paste} - 23; i < ${#paste}; i++)); do wanted+="$(printf '%d' "'${paste:i:1}") "; done
  [ "$logged" = "$wanted" ] || fail "the end of a paste came as \"$logged\", not \"$wanted\""
fi

# tmux key (or -l literal text) and the line quillo-keys must show for it.
# Neighbouring lines differ, so each new line is seen as the last one.
cases=(
  "M-F5|key scan 108 char 0 shift 8"
  "C-Left|key scan 115 char 0 shift 4"
  "C-Right|key scan 116 char 0 shift 4"
  "M-3|key scan 4 char 0 shift 8"
  "M-0|key scan 11 char 0 shift 8"
  "KPEnter|key scan 28 char 13 shift 0"
  "F1|key scan 59 char 0 shift 0"
  "F2|key scan 60 char 0 shift 0"
  "F3|key scan 61 char 0 shift 0"
  "S-F3|key scan 86 char 0 shift 2"
  "Enter|key scan 28 char 13 shift 0"
  "F12|key scan 134 char 0 shift 0"
  "Up|key scan 72 char 0 shift 0"
  "Down|key scan 80 char 0 shift 0"
  "Left|key scan 75 char 0 shift 0"
  "Right|key scan 77 char 0 shift 0"
  "Home|key scan 71 char 0 shift 0"
  "End|key scan 79 char 0 shift 0"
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
  # Mouse reports (X10: button+32, column+33, row+33 of the 0-based cell):
  # a left press, a drag with it held, its release (no report), then a
  # right press, which shows the left button up again.
  "-l $'\e[M +&'|mouse row 6 col 11 left 1 right 0"
  "-l $'\e[M@/&'|mouse row 6 col 15 left 1 right 0"
  "-l $'\e[M#/&'|"
  "-l $'\e[M\"5('|mouse row 8 col 21 left 0 right 1"
  "-l $'\e[M#5('|"
)

run_key_cases cases
if pane_has "char 128 "; then fail "the euro sign came through as a key"; fi

[ "$(pane_format '#{mouse_button_flag}')" = 1 ] || fail "drag reports (mode 1002) are not switched on"
[ "$(pane_format '#{alternate_on}')" = 1 ] || fail "the program does not use the alternate screen"

check_idle "$(program_pid)" quillo-keys

# Esc twice in a row ends it; wait past the Esc delay between the two.
T send-keys -t s Escape
wait_until "the first Esc" last_line_is "key scan 1 char 27 shift 0"
T send-keys -t s Escape
wait_until "quillo-keys to end" program_ended
[ "$(exit_status)" = 0 ] || fail "exit status $(exit_status)"
check_restored "after Esc Esc"
# The last screen is repeated on the user's screen.
pane_has "mouse row 8 col 21 left 0 right 1" || fail "the final screen was not printed after the program ended"

finish
