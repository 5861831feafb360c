#!/usr/bin/env bash
# Two headless games meeting through one harfiyen-server on a free port, on
# the real clock: A makes its guest account and quits; then A (back, same
# account) and B (a new guest) play at the same time.
# Usage: online_pair.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin
e2e_start_server url server --data-dir "$work/server"
echo "server at $url"

e2e_play A "$url" "$scripts/online_a_first.script" 240 || fail "A's first run"
uid=$(string_of UserData.userId "$work/A.out")
name=$(string_of UserData.username "$work/A.out")
[ -n "$uid" ] && [ -n "$name" ] || fail "A's first run printed no account"
for s in online_a_second online_b; do
  sed "s/@A@/$uid/g; s/@NAME@/$name/g" "$scripts/$s.script" >"$work/$s.script"
done

cp "$work/A.out" "$work/A-first.out"
e2e_play_bg A "$url" "$work/online_a_second.script" 240; a_pid=$e2e_last_pid
e2e_play_bg B "$url" "$work/online_b.script" 240; b_pid=$e2e_last_pid
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's second run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"
b_uid=$(string_of UserData.userId "$work/B.out")
[ -n "$b_uid" ] && [ "$b_uid" != "$uid" ] || fail "B has no account of its own ($b_uid)"
grep -q '"cmd": "writeerror", "arg": "[^"]*", "value": "..' "$work/B.out" || fail "B's refused write gave no reason"
echo "A $uid and B $b_uid met through $url"
