# The two-game duel of online_duel_a.script and online_duel_b.script and
# what it must show, for any server layout. Sourced after lib.sh, with
# `scripts` naming the folder of the game scripts.
#   duel_play URL_A URL_B   A opens its room on URL_A; B, on URL_B, finds it
#                           in the lobby, invites, and both play two duels
#   duel_check              the first duel mirrored on both sides, one feed
#                           line; the second, left by B, won by default by A
# duel_check sets a_uid, b_uid, a_after and b_after (the duel points after
# both duels), duel_feed (the feed's JSON), duel_summary; duel_play sets
# `name` (A's name).

duel_play() {
  local url_a=$1 url_b=$2 a_pid b_pid a_status b_status
  e2e_play_bg A "$url_a" "$scripts/online_duel_a.script"
  a_pid=$e2e_last_pid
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
  e2e_play_bg B "$url_b" "$work/online_duel_b.script"
  b_pid=$e2e_last_pid
  wait "$a_pid"; a_status=$?
  wait "$b_pid"; b_status=$?
  [ "$a_status" -eq 0 ] || fail "A's run (status $a_status)"
  [ "$b_status" -eq 0 ] || fail "B's run (status $b_status)"
}

duel_check() {
  [ "$(value_of RoomData.playerId "$work/A.out")" = PlayerA ] || fail "A did not play slot PlayerA"
  [ "$(value_of RoomData.playerId "$work/B.out")" = PlayerB ] || fail "B did not play slot PlayerB"
  a_uid=$(value_of UserData.userId "$work/A.out") b_uid=$(value_of UserData.userId "$work/B.out")
  local a_me a_op b_me b_op a_v b_v a_pts b_pts feed_a feed_b last_feed win loss draw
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
  # The feed as a whole, as the game that looked last saw it.
  duel_feed=$(json_of 'Main/Events/Duels' "$work/B.out")
  [ ${#feed_a} -gt ${#feed_b} ] && duel_feed=$(json_of 'Main/Events/Duels' "$work/A.out")
  duel_summary="A $a_me-$a_op ($a_v), B $b_me-$b_op ($b_v); feed $last_feed; after B left: A $a_after, B $b_after"
}
