#!/usr/bin/env bash
# A server node killed with SIGKILL in the middle of a duel: two nodes on one
# PostgreSQL store behind a TCP load balancer (HAProxy), both games connect
# through it. After A's first answer the node A is connected to is killed;
# A reconnects through the balancer to the other node and stays signed in,
# its listeners are subscribed again under its session, the duel ends with
# both results, and every write is acknowledged and in the store.
# Run under tests/server/postgres/run_with_cluster.sh.
# Usage: node_killed.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/store.sh"
source "$here/balancer.sh"
balancer_require
e2e_begin
e2e_start_server node1 node1 --data-dir "$work/node1" --store "$store"
e2e_start_server node2 node2 --data-dir "$work/node2" --store "$store"
store_nodes_check node1 node2
balancer_start front node1 node2
# The games' own log (in A.err and B.err) shows how they reconnect.
e2e_game_args=(--verbose)

e2e_play_bg A "$front" "$scripts/node_killed_a.script" 300
a_pid=$e2e_last_pid
has_value() { [ -n "$(value_of "$1" "$2")" ]; }
e2e_wait_for 60 "$a_pid" "A's room did not open" has_value UserData.username "$work/A.out"
name=$(value_of UserData.username "$work/A.out")
sed "s/@A_NAME@/$name/g" "$scripts/node_killed_b.script" >"$work/node_killed_b.script"
e2e_play_bg B "$front" "$work/node_killed_b.script" 300
b_pid=$e2e_last_pid

# Mid-duel: A has answered its first question.
e2e_wait_for 120 "$a_pid" "A did not start the duel" has_value RoomData.playerId "$work/A.out"
a_node=$(balancer_node_of "$a_pid") b_node=$(balancer_node_of "$b_pid")
case $a_node in
  node1) kill -KILL "$node1_pid"; other=node2 ;;
  node2) kill -KILL "$node2_pid"; other=node1 ;;
  *) fail "A is connected to no node mid-duel" ;;
esac
echo "A on $a_node, B on ${b_node:-?}: $a_node killed"

# A is back, through the other node, before it quits.
e2e_wait_for 200 "$a_pid" "A did not finish the duel" has_value AuthManager.signedIn "$work/A.out"
a_after=$(balancer_node_of "$a_pid")
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_after" = "$other" ] || fail "A is not connected to $other after the kill (${a_after:-no node})"
[ "$(value_of AuthManager.signedIn "$work/A.out")" = true ] || fail "A was signed out by the reconnect"
[ "$(value_of AuthManager.signedIn "$work/B.out")" = true ] || fail "B was signed out"
[ "$a_status" -eq 0 ] || fail "A's run (status $a_status)"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"

# The duel's end on each side: both results, the halves and verdicts
# mirroring each other.
a_uid=$(value_of UserData.userId "$work/A.out") b_uid=$(value_of UserData.userId "$work/B.out")
a_me=$(value_of yarisPuanMe "$work/A.out") a_op=$(value_of yarisPuanOp "$work/A.out")
b_me=$(value_of yarisPuanMe "$work/B.out") b_op=$(value_of yarisPuanOp "$work/B.out")
a_v=$(value_of oyunSonuDuel/noticeText "$work/A.out") b_v=$(value_of oyunSonuDuel/noticeText "$work/B.out")
a_rec=$(json_of 'Main/Scores/{UserData.userId}' "$work/A.out")
b_rec=$(json_of 'Main/Scores/{UserData.userId}' "$work/B.out")
points() { echo "$1" | grep -o '"DuelPuan":-\?[0-9]*' | sed 's/.*://'; }
a_pts=$(points "$a_rec") b_pts=$(points "$b_rec")
[ -n "$a_pts" ] && [ -n "$b_pts" ] || fail "a game printed no record"
[ "$(value_of UserData.duelSayisi "$work/A.out")" = 1 ] || fail "A's duel count"
[ "$(value_of UserData.duelSayisi "$work/B.out")" = 1 ] || fail "B's duel count"
win="Düelloyu Kazandın!!" loss="Düelloyu Kaybettin!!" draw="Düello Berabere!!"
# The 100-second limit leaves the opponent's total unshown ("-"): that would
# mean a reconnected game no longer heard the other side.
for side in A B; do
  op=$a_op
  [ $side = B ] && op=$b_op
  [ "$op" != - ] || fail "$side never heard the other side's results: the 100-second limit ended the duel"
done
outcome="both results"
[ "$a_me" = "$b_op" ] && [ "$a_op" = "$b_me" ] || fail "the halves differ: A $a_me-$a_op, B $b_me-$b_op"
if [ "$a_me" -gt "$a_op" ]; then
  [ "$a_v" = "$win" ] && [ "$b_v" = "$loss" ] && [ "$a_pts" = 1 ] && [ "$b_pts" = -1 ] ||
    fail "A won $a_me-$a_op: verdicts '$a_v' and '$b_v', points $a_pts and $b_pts"
elif [ "$a_me" -lt "$a_op" ]; then
  [ "$a_v" = "$loss" ] && [ "$b_v" = "$win" ] && [ "$a_pts" = -1 ] && [ "$b_pts" = 1 ] ||
    fail "B won $b_me-$b_op: verdicts '$a_v' and '$b_v', points $a_pts and $b_pts"
else
  [ "$a_v" = "$draw" ] && [ "$b_v" = "$draw" ] && [ "$a_pts" = 0 ] && [ "$b_pts" = 0 ] ||
    fail "a draw: verdicts '$a_v' and '$b_v', points $a_pts and $b_pts"
fi
# Each winner publishes one feed line.
winners=0
[ "$a_v" = "$win" ] && winners=$((winners + 1))
[ "$b_v" = "$win" ] && winners=$((winners + 1))

# Nothing lost: each game had every write acknowledged before it quit, and
# the store holds each record as the game last read it.
for side in A B; do
  grep -q 'writes not acknowledged' "$work/$side.err" && fail "$side quit with writes the server had not acknowledged"
done
[ -n "$a_uid" ] && [ -n "$b_uid" ] || fail "a game printed no account"
store_expect_json "Main/Scores/$a_uid" "$a_rec"
store_expect_json "Main/Scores/$b_uid" "$b_rec"
feed_writes=$(store_writes_to Main/Events/Duels)
[ "$feed_writes" = "$winners" ] || fail "the feed was written $feed_writes times for $winners winners"
echo "ended by $outcome: A $a_me-$a_op ($a_v), B $b_me-$b_op ($b_v); A back on $a_after; the store agrees"
