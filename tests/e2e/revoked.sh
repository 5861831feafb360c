#!/usr/bin/env bash
# A returning player whose sessions the operator ended
# (`harfiyen-server admin sign-out`), its password unchanged. A's first run
# makes its guest, whose record reaches level 30 with duel figures; the
# operator signs the account out; A's next start signs in with its saved
# credentials as the same account (same user id, level and figures, no new
# guest, the same e-mail in its save file). While that run goes on, the
# operator signs it out again: the running game is told, signs in again and
# keeps the account and its room, where B's invitation reaches it and the
# duel begins.
# Usage: revoked.sh GAME SERVER SCRIPT_DIR WORK_DIR SAVE_CHECK
set -u
game=$1 server=$2 scripts=$3 work=$4 save_check=$5
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin
e2e_start_server url server --data-dir "$work/server" --admin 127.0.0.1:0
admin=$(grep -o 'admin address http://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -n 1 | sed 's/.*://')
[ -n "$admin" ] || fail "the server did not say its admin address"
op() { timeout 60 "$server" admin --admin "$admin" --data-dir "$work/server" "$@"; }
saved() { "$save_check" "$work/A" | sed -n "s/^$1 //p"; }

e2e_play A "$url" "$scripts/revoked_first.script" 120 || fail "A's first run"
uid=$(string_of UserData.userId "$work/A.out")
name=$(string_of UserData.username "$work/A.out")
[ -n "$uid" ] && [ -n "$name" ] || fail "A's first run printed no account"
cp "$work/A.out" "$work/A-first.out"
email=$(saved email)
[ -n "$email" ] || fail "A's save file holds no e-mail: $("$save_check" "$work/A" 2>&1)"
[ "$(saved userid)" = "$uid" ] || fail "A's save file holds another user id"
[ "$(saved password)" = kept ] || fail "A's save file holds no password"
op player "$uid" >"$work/player.txt" || fail "admin player: $(cat "$work/player.txt")"
# The account service keeps e-mails in lower case.
lower=$(printf '%s' "$email" | tr '[:upper:]' '[:lower:]')
grep -q "^sign-in:   $lower@" "$work/player.txt" || fail "the account's e-mail is not the saved one: $(cat "$work/player.txt")"

# Every session of the account ends while no game runs.
op sign-out "$uid" >"$work/sign-out-1.txt" || fail "admin sign-out: $(cat "$work/sign-out-1.txt")"
grep -q "^Signed out $uid: 1 session ended;" "$work/sign-out-1.txt" || fail "admin sign-out: $(cat "$work/sign-out-1.txt")"

sed "s|@SHOT@|$work/signed-in-again.png|" "$scripts/revoked_second.script" >"$work/revoked_second.script"
e2e_game_args=(--verbose)
e2e_play_bg A "$url" "$work/revoked_second.script" 300; a_pid=$e2e_last_pid
# The running game: signed in again, its figures checked; the session it
# holds now ends under it while its script waits for the game to sign in
# again (no step of the script follows before that).
e2e_wait_for 120 "$a_pid" "A's second run did not sign in" grep -q '"arg": "UserData.level"' "$work/A.out"
op sign-out "$uid" >"$work/sign-out-2.txt" || fail "admin sign-out while A runs: $(cat "$work/sign-out-2.txt")"
grep -q "^Signed out $uid: 1 session ended;" "$work/sign-out-2.txt" || fail "admin sign-out while A runs: $(cat "$work/sign-out-2.txt")"
# B starts once A is signed in again (its account printed a second time).
printed_twice() { [ "$(grep -c '"arg": "UserData.userId"' "$work/A.out")" -ge 2 ]; }
e2e_wait_for 150 "$a_pid" "A's game did not sign in again after the sign-out" printed_twice
sed "s/@A_NAME@/$name/g" "$scripts/revoked_b.script" >"$work/revoked_b.script"
e2e_game_args=()
e2e_play_bg B "$url" "$work/revoked_b.script" 240; b_pid=$e2e_last_pid
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's second run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"
a_room=$(string_of RoomData.roomId "$work/A.out")
[ -n "$a_room" ] && [ "$a_room" = "$(string_of RoomData.roomId "$work/B.out")" ] || fail "A and B are not in one duel"
# The game was told, and signed in with what it saved; the session it made
# then is the one the account holds now.
told=$(grep -n 'accounts: signed out: the server ended the session' "$work/A.err" | head -n 1 | cut -d: -f1)
again=$(grep -n 'signing in with the saved credentials' "$work/A.err" | tail -n 1 | cut -d: -f1)
[ -n "$told" ] || fail "A's game was not told its session ended"
[ -n "$again" ] && [ "$again" -gt "$told" ] || fail "A's game did not sign in again with its saved credentials"
# The review deck read before the saved sign-in was refused; it was read
# again once the game had signed in.
refused=$(grep -n 'review deck: read .*signing in' "$work/A.err" | head -n 1 | cut -d: -f1)
if [ -n "$refused" ]; then
  reread=$(grep -n 'review deck: read again after the sign-in' "$work/A.err" | head -n 1 | cut -d: -f1)
  [ -n "$reread" ] && [ "$reread" -gt "$refused" ] || fail "A's review deck was refused and not read again"
fi
op sign-out "$uid" >"$work/sign-out-3.txt" || fail "admin sign-out after A's run: $(cat "$work/sign-out-3.txt")"
grep -q "^Signed out $uid: 1 session ended;" "$work/sign-out-3.txt" || fail "A's game held no session after it signed in again: $(cat "$work/sign-out-3.txt")"

for u in $(grep -o '"arg": "UserData.userId", "value": "[^"]*"' "$work/A.out" | sed 's/.*"value": "//; s/"$//'); do
  [ "$u" = "$uid" ] || fail "A came back as another account ($u, not $uid)"
done
[ "$(grep -c '"arg": "UserData.userId"' "$work/A.out")" = 2 ] || fail "A's second run did not print its account twice"
[ "$(last_of UserData.username "$work/A.out")" = "$name" ] || fail "A's name changed"
[ "$(saved email)" = "$email" ] || fail "A's save file now holds another e-mail: $(saved email), not $email"
[ "$(saved userid)" = "$uid" ] || fail "A's save file now holds another user id"
# No guest was made for A: the records of guests' names are A's and B's.
b_uid=$(string_of UserData.userId "$work/B.out")
prefix=$(printf '%s' "$name" | sed 's/[0-9]*$//')
op find "$prefix" >"$work/find.txt" || fail "admin find: $(cat "$work/find.txt")"
[ "$(grep -c . "$work/find.txt")" = 2 ] && grep -q "^$uid  $name  level 30$" "$work/find.txt" &&
  grep -q "^$b_uid  " "$work/find.txt" || fail "other players were made: $(cat "$work/find.txt")"
op log >"$work/audit.txt" || fail "admin log"
[ "$(grep -c "  operator  sign-out  $uid  {\"sessions\":1}" "$work/audit.txt")" = 3 ] || fail "the audit log: $(cat "$work/audit.txt")"
grep -q '^call ' "$scripts"/revoked_*.script && fail "a script calls a step"
echo "A ($uid, $email) signed out by the operator before its start and while it ran: the same account each time"
