#!/usr/bin/env bash
# Two rematch requests that cross: after a first duel between two headless
# games through one harfiyen-server, both players press "Yeniden Oyna" one
# frame apart, so that each game's invitation is on its way while the other
# presses: first A then B, after that rematch B then A. Each time exactly one
# duel starts, both games are in it (one room, the two slots), neither asks
# its player anything or shows a declined view, the request that gave way
# leaves no invitation behind, and both reach mirrored verdicts.
# The games read their scripts from pipes, so that the driver presses both
# controls at the moment it chooses (a game waiting for its next line runs
# no frame: it presses before it hears anything that arrived meanwhile).
# Usage: rematch_crossing.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin
e2e_start_server url server --data-dir "$work/server"

# start_game NAME FD: the game reads its commands from the pipe NAME.in,
# which the driver holds open as FD.
start_game() {
  mkfifo "$work/$1.in"
  timeout 400 "$game" --headless --server "$url" --data-dir "$work/$1" --verbose --script - <"$work/$1.in" \
    >"$work/$1.out" 2>"$work/$1.err" &
  e2e_track $!
  eval "${1}_pid=$!"
  eval "exec $2>\"$work/$1.in\""
}
start_game A 3
start_game B 4

# count_of ARG FILE: how many values the game printed for ARG.
count_of() { grep -c "\"arg\": \"$1\", \"value\": " "$2"; }
# nth_of ARG FILE N: the N-th value printed for ARG, strings without quotes.
nth_of() { grep -o "\"arg\": \"$1\", \"value\": [^}]*" "$2" | sed -n "${3}p" | sed 's/.*"value": //; s/^"//; s/"$//'; }
# ready N: both games have printed their N-th "ready" line.
ready() { [ "$(count_of RoomData.myRoomid "$work/A.out")" -ge "$1" ] && [ "$(count_of RoomData.myRoomid "$work/B.out")" -ge "$1" ]; }
alive() { kill -0 "$1" 2>/dev/null; }

cat "$scripts/crossing_a.script" "$scripts/crossing_ready.script" >&3
a_name=""
for _ in $(seq 1 600); do
  a_name=$(value_of UserData.username "$work/A.out")
  [ -n "$a_name" ] && break
  grep -q '"error"' "$work/A.err" 2>/dev/null && fail "A's first part"
  sleep 0.1
done
[ -n "$a_name" ] || fail "A printed no name"
sed "s/@A_NAME@/$a_name/g" "$scripts/crossing_b.script" | cat - "$scripts/crossing_ready.script" >&4

wait_ready() {
  local i
  for ((i = 0; i < 3000; i++)); do
    ready "$1" && return 0
    grep -q '"error"' "$work/A.err" "$work/B.err" 2>/dev/null && fail "a game's script before rematch $1"
    sleep 0.1
  done
  fail "the games were not both ready for rematch $1"
}

# press FIRST_FD SECOND_FD: the first game presses, the second one frame
# (1/60 s) later; then both play the rematch out.
press() {
  printf 'click Rovans\n' >&"$1"
  sleep 0.017
  printf 'click Rovans\n' >&"$2"
  cat "$scripts/crossing_round.script" "$scripts/crossing_ready.script" >&"$1"
  cat "$scripts/crossing_round.script" "$scripts/crossing_ready.script" >&"$2"
}

wait_ready 1
press 3 4
wait_ready 2
press 4 3
wait_ready 3
printf 'quit\n' >&3
printf 'quit\n' >&4
exec 3>&- 4>&-
wait "$A_pid"; a_status=$?
wait "$B_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"
grep -q '"error"' "$work/A.err" "$work/B.err" && fail "a game's script"

a_room=$(nth_of RoomData.myRoomid "$work/A.out" 1) b_room=$(nth_of RoomData.myRoomid "$work/B.out" 1)
# Both games' own rooms stay the same across the rematches.
for k in 2 3; do
  [ "$(nth_of RoomData.myRoomid "$work/A.out" $k)" = "$a_room" ] || fail "A's room changed"
  [ "$(nth_of RoomData.myRoomid "$work/B.out" $k)" = "$b_room" ] || fail "B's room changed"
done
# The request from the lower room id stands; the duel is played in the
# other player's room, which took it as its answer.
b_name=$(value_of UserData.username "$work/B.out")
if [[ "$a_room" < "$b_room" ]]; then
  keeper=A keeper_name=$a_name duel_room=$b_room
else
  keeper=B keeper_name=$b_name duel_room=$a_room
fi
summary="rooms A $a_room, B $b_room (the request from $keeper's stands)"
for k in 1 2; do
  order="A then B"
  [ "$k" = 2 ] && order="B then A"
  a_in=$(nth_of RoomData.roomId "$work/A.out" "$k") b_in=$(nth_of RoomData.roomId "$work/B.out" "$k")
  [ "$a_in" = "$duel_room" ] && [ "$b_in" = "$duel_room" ] ||
    fail "rematch $k ($order): A in $a_in, B in $b_in, not both in $duel_room"
  a_slot=$(nth_of RoomData.playerId "$work/A.out" "$k") b_slot=$(nth_of RoomData.playerId "$work/B.out" "$k")
  [ "$a_slot/$b_slot" = PlayerA/PlayerB ] || [ "$a_slot/$b_slot" = PlayerB/PlayerA ] ||
    fail "rematch $k ($order): slots A $a_slot, B $b_slot"
  # One duel each: the first duel and the k rematches.
  [ "$(nth_of UserData.duelSayisi "$work/A.out" $((2 * k)))" = $((k + 1)) ] || fail "rematch $k ($order): A's duel count"
  [ "$(nth_of UserData.duelSayisi "$work/B.out" $((2 * k)))" = $((k + 1)) ] || fail "rematch $k ($order): B's duel count"
  # and no second one started behind it.
  [ "$(nth_of UserData.duelSayisi "$work/A.out" $((2 * k + 1)))" = $((k + 1)) ] || fail "rematch $k ($order): A's duels after it"
  [ "$(nth_of UserData.duelSayisi "$work/B.out" $((2 * k + 1)))" = $((k + 1)) ] || fail "rematch $k ($order): B's duels after it"
  # No invitation left in the standing request's room: its owner's name, busy.
  room_json=$(grep -F "\"arg\": \"Main/Rooms/{RoomData.myRoomid}\"" "$work/$keeper.out" | sed -n "${k}p")
  echo "$room_json" | grep -q "\"PlayerA\":\"$keeper_name\"" || fail "rematch $k ($order): $keeper's room holds an invitation: $room_json"
  echo "$room_json" | grep -q '"State":5' || fail "rematch $k ($order): $keeper's room is not busy: $room_json"
  # Mirrored verdicts (the (k+1)-th verdict of each game).
  n=$((k + 1))
  a_me=$(nth_of yarisPuanMe "$work/A.out" $n) a_op=$(nth_of yarisPuanOp "$work/A.out" $n)
  b_me=$(nth_of yarisPuanMe "$work/B.out" $n) b_op=$(nth_of yarisPuanOp "$work/B.out" $n)
  [ "$a_me" = "$b_op" ] && [ "$a_op" = "$b_me" ] || fail "rematch $k ($order): halves A $a_me-$a_op, B $b_me-$b_op"
  a_v=$(nth_of oyunSonuDuel/noticeText "$work/A.out" $n) b_v=$(nth_of oyunSonuDuel/noticeText "$work/B.out" $n)
  case "$a_v/$b_v" in
    "Düelloyu Kazandın!!/Düelloyu Kaybettin!!" | "Düelloyu Kaybettin!!/Düelloyu Kazandın!!" | \
      "Düello Berabere!!/Düello Berabere!!") ;;
    *) fail "rematch $k ($order): verdicts A '$a_v', B '$b_v'" ;;
  esac
  summary="$summary; rematch $k ($order) in $duel_room: A $a_me-$a_op, B $b_me-$b_op"
done
grep -q '^call ' "$scripts"/crossing_*.script && fail "a script calls a step"
echo "$summary"
