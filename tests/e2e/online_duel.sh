#!/usr/bin/env bash
# A whole duel between two headless games through one harfiyen-server on a
# free port, on the real clock: B invites A from the lobby, both play the
# five questions, each sees the other's half, the verdicts mirror each
# other, both records hold the statistics, and the feed holds one line.
# With METRICS_CHECK, the server's metrics page is read every half second
# while they play (and once after a dishonest client's visit): every page
# must be valid exposition text, and every kind of figure above zero.
# Usage: online_duel.sh GAME SERVER SCRIPT_DIR WORK_DIR [METRICS_CHECK]
set -u
game=$1 server=$2 scripts=$3 work=$4 metrics_check=${5:-}
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"
source "$here/duel.sh"
e2e_begin
if [ -z "$metrics_check" ]; then
  e2e_start_server url server --data-dir "$work/server"
else
  e2e_start_server url server --data-dir "$work/server" --admin 127.0.0.1:0 --max-connections-per-address 8
  admin_port=$(grep -o 'admin address http://127\.0\.0\.1:[0-9]*' "$work/server.log" | head -n 1 | sed 's/.*://')
  [ -n "$admin_port" ] || fail "the server did not say its admin address"
  (
    i=0
    while "$metrics_check" fetch "$admin_port" "$work/metrics.$i.prom" 2>>"$work/scrape.err"; do
      i=$((i + 1))
      sleep 0.5
    done
  ) &
  scraper=$!
  e2e_track "$scraper"
fi
duel_play "$url" "$url"
duel_check
echo "$duel_summary"
[ -z "$metrics_check" ] && exit 0

kill "$scraper" 2>/dev/null
wait "$scraper" 2>/dev/null
pages=$(ls "$work"/metrics.*.prom 2>/dev/null | wc -l)
[ "$pages" -ge 2 ] || fail "the metrics page was read $pages times while the games played"
"$metrics_check" provoke "${url##*:}" 12 || fail "the dishonest client"
# Until the server has taken (and refused) the dishonest client's connections.
for _ in $(seq 1 50); do
  "$metrics_check" fetch "$admin_port" "$work/metrics.after.prom" || fail "the metrics page after the duel"
  grep -q '^harfiyen_connections_refused_total{reason="per_address"} [1-9]' "$work/metrics.after.prom" && break
  sleep 0.1
done
"$metrics_check" check "$work"/metrics.*.prom -- \
  harfiyen_connections_open harfiyen_connections_accepted_total \
  'harfiyen_connections_refused_total{reason="per_address"}' \
  harfiyen_sessions_signed_in \
  'harfiyen_requests_total{op="db.get"}' 'harfiyen_requests_total{op="db.set"}' \
  'harfiyen_requests_total{op="db.update"}' 'harfiyen_requests_total{op="db.sub"}' \
  'harfiyen_requests_total{op="account.create"}' \
  'harfiyen_writes_total{op="db.set"}' 'harfiyen_writes_total{op="db.update"}' \
  'harfiyen_refusals_total{code="bad_request"}' 'harfiyen_refusals_total{code="auth_failed"}' \
  harfiyen_write_to_listener_seconds_count harfiyen_write_to_listener_seconds_sum \
  harfiyen_store_commit_seconds_count harfiyen_outgoing_bytes_total harfiyen_subscriptions \
  'harfiyen_sign_ins_total{method="new_account"}' 'harfiyen_sign_ins_failed_total{method="password"}' \
  process_resident_memory_bytes process_open_fds >"$work/metrics.check" 2>&1 ||
  { cat "$work/metrics.check"; fail "the metrics pages"; }
echo "metrics: $pages pages read during the duel, each valid; every figure above zero"
