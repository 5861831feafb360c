#!/usr/bin/env bash
# A human duel between two headless games through one harfiyen-server, each
# game reaching every step by taps and ending at its main menu by the back
# key alone; the verdicts mirror each other.
# Usage: journey_online_duel.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
e2e_begin
e2e_start_server url server --data-dir "$work/server"
e2e_play_bg A "$url" "$scripts/journey_online_a.script"
a_pid=$e2e_last_pid
name=""
for _ in $(seq 1 600); do
  name=$(value_of UserData.username "$work/A.out")
  [ -n "$name" ] && break
  kill -0 "$a_pid" 2>/dev/null || fail "A stopped before its room was open: $(cat "$work/A.err")"
  sleep 0.1
done
[ -n "$name" ] || fail "A printed no name"
sed "s/@A_NAME@/$name/g" "$scripts/journey_online_b.script" >"$work/journey_online_b.script"
e2e_play_bg B "$url" "$work/journey_online_b.script"
b_pid=$e2e_last_pid
wait "$a_pid"; a_status=$?
wait "$b_pid"; b_status=$?
[ "$a_status" -eq 0 ] || fail "A's run (status $a_status): $(cat "$work/A.err")"
[ "$b_status" -eq 0 ] || fail "B's run (status $b_status): $(cat "$work/B.err")"
a_v=$(value_of oyunSonuDuel/noticeText "$work/A.out") b_v=$(value_of oyunSonuDuel/noticeText "$work/B.out")
case "$a_v/$b_v" in
  "Düelloyu Kazandın!!/Düelloyu Kaybettin!!" | "Düelloyu Kaybettin!!/Düelloyu Kazandın!!" | \
    "Düello Berabere!!/Düello Berabere!!") ;;
  *) fail "verdicts: A '$a_v', B '$b_v'" ;;
esac
echo "A: $a_v; B: $b_v; both back at the main menu"
