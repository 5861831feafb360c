#!/usr/bin/env bash
# The duel load with one command: a private PostgreSQL cluster in a temporary
# folder (as nobody when run as root; unix socket only), then duel_load with
# --store on it and --pg-data for the cluster's CPU and memory, then the
# cluster removed whatever happens.
#   bench/server/duel_load.sh [duel_load options...]
#   e.g. bench/server/duel_load.sh --duels 1000 --seconds 600 --nodes 2
# DUEL_LOAD (default build/bench/server/duel_load) names the program;
# PG_FSYNC=off runs the cluster without flushing its log (durable by default).
# --store sqlite runs the generator on SQLite alone (no cluster).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="${DUEL_LOAD:-$root/build/bench/server/duel_load}"
if [ ! -x "$program" ]; then
  echo "no $program: build it first (HARFIYEN_TARGET=duel_load scripts/build)"
  exit 1
fi
for a in "$@"; do
  if [ "$a" = sqlite ]; then
    args=()
    skip=0
    for b in "$@"; do
      if [ "$skip" = 1 ]; then skip=0; continue; fi
      if [ "$b" = --store ]; then skip=1; continue; fi
      args+=("$b")
    done
    exec "$program" "${args[@]}"
  fi
done

# The cluster (tests/server/postgres/run_with_cluster.sh) runs this script again
# inside it, with its address in HARFIYEN_TEST_POSTGRES.
if [ -z "${HARFIYEN_TEST_POSTGRES:-}" ]; then
  export HARFIYEN_CLUSTER_TIMEOUT=0 \
    HARFIYEN_CLUSTER_SETTINGS="-c fsync=${PG_FSYNC:-on} -c shared_buffers=512MB -c max_connections=200"
  exec "$root/tests/server/postgres/run_with_cluster.sh" bash "${BASH_SOURCE[0]}" "$@"
fi
bin="$HARFIYEN_TEST_POSTGRES_BIN" folder="$HARFIYEN_TEST_POSTGRES_DIR" url="$HARFIYEN_TEST_POSTGRES" port=5432
pg() { (cd "$folder" && timeout 60 "$@"); }
echo "PostgreSQL $("$bin/postgres" --version | awk '{print $3}') in $folder (fsync=${PG_FSYNC:-on})"
# What the store's connections wait on, sampled every second while it runs
# (the nodes' tree writers, followers and account pools).
waits="$folder/waits.txt"
(
  while sleep 1; do
    pg "$bin/psql" -h "$folder" -p "$port" -U harfiyen -d harfiyen -At -c \
      "SELECT coalesce(state, '-') || ' ' || coalesce(wait_event_type || ':' || wait_event, 'on CPU') FROM pg_stat_activity WHERE datname = 'harfiyen' AND pid <> pg_backend_pid()" \
      >>"$waits" 2>/dev/null || true
  done
) &
sampler=$!
"$program" --store "$url" --pg-data "$folder/data" "$@"
status=$?
kill "$sampler" 2>/dev/null
wait "$sampler" 2>/dev/null
if [ -s "$waits" ]; then
  echo "store connections by state and wait, in one-second samples over the run:"
  sort "$waits" | uniq -c | sort -rn | head -12
fi
pg "$bin/psql" -h "$folder" -p "$port" -U harfiyen -d harfiyen -At -c \
  "SELECT 'store: ' || (SELECT count(*) FROM harfiyen_records) || ' rows, ' || (SELECT count(*) FROM harfiyen_changes) || ' changes in the log, ' || pg_size_pretty(pg_database_size('harfiyen'))" 2>/dev/null || true
exit $status
