#include "server/postgres_storage.hpp"

#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

#include <libpq-fe.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <optional>

namespace hf::server {

using db::Value;
using db::detail::Path;

bool IsPostgresUrl(const std::string& store) {
  return store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0;
}

size_t RecordDepth(const Path& path) {
  return path.size() >= 2 && path[0] == "Main" && path[1] == "Dailies" ? 4 : 3;
}

std::string RedactedUrl(const std::string& url) {
  std::string out = url;
  // postgresql://user:secret@host/db
  const size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const size_t at = out.find('@', scheme + 3);
    const size_t slash = out.find('/', scheme + 3);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
      const size_t colon = out.find(':', scheme + 3);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // …?password=secret&…
  for (size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
    const size_t from = p + 9;
    const size_t to = out.find('&', from);
    out.replace(from, (to == std::string::npos ? out.size() : to) - from, "***");
  }
  return out;
}

::pg_conn* ConnectToStore(const std::string& url) {
  // The URL's own values come after the defaults, so they win.
  const char* keys[] = {"connect_timeout", "options", "dbname", nullptr};
  const char* values[] = {"5", "-c statement_timeout=10000 -c idle_in_transaction_session_timeout=30000", url.c_str(),
                          nullptr};
  return PQconnectdbParams(keys, values, /*expand_dbname=*/1);
}

namespace {

// The tables and the merge function. Made under an advisory lock so that
// nodes starting together do not race each other.
constexpr std::array kSchema = {
    "CREATE TABLE IF NOT EXISTS harfiyen_records("
    " path text COLLATE \"C\" PRIMARY KEY,"
    " parent text COLLATE \"C\" NOT NULL,"
    " key text COLLATE \"C\" NOT NULL,"
    " value jsonb,"
    " version bigint NOT NULL)",
    "CREATE INDEX IF NOT EXISTS harfiyen_records_level ON harfiyen_records(parent, (value->'Level'))",
    "CREATE INDEX IF NOT EXISTS harfiyen_records_duelpuan ON harfiyen_records(parent, (value->'DuelPuan'))",
    "CREATE INDEX IF NOT EXISTS harfiyen_records_duelseri ON harfiyen_records(parent, (value->'DuelSeri'))",
    "CREATE INDEX IF NOT EXISTS harfiyen_records_duelrekor ON harfiyen_records(parent, (value->'DuelRekor'))",
    "CREATE INDEX IF NOT EXISTS harfiyen_records_maraton ON harfiyen_records(parent, (value->'Maraton'))",
    "CREATE INDEX IF NOT EXISTS harfiyen_records_today ON harfiyen_records(parent, (value->'Today'))",
    "CREATE TABLE IF NOT EXISTS harfiyen_counter(id int PRIMARY KEY CHECK (id = 1), version bigint NOT NULL)",
    "INSERT INTO harfiyen_counter(id, version) VALUES (1, 0) ON CONFLICT (id) DO NOTHING",
    // The last server timestamp given, kept with the change number.
    "ALTER TABLE harfiyen_counter ADD COLUMN IF NOT EXISTS stamp bigint NOT NULL DEFAULT 0",
    "CREATE TABLE IF NOT EXISTS harfiyen_changes("
    " version bigint PRIMARY KEY,"
    " node text NOT NULL,"
    " parts jsonb NOT NULL,"
    " committed timestamptz NOT NULL DEFAULT now())",
    // Change numbers. A write takes its number once it holds the rows of its
    // records, so two writes of one record take them in commit order; writes
    // of different records take them without waiting for each other, and may
    // commit out of number order (the followers allow for that). A store made
    // before the sequence starts it past the numbers given.
    "CREATE SEQUENCE IF NOT EXISTS harfiyen_change_seq",
    "SELECT setval('harfiyen_change_seq', n) FROM (SELECT greatest((SELECT version FROM harfiyen_counter WHERE id = 1),"
    " (SELECT coalesce(max(version), 0) FROM harfiyen_changes)) AS n) AS given"
    " WHERE n > (SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM harfiyen_change_seq)",
    // doc with the node at `keys` (a JSON array of keys) set to v (SQL NULL:
    // absent). Objects left empty go, as in the tree; NULL when nothing is left.
    "CREATE OR REPLACE FUNCTION harfiyen_put(doc jsonb, keys jsonb, v jsonb) RETURNS jsonb AS $$\n"
    "DECLARE head text; below jsonb;\n"
    "BEGIN\n"
    "  IF jsonb_array_length(keys) = 0 THEN RETURN v; END IF;\n"
    "  head := keys->>0;\n"
    "  IF doc IS NULL OR jsonb_typeof(doc) <> 'object' THEN doc := '{}'::jsonb; END IF;\n"
    "  below := harfiyen_put(doc->head, keys - 0, v);\n"
    "  IF below IS NULL THEN doc := doc - head; ELSE doc := jsonb_set(doc, ARRAY[head], below); END IF;\n"
    "  IF doc = '{}'::jsonb THEN RETURN NULL; END IF;\n"
    "  RETURN doc;\n"
    "END $$ LANGUAGE plpgsql IMMUTABLE",
    // A JSON array of keys as a text array, in order.
    "CREATE OR REPLACE FUNCTION harfiyen_keys(k jsonb) RETURNS text[] AS $$\n"
    "  SELECT coalesce(array_agg(x ORDER BY n), '{}') FROM jsonb_array_elements_text(k) WITH ORDINALITY AS t(x, n)\n"
    "$$ LANGUAGE sql IMMUTABLE",
    // v with the server timestamp st at each of `stamps` (arrays of keys below v).
    "CREATE OR REPLACE FUNCTION harfiyen_stamped(v jsonb, stamps jsonb, st bigint) RETURNS jsonb AS $$\n"
    "DECLARE s jsonb;\n"
    "BEGIN\n"
    "  IF v IS NULL OR stamps IS NULL THEN RETURN v; END IF;\n"
    "  FOR s IN SELECT x FROM jsonb_array_elements(stamps) AS t(x) LOOP\n"
    "    IF jsonb_array_length(s) = 0 THEN v := to_jsonb(st);\n"
    "    ELSE v := jsonb_set(v, harfiyen_keys(s), to_jsonb(st), false); END IF;\n"
    "  END LOOP;\n"
    "  RETURN v;\n"
    "END $$ LANGUAGE plpgsql IMMUTABLE",
    // Saves a batch of writes in one transaction (one statement: one round
    // trip). Each write: {"stamped", "ops", "log"}; ops in order: "check" (the
    // record locked; what it holds below "below" must be "before"), "erase"
    // (a row), "clear" (a row and the rows below it), "put" (a node of a
    // record set, SQL NULL value: removed). A write's checks come before
    // anything it changes: a write whose check fails is refused alone and
    // changes nothing, and the rest of the batch goes on (a check that fails
    // after its write changed something fails the whole batch with SQLSTATE
    // HF001 and the write's index). Each write saved then takes its change
    // number from the sequence and is logged under it. Server timestamps are
    // taken under the counter's row lock, only by batches that have one, so
    // they increase in commit order across the nodes. Returns {"versions":
    // each write's number or null, "stamps": each write's timestamp or null,
    // "refused": null or, for a refused write, the path its check failed on,
    // "last": the highest number taken or null}. The other nodes are told
    // after it commits (Announce), not by it: a transaction that notifies
    // holds the store's one notification lock until its commit is flushed,
    // so two nodes' groups would wait for each other's flush.
    "CREATE OR REPLACE FUNCTION harfiyen_save_each(batch jsonb, who text) RETURNS jsonb AS $$\n"
    "DECLARE v bigint; last bigint; st bigint; stamping boolean; touched boolean; refused text;\n"
    "  w jsonb; op jsonb; e jsonb; val jsonb; doc jsonb; logged jsonb; stamps jsonb := '[]'::jsonb;\n"
    "  versions jsonb := '[]'::jsonb; refusals jsonb := '[]'::jsonb; puts text[]; i int := 0;\n"
    "BEGIN\n"
    "  stamping := EXISTS (SELECT 1 FROM jsonb_array_elements(batch) AS t(x) WHERE (x->>'stamped')::boolean);\n"
    "  IF stamping THEN SELECT stamp INTO st FROM harfiyen_counter WHERE id = 1 FOR UPDATE; END IF;\n"
    "  FOR w IN SELECT x FROM jsonb_array_elements(batch) AS t(x) LOOP\n"
    "    puts := '{}'; touched := false; refused := NULL;\n"
    "    IF (w->>'stamped')::boolean THEN\n"
    "      st := greatest(floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint, st + 1);\n"
    "    END IF;\n"
    "    FOR op IN SELECT x FROM jsonb_array_elements(w->'ops') AS t(x) LOOP\n"
    "      IF op->>'op' = 'check' THEN\n"
    "        doc := NULL;\n"
    "        SELECT value INTO doc FROM harfiyen_records WHERE path = op->>'path' FOR UPDATE;\n"
    "        IF (doc #> harfiyen_keys(op->'below')) IS DISTINCT FROM (op->'before') THEN\n"
    "          IF touched THEN\n"
    "            RAISE EXCEPTION USING ERRCODE = 'HF001', MESSAGE = i::text || ' ' || (op->>'what');\n"
    "          END IF;\n"
    "          refused := op->>'what';\n"
    "          EXIT;\n"
    "        END IF;\n"
    "      ELSIF op->>'op' = 'erase' THEN\n"
    "        touched := true;\n"
    "        DELETE FROM harfiyen_records WHERE path = op->>'path';\n"
    "      ELSIF op->>'op' = 'clear' THEN\n"
    "        touched := true;\n"
    "        IF op->>'path' = '' THEN DELETE FROM harfiyen_records;\n"
    "        ELSE DELETE FROM harfiyen_records WHERE path = op->>'path'\n"
    "          OR (path >= (op->>'path') || '/' AND path < (op->>'path') || '0'); END IF;\n"
    "      ELSE\n"
    "        touched := true;\n"
    "        val := harfiyen_stamped(op->'value', op->'stamps', st);\n"
    "        INSERT INTO harfiyen_records(path, parent, key, value, version)\n"
    "          VALUES (op->>'path', op->>'parent', op->>'key', harfiyen_put(NULL, op->'below', val), 0)\n"
    "          ON CONFLICT (path) DO UPDATE SET value = harfiyen_put(harfiyen_records.value, op->'below', val);\n"
    "        DELETE FROM harfiyen_records WHERE path = op->>'path' AND value IS NULL;\n"
    "        puts := puts || (op->>'path');\n"
    "      END IF;\n"
    "    END LOOP;\n"
    "    i := i + 1;\n"
    "    IF refused IS NOT NULL THEN\n"
    "      versions := versions || '[null]'::jsonb;\n"
    "      stamps := stamps || '[null]'::jsonb;\n"
    "      refusals := refusals || jsonb_build_array(refused);\n"
    "      CONTINUE;\n"
    "    END IF;\n"
    "    refusals := refusals || '[null]'::jsonb;\n"
    "    IF (w->>'stamped')::boolean THEN stamps := stamps || jsonb_build_array(st);\n"
    "    ELSE stamps := stamps || '[null]'::jsonb; END IF;\n"
    "    v := nextval('harfiyen_change_seq');\n"
    "    last := v;\n"
    "    versions := versions || jsonb_build_array(v);\n"
    "    UPDATE harfiyen_records SET version = v WHERE path = ANY(puts);\n"
    "    logged := '[]'::jsonb;\n"
    "    FOR e IN SELECT x FROM jsonb_array_elements(w->'log') AS t(x) LOOP\n"
    "      logged := logged || jsonb_build_array(jsonb_build_object('path', e->'path', 'value',\n"
    "        coalesce(harfiyen_stamped(e->'value', e->'stamps', st), 'null'::jsonb)));\n"
    "    END LOOP;\n"
    "    INSERT INTO harfiyen_changes(version, node, parts) VALUES (v, who, logged);\n"
    "    IF v % 1000 = 0 THEN DELETE FROM harfiyen_changes WHERE version <= v - 200000; END IF;\n"
    "  END LOOP;\n"
    "  IF stamping THEN UPDATE harfiyen_counter SET stamp = st WHERE id = 1; END IF;\n"
    "  RETURN jsonb_build_object('versions', versions, 'stamps', stamps, 'refused', refusals, 'last', last);\n"
    "END $$ LANGUAGE plpgsql",
};

// Changes kept in the log for nodes that reconnect; one that missed more
// reloads the whole tree.
constexpr int64_t kLogKept = 200000;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string Dump(const Value& v) { return v.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string Trimmed(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

struct PostgresStorage::Impl {
  std::string url;
  PGconn* conn = nullptr;
  std::string last_error;
  std::atomic<int> backend{0};  // the database's process serving `conn` (0: none)

  ~Impl() {
    if (conn) PQfinish(conn);
  }

  bool Connected() const { return conn && PQstatus(conn) == CONNECTION_OK; }

  bool Connect(std::string* error) {
    if (conn) PQfinish(conn);
    conn = ConnectToStore(url);
    if (PQstatus(conn) != CONNECTION_OK) {
      *error = "cannot connect to " + RedactedUrl(url) + ": " + Trimmed(PQerrorMessage(conn));
      backend = 0;
      return false;
    }
    backend = PQbackendPID(conn);
    return true;
  }

  // One statement with its parameters (nullopt: SQL NULL). Nullptr with
  // last_error when it failed.
  Result Run(const char* sql, const std::vector<std::optional<std::string>>& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    Result r(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
             &PQclear);
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      last_error = Trimmed(PQerrorMessage(conn));
      return Result(nullptr, &PQclear);
    }
    return r;
  }
  bool Do(const char* sql, const std::vector<std::optional<std::string>>& params = {}) {
    return Run(sql, params) != nullptr;
  }
  void Rollback() { Run("ROLLBACK"); }
};

PostgresStorage::PostgresStorage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)), read_(std::make_unique<Impl>()) {
  read_->url = impl_->url;
}
PostgresStorage::~PostgresStorage() = default;

std::unique_ptr<PostgresStorage> PostgresStorage::Open(const std::string& url, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->url = url;
  if (!impl->Connect(error)) return nullptr;
  Impl& s = *impl;
  auto fail = [&](const std::string& what) -> std::unique_ptr<PostgresStorage> {
    *error = what + ": " + s.last_error;
    s.Rollback();
    return nullptr;
  };
  if (!s.Do("SET client_min_messages = warning")) return fail("cannot set up the connection");
  if (!s.Do("BEGIN") || !s.Do("SELECT pg_advisory_xact_lock(7263540)")) return fail("cannot lock the schema");
  for (const char* statement : kSchema) {
    if (!s.Do(statement)) return fail("cannot make the tables");
  }
  if (!s.Do("COMMIT")) return fail("cannot make the tables");

  std::unique_ptr<PostgresStorage> out(new PostgresStorage(std::move(impl)));
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  char random[9] = {};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < 8; ++i) random[i] = digits[randombytes_uniform(36)];
  out->node_ = std::string(host) + ":" + std::to_string(::getpid()) + ":" + random;
  return out;
}

int PostgresStorage::SavingBackend() const { return impl_->backend.load(); }

std::string PostgresStorage::Describe() const { return "PostgreSQL " + RedactedUrl(impl_->url); }

bool PostgresStorage::Answers(std::string* error) {
  if (impl_->Connected() && impl_->Do("SELECT 1")) return true;
  *error = "the store does not answer: " + (impl_->Connected() ? impl_->last_error : "not connected");
  return false;
}

bool PostgresStorage::Load(db::detail::Tree& tree, std::string* error) {
  Impl& s = *read_;
  if (!s.Connected() && !s.Connect(error)) return false;
  if (!s.Do("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) {
    *error = "cannot read the store: " + s.last_error;
    return false;
  }
  // Where the tree read stands in the log: changes numbered up to the last
  // one committed long enough ago that every write which took a lower
  // number has ended (a write's statement ends within 10 s of its start)
  // are all in it; above that, those it holds are noted, the others are gaps.
  Result mark = s.Run(
      "SELECT coalesce(max(version) FILTER (WHERE committed < now() - interval '20 seconds'), 0),"
      " floor(extract(epoch FROM now()) * 1000)::bigint FROM harfiyen_changes");
  Result recent = mark ? s.Run("SELECT version FROM harfiyen_changes WHERE version > $1::bigint ORDER BY version",
                               {std::string(PQgetvalue(mark.get(), 0, 0))})
                       : Result(nullptr, &PQclear);
  Result rows = recent ? s.Run("SELECT path, value::text FROM harfiyen_records WHERE value IS NOT NULL")
                       : Result(nullptr, &PQclear);
  if (!rows) {
    *error = "cannot read the store: " + s.last_error;
    s.Rollback();
    return false;
  }
  s.Do("COMMIT");
  loaded_ = {};
  loaded_.high = std::strtoll(PQgetvalue(mark.get(), 0, 0), nullptr, 10);
  const int64_t now_ms = std::strtoll(PQgetvalue(mark.get(), 0, 1), nullptr, 10);
  for (int i = 0; i < PQntuples(recent.get()); ++i) {
    const int64_t v = std::strtoll(PQgetvalue(recent.get(), i, 0), nullptr, 10);
    for (int64_t g = loaded_.high + 1; g < v && loaded_.gaps.size() < kMostGaps; ++g) loaded_.gaps[g] = now_ms;
    loaded_.high = std::max(loaded_.high, v);
  }
  version_ = loaded_.high;
  const int n = PQntuples(rows.get());
  for (int i = 0; i < n; ++i) {
    const std::string path = PQgetvalue(rows.get(), i, 0);
    Value v = Value::parse(PQgetvalue(rows.get(), i, 1), nullptr, /*allow_exceptions=*/false);
    bool bad_key = false;
    for (const auto& key : db::SplitPath(path)) bad_key = bad_key || !db::CheckKey(key).empty();
    if (v.is_discarded() || v.is_null() || v.is_array() || bad_key || !db::CheckPath(path).empty() ||
        !db::CheckValue(v).empty()) {
      // Left in the store, out of the tree; the rest is served.
      log::Error("server: a damaged record \"" + path + "\" is left out of the tree");
      continue;
    }
    v = db::Normalized(std::move(v));
    if (v.is_null()) continue;
    tree.Exchange(db::SplitPath(path), std::move(v));
  }
  return true;
}

bool PostgresStorage::Save(const std::vector<Change>& changes, std::string* error) {
  if (!SaveGroup(std::vector<std::vector<Change>>{changes}, error)) return false;
  if (refused_.empty() || refused_[0].empty()) return true;
  stale_ = true;
  *error = refused_[0];
  refused_.clear();
  return false;
}

namespace {
std::string NotHeard(const std::string& what) {
  return "this node had not heard the store's latest value of \"" + what + "\"";
}
}  // namespace

namespace {

Value KeysOf(const Path& p, size_t from = 0, size_t to = SIZE_MAX) {
  Value a = Value::array();
  for (size_t k = from; k < std::min(to, p.size()); ++k) a.push_back(p[k]);
  return a;
}

// The stamps of `stamps` (below a written node) that lie in the node's
// child at `below` (keys from the node down), relative to it.
Value StampsWithin(const std::vector<Path>* stamps, const Path& below) {
  Value out = Value::array();
  if (!stamps) return out;
  for (const Path& s : *stamps) {
    if (s.size() < below.size() || !std::equal(below.begin(), below.end(), s.begin())) continue;
    out.push_back(KeysOf(s, below.size()));
  }
  return out;
}

// What the store does for one write, in order (harfiyen_save_each's "ops"),
// and what is logged of it. Its checks come first, so that a write found
// stale changes nothing and is refused alone (each compares what this
// node's tree held before the write at a path no other part of it touches).
Value WriteOps(const std::vector<Storage::Change>& changes) {
  Value ops = Value::array(), log = Value::array(), checks = Value::array();
  bool stamped = false;
  auto put = [&](const Path& record, const Path& below, const Value* now, Value stamps) {
    Value op = {{"op", "put"},
                {"path", db::JoinPath(record)},
                {"parent", record.empty() ? std::string() : db::JoinPath(record, record.size() - 1)},
                {"key", record.empty() ? std::string() : record.back()},
                {"below", KeysOf(below)}};
    if (now) {
      op["value"] = *now;
      if (!stamps.empty()) op["stamps"] = std::move(stamps);
    }
    ops.push_back(std::move(op));
  };
  for (const Storage::Change& c : changes) {
    const Path& path = *c.path;
    const size_t depth = RecordDepth(path);
    const bool has_stamps = c.now && c.stamps && !c.stamps->empty();
    stamped = stamped || has_stamps;
    if (c.compare && path.size() >= depth) {
      Value check = {{"op", "check"},
                     {"path", db::JoinPath(Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth)))},
                     {"below", KeysOf(path, depth)},
                     {"what", db::JoinPath(path)}};
      if (c.before) check["before"] = *c.before;
      checks.push_back(std::move(check));
    }
    Value logged = {{"path", db::JoinPath(path)}, {"value", c.now ? *c.now : Value()}};
    if (has_stamps) logged["stamps"] = StampsWithin(c.stamps, {});
    log.push_back(std::move(logged));
    // Plain values above the record depth that the write turned into objects.
    for (size_t k : *c.replaced_plain) {
      if (k < depth && k < path.size()) ops.push_back({{"op", "erase"}, {"path", db::JoinPath(path, k)}});
    }
    if (path.size() >= depth) {
      const Path record(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
      const Path below(path.begin() + static_cast<std::ptrdiff_t>(depth), path.end());
      put(record, below, c.now, has_stamps ? StampsWithin(c.stamps, {}) : Value::array());
      continue;
    }
    ops.push_back({{"op", "clear"}, {"path", db::JoinPath(path)}});
    if (!c.now) continue;
    // Rows for the value, above the record depth: one per record or plain value.
    std::function<void(Path&, const Value&)> rows = [&](Path& at, const Value& v) {
      if (!v.is_object() || at.size() >= RecordDepth(at)) {
        const Path rel(at.begin() + static_cast<std::ptrdiff_t>(path.size()), at.end());
        put(at, {}, &v, has_stamps ? StampsWithin(c.stamps, rel) : Value::array());
        return;
      }
      for (auto it = v.begin(); it != v.end(); ++it) {
        at.push_back(it.key());
        rows(at, *it);
        at.pop_back();
      }
    };
    Path where = path;
    rows(where, *c.now);
  }
  for (auto& op : ops) checks.push_back(std::move(op));
  return {{"stamped", stamped}, {"ops", std::move(checks)}, {"log", std::move(log)}};
}

}  // namespace

bool PostgresStorage::SaveGroup(const std::vector<std::vector<Change>>& writes, std::string* error) {
  Impl& s = *impl_;
  stamp_.reset();
  stamps_.assign(writes.size(), std::nullopt);
  refused_.clear();
  stale_ = false;
  if (writes.empty()) return true;
  if (!s.Connected()) {
    // Once per group: the node keeps serving while the store comes back.
    std::string why;
    if (!s.Connect(&why)) {
      *error = why;
      return false;
    }
    log::Warning("server: connected to the store again");
  }
  Value batch = Value::array();
  for (const auto& w : writes) batch.push_back(WriteOps(w));
  const std::string text = Dump(batch);
  const char* const kSave = "SELECT harfiyen_save_each($1::jsonb, $2)::text";
  auto run = [&] {
    const char* values[] = {text.c_str(), node_.c_str()};
    return Result(PQexecParams(s.conn, kSave, 2, nullptr, values, nullptr, nullptr, 0), &PQclear);
  };
  Result r = run();
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK && !s.Connected()) {
    // The database ended the connection since its last use (a restart): the
    // statement did not run (it runs whole or not at all), so it runs again
    // on a new connection.
    std::string why;
    if (!s.Connect(&why)) {
      *error = "cannot save a write: " + why;
      return false;
    }
    log::Warning("server: connected to the store again");
    r = run();
  }
  // Two nodes' groups that lock the same records in another order: the
  // store ends one of them, which runs again (it did nothing).
  for (int again = 0; again < 3 && PQresultStatus(r.get()) != PGRES_TUPLES_OK; ++again) {
    const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    if (!state || (std::string(state) != "40P01" && std::string(state) != "40001")) break;
    r = run();
  }
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) {
    const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    if (state && std::string(state) == "HF001") {
      stale_ = true;
      const std::string what = Trimmed(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY));
      const size_t space = what.find(' ');
      *error = NotHeard(space == std::string::npos ? what : what.substr(space + 1));
      return false;
    }
    *error = "cannot save a write: " + Trimmed(PQerrorMessage(s.conn));
    return false;
  }
  const Value answer = Value::parse(PQgetvalue(r.get(), 0, 0), nullptr, /*allow_exceptions=*/false);
  if (!answer.is_object() || !answer.contains("versions") || !answer["versions"].is_array() ||
      answer["versions"].size() != writes.size() || !answer.contains("stamps") || !answer["stamps"].is_array() ||
      answer["stamps"].size() != writes.size()) {
    // Committed, but not understood: the log still has it for the follower.
    log::Error("server: the store's answer to a save is not understood: " + std::string(PQgetvalue(r.get(), 0, 0)));
    return true;
  }
  const Value* refused = answer.contains("refused") && answer["refused"].is_array() &&
                                 answer["refused"].size() == writes.size()
                             ? &answer["refused"]
                             : nullptr;
  if (answer.contains("last") && answer["last"].is_number_integer()) Announce(answer["last"].get<int64_t>());
  for (size_t i = 0; i < writes.size(); ++i) {
    if (refused && (*refused)[i].is_string()) {
      // Checked on a value the store no longer holds: refused alone, nothing of it saved.
      refused_.resize(writes.size());
      refused_[i] = NotHeard((*refused)[i].get<std::string>());
      continue;
    }
    if (!answer["versions"][i].is_number_integer()) {
      log::Error("server: the store gave a saved write no change number: " + std::string(PQgetvalue(r.get(), 0, 0)));
      continue;
    }
    const Value& stamp = answer["stamps"][i];
    if (stamp.is_number_integer()) stamps_[i] = stamp.get<int64_t>();
    // What the log holds of it, as this node's own change.
    Own own{Value::array(), {}};
    for (const Change& c : writes[i]) {
      Value now = c.now ? *c.now : Value();
      if (stamps_[i] && c.now && c.stamps)
        for (const Path& below : *c.stamps) PutStamp(now, below, *stamps_[i]);
      own.parts.push_back({{"path", db::JoinPath(*c.path)}, {"value", std::move(now)}});
      own.paths.push_back(*c.path);
    }
    std::lock_guard lock(own_mutex_);
    own_[answer["versions"][i].get<int64_t>()] = std::move(own);
  }
  stamp_ = stamps_.back();
  return true;
}

void PostgresStorage::Announce(int64_t last) {
  // A transaction of its own that waits for no flush: it holds the
  // notification lock only for a moment, and a notification lost in a crash
  // costs a follower no more than its next poll. The number is this
  // process's own integer, so it goes into the text as it is.
  const std::string sql = "BEGIN; SET LOCAL synchronous_commit = off; SELECT pg_notify('harfiyen_changes', '" +
                          std::to_string(last) + "'); COMMIT";
  Result r(PQexec(impl_->conn, sql.c_str()), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    log::Warning("server: the other nodes were not told of change " + std::to_string(last) +
                 " (they read it at their next poll): " + Trimmed(PQerrorMessage(impl_->conn)));
    impl_->Rollback();
  }
}

std::optional<Value> PostgresStorage::OwnChange(int64_t version) const {
  std::lock_guard lock(own_mutex_);
  auto it = own_.find(version);
  if (it == own_.end()) return std::nullopt;
  return it->second.parts;
}

std::map<int64_t, Value> PostgresStorage::OwnChanges() const {
  std::lock_guard lock(own_mutex_);
  std::map<int64_t, Value> out;
  for (const auto& [version, own] : own_) out.emplace(version, own.parts);
  return out;
}

std::vector<std::pair<int64_t, Value>> PostgresStorage::OwnChangesMeeting(int64_t version,
                                                                         const std::vector<Path>& paths) const {
  std::vector<std::pair<int64_t, Value>> out;
  std::lock_guard lock(own_mutex_);
  for (auto it = own_.lower_bound(version); it != own_.end(); ++it) {
    bool meets = false;
    for (const Path& a : it->second.paths)
      for (const Path& b : paths) meets = meets || db::detail::IsPrefix(a, b) || db::detail::IsPrefix(b, a);
    if (meets) out.emplace_back(it->first, it->second.parts);
  }
  return out;
}

void PostgresStorage::ForgetOwnUpTo(int64_t version) {
  std::lock_guard lock(own_mutex_);
  own_.erase(own_.begin(), own_.upper_bound(version));
}

bool PostgresStorage::ReadChanges(int64_t after, const std::vector<int64_t>& gaps, std::vector<LoggedChange>* out,
                                  int64_t* now_ms, int64_t* oldest, std::string* error) {
  Impl& s = *read_;
  if (!s.Connected()) {
    if (!s.Connect(error)) return false;
  }
  std::string missing = "{";
  for (size_t i = 0; i < gaps.size(); ++i) missing += (i ? "," : "") + std::to_string(gaps[i]);
  missing += "}";
  // This node's own changes come without what they wrote: its tree has them.
  Result rows = s.Run(
      "SELECT version, node, CASE WHEN node = $3 THEN NULL ELSE parts::text END,"
      " floor(extract(epoch FROM now()) * 1000)::bigint, (SELECT coalesce(min(version), 0) FROM harfiyen_changes)"
      " FROM harfiyen_changes WHERE version > $1::bigint OR version = ANY($2::bigint[])"
      " UNION ALL SELECT NULL, NULL, NULL, floor(extract(epoch FROM now()) * 1000)::bigint,"
      " (SELECT coalesce(min(version), 0) FROM harfiyen_changes) ORDER BY 1 NULLS FIRST",
      {std::to_string(after), missing, node_});
  if (!rows) {
    *error = "cannot read the change log: " + s.last_error;
    return false;
  }
  const int n = PQntuples(rows.get());
  if (n == 0) return true;
  *now_ms = std::strtoll(PQgetvalue(rows.get(), 0, 3), nullptr, 10);
  *oldest = std::strtoll(PQgetvalue(rows.get(), 0, 4), nullptr, 10);
  for (int i = 1; i < n; ++i) {
    LoggedChange c;
    c.version = std::strtoll(PQgetvalue(rows.get(), i, 0), nullptr, 10);
    c.node = PQgetvalue(rows.get(), i, 1);
    if (c.node == node_) {
      c.parts = Value::array();
      out->push_back(std::move(c));
      continue;
    }
    c.parts = Value::parse(PQgetvalue(rows.get(), i, 2), nullptr, false);
    if (!c.parts.is_array()) {
      log::Error("server: change " + std::to_string(c.version) + " in the store's log is damaged; left out");
      c.parts = Value::array();
    }
    out->push_back(std::move(c));
  }
  return true;
}

}  // namespace hf::server
