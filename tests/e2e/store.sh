# Reading the nodes' shared PostgreSQL store, for the tests that run
# harfiyen-server nodes on it. Sourced after lib.sh, under
# tests/server/postgres/run_with_cluster.sh (HARFIYEN_TEST_POSTGRES: the database's
# address, HARFIYEN_TEST_POSTGRES_BIN: the folder of psql).
#   store_sql SQL [A [B]]          runs SQL with :'a' and :'b' set to A and B
#   store_nodes_check NAME…        each server log says it runs on the store
#   store_expect PATH FIELD VALUE  the record at PATH has FIELD = VALUE
#   store_expect_json PATH JSON    the record at PATH is JSON
#   store_writes_to PATH           how many logged writes touched PATH or
#                                  what is under it

store=${HARFIYEN_TEST_POSTGRES:-}
if [ -z "$store" ]; then
  echo "HARFIYEN_TEST_POSTGRES is not set: run this under tests/server/postgres/run_with_cluster.sh"
  exit 2
fi
store_psql="${HARFIYEN_TEST_POSTGRES_BIN:+$HARFIYEN_TEST_POSTGRES_BIN/}psql"

store_sql() {
  printf '%s\n' "$1" | timeout 20 "$store_psql" "$store" -X -q -A -t -v ON_ERROR_STOP=1 \
    -v a="${2-}" -v b="${3-}" 2>>"$work/psql.err"
}

store_nodes_check() {
  local n
  for n in "$@"; do
    grep -q 'listening on ws://.* (PostgreSQL ' "$work/$n.log" || fail "$n does not run on the PostgreSQL store"
  done
}

store_expect() {  # PATH FIELD VALUE
  local got
  got=$(store_sql "SELECT value->>:'b' FROM harfiyen_records WHERE path = :'a'" "$1" "$2") ||
    fail "cannot read $1 from the store"
  [ "$got" = "$3" ] || fail "the store's $1/$2 is '$got', the game saw '$3'"
}

store_expect_json() {  # PATH JSON
  local got
  got=$(store_sql "SELECT value = :'b'::jsonb FROM harfiyen_records WHERE path = :'a'" "$1" "$2") ||
    fail "cannot read $1 from the store"
  [ "$got" = t ] || fail "the store's $1 is $(store_sql "SELECT value FROM harfiyen_records WHERE path = :'a'" "$1"), the games saw $2"
}

store_writes_to() {  # PATH
  store_sql "SELECT count(*) FROM harfiyen_changes c WHERE EXISTS (
               SELECT 1 FROM jsonb_array_elements(c.parts) part
               WHERE part->>'path' = :'a' OR starts_with(part->>'path', :'a' || '/'))" "$1" ||
    fail "cannot read the store's change log"
}
