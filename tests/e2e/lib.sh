# Shared start-up and clean-up of the tests that run headless games against
# real harfiyen-server processes on the real clock. Sourced, after setting
# `game`, `server` and `work` (the game and server programs, a folder of the
# test's own that is emptied first):
#   e2e_begin                     empties `work`, sets the exit trap
#   e2e_start_server VAR NAME ARG…  a server on a free port; VAR gets its ws:// address
#   e2e_play NAME URL SCRIPT [SECONDS]  one headless game run (put it in the
#                                 background with & and e2e_track for a
#                                 concurrent one)
#   fail TEXT                     prints TEXT and the tails of every log, exits 1
# Every process started here is stopped when the test exits, however it
# exits; every step runs under `timeout`.

e2e_pids=()
# Arguments every game run gets besides its own (e.g. --verbose).
e2e_game_args=()

e2e_stop_all() {
  local p
  for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}

e2e_begin() {
  rm -rf "$work"
  mkdir -p "$work"
  trap e2e_stop_all EXIT
}

# Stops PID with the others at exit.
e2e_track() { e2e_pids+=("$1"); }

fail() {
  echo "FAILED: $*"
  local f
  for f in "$work"/*.out "$work"/*.err "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
  done
  exit 1
}

# e2e_start_server VAR NAME [SERVER ARGUMENTS…]: starts the server on a free
# port of 127.0.0.1 with its log in $work/NAME.log and waits (10 s at most)
# until it says where it listens. VAR gets the address, VAR_pid the server's
# own process id (so a test can kill it with a signal of its choice).
e2e_start_server() {
  # Names of its own: VAR may be any name the caller uses.
  local _var=$1 _name=$2 _url="" _timer _pid=""
  shift 2
  # The server runs under a watchdog of its own, in case the test is killed
  # before its trap can run; `timeout` hands a SIGTERM on to the server.
  timeout 900 "$server" --listen 127.0.0.1:0 "$@" >"$work/$_name.log" 2>&1 &
  _timer=$!
  e2e_track "$_timer"
  for _ in $(seq 1 100); do
    [ -z "$_pid" ] && _pid=$(pgrep -P "$_timer" | head -n 1)
    _url=$(grep -o 'ws://127\.0\.0\.1:[0-9]*' "$work/$_name.log" | head -n 1)
    [ -n "$_url" ] && [ -n "$_pid" ] && break
    kill -0 "$_timer" 2>/dev/null || fail "the server $_name stopped at start"
    sleep 0.1
  done
  [ -n "$_url" ] || fail "the server $_name did not say where it listens"
  printf -v "$_var" '%s' "$_url"
  printf -v "${_var}_pid" '%s' "$_pid"
}

# e2e_play NAME URL SCRIPT [SECONDS]: the game's output in $work/NAME.out and
# NAME.err, its data folder $work/NAME; at most SECONDS (default 300).
e2e_play() {
  timeout "${4:-300}" "$game" --headless --server "$2" --data-dir "$work/$1" --script "$3" "${e2e_game_args[@]}" \
    >"$work/$1.out" 2>"$work/$1.err"
}

# e2e_play_bg NAME URL SCRIPT [SECONDS]: as e2e_play, in the background;
# the game's process id (of its `timeout`) in e2e_last_pid.
e2e_play_bg() {
  timeout "${4:-300}" "$game" --headless --server "$2" --data-dir "$work/$1" --script "$3" "${e2e_game_args[@]}" \
    >"$work/$1.out" 2>"$work/$1.err" &
  e2e_last_pid=$!
  e2e_track "$e2e_last_pid"
}

# The value a script's `get`, `text` or `db` printed for ARG in FILE: the
# first (value_of) or the last (last_of) one, strings without their quotes.
value_of() { grep -o "\"arg\": \"$1\", \"value\": [^}]*" "$2" | head -n 1 | sed 's/.*"value": //; s/^"//; s/"$//'; }
last_of() { grep -o "\"arg\": \"$1\", \"value\": [^}]*" "$2" | tail -n 1 | sed 's/.*"value": //; s/^"//; s/"$//'; }
# The whole JSON value last printed for ARG in FILE (objects too).
json_of() { grep -F "\"arg\": \"$1\", \"value\": " "$2" | tail -n 1 | sed 's/.*"value": //; s/}$//'; }
# The first string printed for ARG in FILE; empty when it was not a string.
string_of() { grep -o "\"arg\": \"$1\", \"value\": \"[^\"]*\"" "$2" | head -n 1 | sed 's/.*"value": "//; s/"$//'; }

# e2e_wait_for SECONDS PID TEXT COMMAND…: runs COMMAND every 0.1 s until it
# succeeds; fails with TEXT when PID stops first or SECONDS pass.
e2e_wait_for() {
  local seconds=$1 pid=$2 text=$3 i
  shift 3
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || { "$@" && return 0; fail "$text (it stopped)"; }
    sleep 0.1
  done
  fail "$text (after $seconds s)"
}
