#!/usr/bin/env bash
# A whole duel between two headless games through one harfiyen-server on a
# free port, on the real clock: B invites A from the lobby, both play the
# five questions, each sees the other's half, the verdicts mirror each
# other, both records hold the statistics, and the feed holds one line.
# Usage: online_duel.sh GAME SERVER SCRIPT_DIR WORK_DIR
set -u
game=$1 server=$2 scripts=$3 work=$4
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/duel.sh"
e2e_begin
e2e_start_server url server --data-dir "$work/server"
duel_play "$url" "$url"
duel_check
echo "$duel_summary"
