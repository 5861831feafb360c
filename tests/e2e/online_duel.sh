#!/usr/bin/env bash
# A whole duel between two headless games through one harfiyen-server on a
# free port, on the real clock: B invites A from the lobby, both play the
# five questions, each sees the other's half, the verdicts mirror each
# other, both records hold the statistics, and the feed holds one line.
# Usage: online_duel.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
"$server" --listen 127.0.0.1:0 --data-dir "$work/server" >"$work/server.log" 2>&1 &
server_pid=$!
pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
}
trap stop_all EXIT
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

play() {  # NAME SCRIPT
  timeout 300 "$game" --headless --server "$url" --data-dir "$work/$1" --script "$2" >"$work/$1.out" 2>"$work/$1.err"
}
value_of() { grep -o "\"arg\": \"$1\", \"value\": [^}]*" "$2" | head -n 1 | sed 's/.*"value": //; s/^"//; s/"$//'; }
last_of() { grep -o "\"arg\": \"$1\", \"value\": [^}]*" "$2" | tail -n 1 | sed 's/.*"value": //; s/^"//; s/"$//'; }

play A "$scripts/online_duel_a.script" & a_pid=$!
pids+=("$a_pid")
# A's name, once its room is open, goes into B's script.
name=""
for _ in $(seq 1 600); do
  name=$(value_of UserData.username "$work/A.out")
  [ -n "$name" ] && break
  kill -0 "$a_pid" 2>/dev/null || fail "A stopped before its room was open"
  sleep 0.1
done
[ -n "$name" ] || fail "A printed no name"
sed "s/@A_NAME@/$name/g" "$scripts/online_duel_b.script" >"$work/online_duel_b.script"
play B "$work/online_duel_b.script" & b_pid=$!
pids+=("$b_pid")
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"

[ "$(value_of RoomData.playerId "$work/A.out")" = PlayerA ] || fail "A did not play slot PlayerA"
[ "$(value_of RoomData.playerId "$work/B.out")" = PlayerB ] || fail "B did not play slot PlayerB"
a_me=$(value_of yarisPuanMe "$work/A.out") a_op=$(value_of yarisPuanOp "$work/A.out")
b_me=$(value_of yarisPuanMe "$work/B.out") b_op=$(value_of yarisPuanOp "$work/B.out")
[ "$a_me" = "$b_op" ] && [ "$a_op" = "$b_me" ] || fail "the halves differ: A $a_me-$a_op, B $b_me-$b_op"
a_v=$(value_of oyunSonuDuel/noticeText "$work/A.out") b_v=$(value_of oyunSonuDuel/noticeText "$work/B.out")
a_pts=$(value_of 'Main/Scores/{UserData.userId}/DuelPuan' "$work/A.out")
b_pts=$(value_of 'Main/Scores/{UserData.userId}/DuelPuan' "$work/B.out")
feed_a=$(value_of 'Main/Events/Duels' "$work/A.out") feed_b=$(value_of 'Main/Events/Duels' "$work/B.out")
# The game that looked last saw every line.
last_feed=$feed_b
[ ${#feed_a} -gt ${#feed_b} ] && last_feed=$feed_a
[ "$(value_of UserData.duelSayisi "$work/A.out")" = 1 ] || fail "A's duel count"
[ "$(value_of UserData.duelSayisi "$work/B.out")" = 1 ] || fail "B's duel count"
win="Düelloyu Kazandın!!" loss="Düelloyu Kaybettin!!" draw="Düello Berabere!!"
if [ "$a_me" -gt "$a_op" ]; then
  [ "$a_v" = "$win" ] && [ "$b_v" = "$loss" ] || fail "verdicts: A '$a_v', B '$b_v' for $a_me-$a_op"
  [ "$a_pts" = 1 ] && [ "$b_pts" = -1 ] || fail "points: A $a_pts, B $b_pts"
  echo "$last_feed" | grep -q "<color=lime>$name</color> $a_me-$a_op <color=red>" || fail "the feed: $last_feed"
elif [ "$a_me" -lt "$a_op" ]; then
  [ "$a_v" = "$loss" ] && [ "$b_v" = "$win" ] || fail "verdicts: A '$a_v', B '$b_v' for $a_me-$a_op"
  [ "$a_pts" = -1 ] && [ "$b_pts" = 1 ] || fail "points: A $a_pts, B $b_pts"
  echo "$last_feed" | grep -q "</color> $b_me-$b_op <color=red>$name</color>" || fail "the feed: $last_feed"
else
  [ "$a_v" = "$draw" ] && [ "$b_v" = "$draw" ] || fail "verdicts: A '$a_v', B '$b_v' for a draw"
  [ "$a_pts" = 0 ] && [ "$b_pts" = 0 ] || fail "points: A $a_pts, B $b_pts"
fi
# One line at most: the winner's, in slot 0, nothing in slot 1.
echo "$last_feed" | grep -q '"1":"[^"]' && fail "more than one feed line: $last_feed"

# The second duel, left by B: a win by default for A, counted once; B keeps
# the loss its start booked.
[ "$(last_of UserData.duelSayisi "$work/A.out")" = 2 ] || fail "A's duel count after the leave"
[ "$(last_of UserData.duelSayisi "$work/B.out")" = 2 ] || fail "B's duel count after the leave"
a_after=$(last_of 'Main/Scores/{UserData.userId}/DuelPuan' "$work/A.out")
b_after=$(last_of 'Main/Scores/{UserData.userId}/DuelPuan' "$work/B.out")
[ "$a_after" = $((a_pts + 1)) ] || fail "A's points after the win by default: $a_pts then $a_after"
[ "$b_after" = $((b_pts - 1)) ] || fail "B's points after leaving: $b_pts then $b_after"
[ "$(last_of 'Main/Rooms/{RoomData.myRoomid}/State' "$work/A.out")" = 0 ] || fail "A's room is not open again"
echo "A $a_me-$a_op ($a_v), B $b_me-$b_op ($b_v); feed $last_feed; after B left: A $a_after, B $b_after"
