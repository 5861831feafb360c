#!/usr/bin/env bash
# The duel of online_duel.sh with each game on a node of its own: two
# harfiyen-server nodes share one PostgreSQL store; A opens its room on node
# 1, B finds it in node 2's lobby and invites. Every check of online_duel.sh
# holds, and the store itself holds both records and the feed as the games
# saw them, the feed written once. Each node reads the store's change log
# only every ten minutes, longer than the test may run: what a game on one
# node hears of the other's writes comes through the store's notifications,
# within the few seconds each step of the scripts waits at most.
# Run under tests/server/postgres/run_with_cluster.sh (HARFIYEN_TEST_POSTGRES names
# the database, HARFIYEN_TEST_POSTGRES_BIN its programs).
# Usage: two_nodes_duel.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/duel.sh"
source "$here/store.sh"
e2e_begin
poll=600
e2e_start_server node1 node1 --data-dir "$work/node1" --store "$store" --store-poll-interval $poll
e2e_start_server node2 node2 --data-dir "$work/node2" --store "$store" --store-poll-interval $poll
store_nodes_check node1 node2
duel_play "$node1" "$node2"
duel_check

# What the games read is what the store holds.
[ -n "$a_uid" ] && [ -n "$b_uid" ] && [ "$a_uid" != "$b_uid" ] || fail "the games' accounts: A '$a_uid', B '$b_uid'"
store_expect "Main/Scores/$a_uid" DuelPuan "$a_after"
store_expect "Main/Scores/$b_uid" DuelPuan "$b_after"
store_expect "Main/Scores/$a_uid" DuelSayısı "$(last_of UserData.duelSayisi "$work/A.out")"
store_expect "Main/Scores/$b_uid" DuelSayısı "$(last_of UserData.duelSayisi "$work/B.out")"
store_expect_json Main/Events/Duels "$duel_feed"
# The feed is written once, by the winner's game, or not at all after a draw.
feed_writes=$(store_writes_to Main/Events/Duels)
if echo "$duel_feed" | grep -q '"0":"[^"]'; then
  [ "$feed_writes" = 1 ] || fail "the feed was written $feed_writes times"
else
  [ "$feed_writes" = 0 ] || fail "the feed was written $feed_writes times after a draw"
fi
echo "$duel_summary; A on $node1, B on $node2; the store agrees"
