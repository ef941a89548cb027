# Shared by the scripts that type at the real quillo-keys (in a terminal or
# in its console under Wine): sourced after the script's own support file,
# which gives T, last_line, last_line_is and fail. The script defines
# key_wait DESCRIPTION CHECK... as its wait_until with the wait it allows.

# Sends each "tmux keys|line" of the array named by $1 and waits until the
# program's last line is that line; an empty line means no report at all.
run_key_cases() {
  local -n case_list=$1
  local entry keys expected
  for entry in "${case_list[@]}"; do
    keys=${entry%%|*}
    expected=${entry#*|}
    eval "T send-keys -t s $keys"
    if [ -n "$expected" ]; then
      key_wait "\"$expected\" after $keys (last line: \"$(last_line)\")" last_line_is "$expected"
    else
      sleep 0.1
    fi
  done
}

# A program waiting for a key must not spin (a busy loop is ~100%): process
# $1, named $2 in the message, may use a quarter of the CPU over 1 s.
check_idle() {
  local pid=$1 name=$2 before after hz
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 0
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 1
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  hz=$(getconf CLK_TCK)
  echo "idle CPU over 1 s: $((after - before)) of $hz ticks"
  [ $((after - before)) -le $((hz / 4)) ] || fail "$name used $((after - before)) of $hz clock ticks in 1 s while idle"
}
