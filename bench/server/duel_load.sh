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

bin=""
for dir in /usr/lib/postgresql/*/bin; do
  [ -x "$dir/initdb" ] && bin="$dir"
done
if [ -z "$bin" ]; then
  echo "PostgreSQL is not installed (scripts/bootstrap installs postgresql-15)"
  exit 77
fi
folder="$(mktemp -d /tmp/harfiyen-load-pg.XXXXXX)"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$folder"
  as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
stop() {
  if [ -f "$folder/data/postmaster.pid" ]; then
    timeout 30 "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 || true
    pid="$(head -1 "$folder/data/postmaster.pid" 2>/dev/null || true)"
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop EXIT
trap 'exit 130' INT TERM
pg() { (cd "$folder" && timeout 60 "${as[@]}" "$@"); }
if ! pg "$bin/initdb" -D "$folder/data" -A trust -U harfiyen -E UTF8 --no-locale --no-sync >"$folder/initdb.log" 2>&1; then
  cat "$folder/initdb.log"
  exit 1
fi
port=5432
settings="-c listen_addresses='' -k $folder -p $port -c fsync=${PG_FSYNC:-on} -c shared_buffers=512MB -c max_connections=200"
if ! pg "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 -o "$settings" start >/dev/null; then
  cat "$folder/server.log"
  exit 1
fi
pg "$bin/psql" -h "$folder" -p "$port" -U harfiyen -d postgres -q -c "CREATE DATABASE harfiyen" >/dev/null || exit 1
url="postgresql:///harfiyen?host=$folder&port=$port&user=harfiyen"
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
  "SELECT 'store: ' || (SELECT count(*) FROM harfiyen_records) || ' rows, ' || (SELECT version FROM harfiyen_counter LIMIT 1) || ' changes committed, ' || pg_size_pretty(pg_database_size('harfiyen'))" 2>/dev/null || true
exit $status
