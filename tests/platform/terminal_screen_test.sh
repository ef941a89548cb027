#!/usr/bin/env bash
# quillo-keys in tmux under the terminal types and locales the program must
# work in, and on a window that is too small, then grows.
set -u
source "$(dirname "$0")/tmux_support.sh"
source "$(dirname "$0")/../support/key_cases.sh"

# Keys whose sequences differ most between terminal types; tmux sends its
# own forms, so under TERM=screen and linux the fallbacks must catch them.
key_cases=(
  "M-F5|key scan 108 char 0 shift 8"
  "C-Left|key scan 115 char 0 shift 4"
  "M-3|key scan 4 char 0 shift 8"
  "KPEnter|key scan 28 char 13 shift 0"
  "F1|key scan 59 char 0 shift 0"
  "Up|key scan 72 char 0 shift 0"
  "-l ä|key scan 0 char 132 shift 0"
  "-l $'\e[<0;30;9M'|mouse row 9 col 30 left 1 right 0"
  "-l $'\e[<0;30;9m'|"
)

key_wait() { wait_until "$term: $1" "${@:2}"; }

quit_and_check_restored() {
  T send-keys -t s Escape
  wait_until "$1: the first Esc" last_line_is "key scan 1 char 27 shift 0"
  T send-keys -t s Escape
  wait_until "$1: quillo-keys to end" program_ended
  [ "$(exit_status)" = 0 ] || fail "$1: exit status $(exit_status)"
  check_restored "$1"
}

for PANE_TERM in xterm-256color screen linux; do
  term=$PANE_TERM
  start_pane "$keys_program"
  wait_until "$term: the quillo-keys screen" pane_has "Esc twice in a row ends"
  run_key_cases key_cases
  quit_and_check_restored "$term"
done
unset PANE_TERM

# Colours: the title is white on blue (PC 15 on 1: ANSI bright white on 4).
start_pane "$keys_program"
wait_until "the quillo-keys screen" pane_has "Esc twice in a row ends"
T capture-pane -p -e -t s | head -n 1 | grep -q $'\e\\[97m\e\\[44m quillo-keys' || fail "title not white on blue"
# With NO_COLOR there are no colours at all.
start_pane env NO_COLOR=1 "$keys_program"
wait_until "the quillo-keys screen without colours" pane_has "Esc twice in a row ends"
T capture-pane -p -e -t s | grep -q $'\e\\[[0-9;]*4[0-7]m' && fail "NO_COLOR: a background colour was used"

# A locale that is not UTF-8: the rule under the title in the terminal's
# line-drawing set (SO, then q for a horizontal line).
PANE_LOCALE=C start_pane "$keys_program"
wait_until "the quillo-keys screen in the C locale" pane_has "Esc twice in a row ends"
T capture-pane -p -e -t s | sed -n 2p | grep -q $'\x0eqqqqqqqq' || fail "C locale: the rule is not drawn in the line-drawing set"
T send-keys -t s F1
wait_until "C locale: F1" last_line_is "key scan 59 char 0 shift 0"

# Output redirected: the screen still goes to the terminal, the last screen
# into the file.
start_pane "$keys_program" ">$work/keys.out"
wait_until "the screen with output redirected" pane_has "Esc twice in a row ends"
T send-keys -t s F1
wait_until "F1 with output redirected" last_line_is "key scan 59 char 0 shift 0"
quit_and_check_restored "output redirected"
grep -q "^key scan 59 char 0 shift 0$" "$work/keys.out" || fail "output redirected: the last screen is not in the file"

# Too small: one line says so; growing brings the screen back; Esc while
# too small ends the program with status 1.
PANE_COLS=60 PANE_ROWS=20 start_pane "$keys_program"
wait_until "the too-small message" pane_has "The screen needs at least 80 columns and 25 rows"
T resize-window -t s -x 80 -y 25
wait_until "the screen after growing" pane_has "Esc twice in a row ends"
T send-keys -t s F1
wait_until "F1 after growing" last_line_is "key scan 59 char 0 shift 0"
T resize-window -t s -x 80 -y 24
wait_until "the too-small message after shrinking" pane_has "The screen needs at least 80 columns"
T send-keys -t s Escape
wait_until "the end after Esc on the small screen" program_ended
[ "$(exit_status)" = 1 ] || fail "Esc on the small screen: exit status $(exit_status)"
check_restored "Esc on the small screen"

finish
