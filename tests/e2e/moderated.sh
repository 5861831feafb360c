#!/usr/bin/env bash
# A player an operator renames and then suspends, as its game sees it. A's
# first run makes its guest at level 30 with its room open; the operator
# renames it with `harfiyen-server admin rename`; A's next start is the same
# account under the new name, in its profile and in its room. The operator
# then suspends it: at A's next start the server refuses its session and
# the game is signed out.
# Usage: moderated.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin
e2e_start_server url server --data-dir "$work/server" --admin 127.0.0.1:0
admin=$(grep -o 'admin address http://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -n 1 | sed 's/.*://')
[ -n "$admin" ] || fail "the server did not say its admin address"
op() { timeout 60 "$server" admin --admin "$admin" --data-dir "$work/server" "$@"; }

e2e_play A "$url" "$scripts/moderated_first.script" 120 || fail "A's first run"
uid=$(string_of UserData.userId "$work/A.out")
name=$(string_of UserData.username "$work/A.out")
room=$(string_of RoomData.myRoomid "$work/A.out")
[ -n "$uid" ] && [ -n "$name" ] && [ -n "$room" ] || fail "A's first run printed no account or room"
cp "$work/A.out" "$work/A-first.out"

op find "$name" >"$work/find.txt" || fail "admin find"
grep -q "^$uid  $name  level 30" "$work/find.txt" || fail "admin find did not list A: $(cat "$work/find.txt")"
op rename "$uid" "Yeni Ad" >"$work/rename.txt" || fail "admin rename: $(cat "$work/rename.txt")"

sed "s|@SHOT@|$work/renamed-profile.png|" "$scripts/moderated_second.script" >"$work/moderated_second.script"
e2e_play A "$url" "$work/moderated_second.script" 120 || fail "A's run after the rename"
[ "$(string_of UserData.userId "$work/A.out")" = "$uid" ] || fail "A came back as another account"
cp "$work/A.out" "$work/A-second.out"

op suspend "$uid" --reason "e2e" >"$work/suspend.txt" || fail "admin suspend: $(cat "$work/suspend.txt")"
sed "s|@SHOT@|$work/suspended-menu.png|" "$scripts/moderated_third.script" >"$work/moderated_third.script"
e2e_play A "$url" "$work/moderated_third.script" 120 || fail "A's run after the suspension: its game is still signed in"
op log >"$work/audit.txt" || fail "admin log"
grep -q "  operator  rename  $uid  {\"from\":\"$name\",\"to\":\"Yeni Ad\"}" "$work/audit.txt" || fail "the audit log: $(cat "$work/audit.txt")"
grep -q "  operator  suspend  $uid" "$work/audit.txt" || fail "the audit log has no suspension"
grep -q '^call ' "$scripts"/moderated_*.script && fail "a script calls a step"
echo "A ($uid) renamed from $name to Yeni Ad, seen at its next start; suspended, its next start is signed out"
