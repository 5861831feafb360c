#!/usr/bin/env bash
# A duel against a bot, then a duel against a player: A plays a bot from the
# lobby and then accepts B's invitation. The second duel is a player's duel on
# both sides: each game shows the other's half, the verdicts mirror each
# other, and the newest feed line holds the totals both games showed.
# Usage: after_bot.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin
e2e_start_server url server --data-dir "$work/server"
e2e_play_bg A "$url" "$scripts/after_bot_a.script" 400
a_pid=$e2e_last_pid
# B starts once A's bot duel is over (its duel count printed).
e2e_wait_for 300 "$a_pid" "A finished no bot duel" grep -q '"arg": "UserData.duelSayisi"' "$work/A.out"
name=$(string_of UserData.username "$work/A.out")
[ "$(value_of UserData.duelSayisi "$work/A.out")" = 1 ] || fail "A's bot duel was not counted"
sed "s/@A_NAME@/$name/g" "$scripts/after_bot_b.script" >"$work/after_bot_b.script"
e2e_play_bg B "$url" "$work/after_bot_b.script" 300
b_pid=$e2e_last_pid
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"
a_me=$(value_of yarisPuanMe "$work/A.out") a_op=$(value_of yarisPuanOp "$work/A.out")
b_me=$(value_of yarisPuanMe "$work/B.out") b_op=$(value_of yarisPuanOp "$work/B.out")
[ "$a_me" = "$b_op" ] && [ "$a_op" = "$b_me" ] || fail "the halves differ: A $a_me-$a_op, B $b_me-$b_op"
a_v=$(value_of oyunSonuDuel/noticeText "$work/A.out") b_v=$(value_of oyunSonuDuel/noticeText "$work/B.out")
win="Düelloyu Kazandın!!" loss="Düelloyu Kaybettin!!" draw="Düello Berabere!!"
feed=$(value_of 'Main/Events/Duels/0' "$work/B.out")
if [ "$a_me" -gt "$a_op" ]; then
  [ "$a_v" = "$win" ] && [ "$b_v" = "$loss" ] || fail "verdicts: A '$a_v', B '$b_v' for $a_me-$a_op"
  echo "$feed" | grep -q "^<color=lime>$name</color> $a_me-$a_op <color=red>" || fail "the feed: $feed"
elif [ "$a_me" -lt "$a_op" ]; then
  [ "$a_v" = "$loss" ] && [ "$b_v" = "$win" ] || fail "verdicts: A '$a_v', B '$b_v' for $a_me-$a_op"
  echo "$feed" | grep -q "</color> $b_me-$b_op <color=red>$name</color>$" || fail "the feed: $feed"
else
  [ "$a_v" = "$draw" ] && [ "$b_v" = "$draw" ] || fail "verdicts: A '$a_v', B '$b_v' for a draw"
fi
echo "after the bot: A $a_me-$a_op ($a_v), B $b_me-$b_op ($b_v); feed $feed"
