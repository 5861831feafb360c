#!/usr/bin/env bash
# Two headless games meeting through one harfiyen-server on a free port, on
# the real clock: A makes its guest account and quits; then A (back, same
# account) and B (a new guest) play at the same time.
# Usage: online_pair.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
"$server" --listen 127.0.0.1:0 --data-dir "$work/server" >"$work/server.log" 2>&1 &
server_pid=$!
stop_server() { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; }
trap stop_server EXIT
fail() {
  echo "FAILED: $*"
  for f in "$work"/*.out "$work"/*.err "$work/server.log"; do
    [ -s "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }
  done
  exit 1
}

url=""
for _ in $(seq 1 100); do
  url=$(grep -o 'ws://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -n 1)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server stopped at start"
  sleep 0.1
done
[ -n "$url" ] || fail "the server did not say where it listens"
echo "server at $url"

play() {  # NAME SCRIPT
  timeout 240 "$game" --headless --server "$url" --data-dir "$work/$1" --script "$2" >"$work/$1.out" 2>"$work/$1.err"
}

play A "$scripts/online_a_first.script" || fail "A's first run"
value_of() { grep -o "\"arg\": \"$1\", \"value\": \"[^\"]*\"" "$2" | head -n 1 | sed 's/.*"value": "//; s/"$//'; }
uid=$(value_of UserData.userId "$work/A.out")
name=$(value_of UserData.username "$work/A.out")
[ -n "$uid" ] && [ -n "$name" ] || fail "A's first run printed no account"
for s in online_a_second online_b; do
  sed "s/@A@/$uid/g; s/@NAME@/$name/g" "$scripts/$s.script" >"$work/$s.script"
done

cp "$work/A.out" "$work/A-first.out"
play A "$work/online_a_second.script" & a_pid=$!
play B "$work/online_b.script" & b_pid=$!
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's second run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"
b_uid=$(value_of UserData.userId "$work/B.out")
[ -n "$b_uid" ] && [ "$b_uid" != "$uid" ] || fail "B has no account of its own ($b_uid)"
grep -q '"cmd": "writeerror", "arg": "[^"]*", "value": "..' "$work/B.out" || fail "B's refused write gave no reason"
echo "A $uid and B $b_uid met through $url"
