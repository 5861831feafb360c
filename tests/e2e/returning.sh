#!/usr/bin/env bash
# A returning level-30 player after the server moved: A's first run makes its
# guest, reaches level 30 in its record and switches invitations on; the
# server stops and starts again on another port with the same data. A comes
# back on the new address (no session there): it signs in with its saved
# credentials as the same account, its strip opens its room, B (a new player)
# finds it in the lobby within seconds, invites it, and both play the duel to
# mirrored verdicts; B asks for a rematch on its result screen, A accepts on
# its own, and the rematch begins on both.
# Usage: returning.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin
e2e_start_server first server-first --data-dir "$work/server"
e2e_play A "$first" "$scripts/returning_a_first.script" 120 || fail "A's first run"
uid=$(string_of UserData.userId "$work/A.out")
name=$(string_of UserData.username "$work/A.out")
[ -n "$uid" ] && [ -n "$name" ] || fail "A's first run printed no account"
kill -TERM "$first_pid"
for _ in $(seq 1 100); do kill -0 "$first_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first_pid" 2>/dev/null && fail "the first server did not stop"
cp "$work/A.out" "$work/A-first.out"
# The same data on another port.
e2e_start_server second server-second --data-dir "$work/server"
[ "$second" != "$first" ] || fail "the server came back on the same address ($second)"
e2e_play_bg A "$second" "$scripts/returning_a_second.script" 300; a_pid=$e2e_last_pid
sed "s/@A_NAME@/$name/g" "$scripts/returning_b.script" >"$work/returning_b.script"
e2e_play_bg B "$second" "$work/returning_b.script" 300; b_pid=$e2e_last_pid
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's second run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"
[ "$(string_of UserData.userId "$work/A.out")" = "$uid" ] || fail "A came back as another account"
[ "$(value_of UserData.duelSayisi "$work/A.out")" = 1 ] || fail "A's duel was not counted"
# The rematch asked on B's result screen and accepted on A's began on both.
[ "$(last_of UserData.duelSayisi "$work/A.out")" = 2 ] || fail "A's rematch did not start"
[ "$(last_of UserData.duelSayisi "$work/B.out")" = 2 ] || fail "B's rematch did not start"
a_me=$(value_of yarisPuanMe "$work/A.out") a_op=$(value_of yarisPuanOp "$work/A.out")
b_me=$(value_of yarisPuanMe "$work/B.out") b_op=$(value_of yarisPuanOp "$work/B.out")
[ "$a_me" = "$b_op" ] && [ "$a_op" = "$b_me" ] || fail "the halves differ: A $a_me-$a_op, B $b_me-$b_op"
a_v=$(value_of oyunSonuDuel/noticeText "$work/A.out") b_v=$(value_of oyunSonuDuel/noticeText "$work/B.out")
win="Düelloyu Kazandın!!" loss="Düelloyu Kaybettin!!" draw="Düello Berabere!!"
if [ "$a_me" -gt "$a_op" ]; then
  [ "$a_v" = "$win" ] && [ "$b_v" = "$loss" ] || fail "verdicts: A '$a_v', B '$b_v' for $a_me-$a_op"
elif [ "$a_me" -lt "$a_op" ]; then
  [ "$a_v" = "$loss" ] && [ "$b_v" = "$win" ] || fail "verdicts: A '$a_v', B '$b_v' for $a_me-$a_op"
else
  [ "$a_v" = "$draw" ] && [ "$b_v" = "$draw" ] || fail "verdicts: A '$a_v', B '$b_v' for a draw"
fi
grep -q '^call ' "$scripts/returning_a_first.script" "$scripts/returning_a_second.script" && fail "a script calls a step"
echo "A ($uid) back on $second after $first: A $a_me-$a_op ($a_v), B $b_me-$b_op ($b_v)"
