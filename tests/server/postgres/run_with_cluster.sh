#!/usr/bin/env bash
# Starts a private PostgreSQL cluster in a temporary folder (as an
# unprivileged user when run as root), runs the given command with
# HARFIYEN_TEST_POSTGRES and HARFIYEN_TEST_SERVER_STORE naming a fresh
# database on it (HARFIYEN_TEST_POSTGRES_DIR: the cluster's folder and socket,
# HARFIYEN_TEST_POSTGRES_BIN: its programs), and removes the cluster whatever
# happens. Exit 77 (a skip) only where PostgreSQL is not installed.
# HARFIYEN_CLUSTER_SETTINGS: the server's settings (default: no flushing,
# "-c fsync=off"); HARFIYEN_CLUSTER_TIMEOUT: seconds the command may take
# (default 600; 0: no limit).
set -uo pipefail
bin=""
for dir in /usr/lib/postgresql/*/bin; do
  [ -x "$dir/initdb" ] && bin="$dir"
done
if [ -z "$bin" ]; then
  echo "skipped: PostgreSQL is not installed (scripts/bootstrap installs postgresql-15)"
  exit 77
fi

folder="$(mktemp -d /tmp/harfiyen-pg.XXXXXX)"
as=()
if [ "$(id -u)" -eq 0 ]; then
  # The cluster refuses to run as root: it runs as nobody, in a folder of its own.
  chown nobody "$folder"
  as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
stop() {
  if [ -f "$folder/data/postmaster.pid" ]; then
    timeout 20 "${as[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    # Whatever still runs from the folder goes too.
    pid="$(head -1 "$folder/data/postmaster.pid" 2>/dev/null || true)"
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap stop EXIT
trap 'exit 130' INT TERM

run() { (cd "$folder" && timeout 60 "${as[@]}" "$@"); }
if ! run "$bin/initdb" -D "$folder/data" -A trust -U harfiyen -E UTF8 --no-locale --no-sync >"$folder/initdb.log" 2>&1; then
  cat "$folder/initdb.log"
  echo "cannot make a PostgreSQL cluster"
  exit 1
fi
port=5432
if ! run "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
    -o "-c listen_addresses='' -k $folder -p $port ${HARFIYEN_CLUSTER_SETTINGS:--c fsync=off}" start >/dev/null; then
  cat "$folder/server.log"
  echo "cannot start the PostgreSQL cluster"
  exit 1
fi
if ! run "$bin/psql" -h "$folder" -p "$port" -U harfiyen -d postgres -q -c "CREATE DATABASE harfiyen" >/dev/null; then
  echo "cannot make the database"
  exit 1
fi
url="postgresql:///harfiyen?host=$folder&port=$port&user=harfiyen"
export HARFIYEN_TEST_POSTGRES="$url" HARFIYEN_TEST_SERVER_STORE="$url" HARFIYEN_TEST_POSTGRES_BIN="$bin" \
  HARFIYEN_TEST_POSTGRES_DIR="$folder"
timeout "${HARFIYEN_CLUSTER_TIMEOUT:-600}" "$@"
