#include "server/postgres_storage.hpp"

#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

#include <libpq-fe.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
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

  ~Impl() {
    if (conn) PQfinish(conn);
  }

  bool Connected() const { return conn && PQstatus(conn) == CONNECTION_OK; }

  bool Connect(std::string* error) {
    if (conn) PQfinish(conn);
    conn = ConnectToStore(url);
    if (PQstatus(conn) != CONNECTION_OK) {
      *error = "cannot connect to " + RedactedUrl(url) + ": " + Trimmed(PQerrorMessage(conn));
      return false;
    }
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

PostgresStorage::PostgresStorage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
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

std::string PostgresStorage::Describe() const { return "PostgreSQL " + RedactedUrl(impl_->url); }

bool PostgresStorage::Answers(std::string* error) {
  if (impl_->Connected() && impl_->Do("SELECT 1")) return true;
  *error = "the store does not answer: " + (impl_->Connected() ? impl_->last_error : "not connected");
  return false;
}

bool PostgresStorage::Load(db::detail::Tree& tree, std::string* error) {
  Impl& s = *impl_;
  if (!s.Do("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")) {
    *error = "cannot read the store: " + s.last_error;
    return false;
  }
  Result counter = s.Run("SELECT version FROM harfiyen_counter WHERE id = 1");
  Result rows = counter ? s.Run("SELECT path, value::text FROM harfiyen_records WHERE value IS NOT NULL")
                        : Result(nullptr, &PQclear);
  if (!rows) {
    *error = "cannot read the store: " + s.last_error;
    s.Rollback();
    return false;
  }
  s.Do("COMMIT");
  version_ = PQntuples(counter.get()) == 1 ? std::strtoll(PQgetvalue(counter.get(), 0, 0), nullptr, 10) : 0;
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
  Impl& s = *impl_;
  if (!s.Connected()) {
    // Once per write: the node keeps serving while the store comes back.
    std::string why;
    if (!s.Connect(&why)) {
      *error = why;
      return false;
    }
    log::Warning("server: connected to the store again");
  }
  auto fail = [&](const std::string& what) {
    *error = what + ": " + s.last_error;
    s.Rollback();
    return false;
  };
  stamp_.reset();
  stale_ = false;
  bool stamped = false;
  for (const Change& c : changes) stamped = stamped || (c.now && c.stamps && !c.stamps->empty());
  if (!s.Do("BEGIN")) {
    // The database ended the connection since its last use (a restart): the
    // transaction never began, so it begins again on a new connection.
    std::string why;
    if (s.Connected() || !s.Connect(&why)) return fail("cannot begin a transaction");
    log::Warning("server: connected to the store again");
    if (!s.Do("BEGIN")) return fail("cannot begin a transaction");
  }
  // The change number and, for a write with server timestamps, the
  // timestamp: the database's clock, past the last one given. Both are taken
  // under the counter's row lock, so they follow commit order on every node.
  Result counter = s.Run(
      "UPDATE harfiyen_counter SET version = version + 1, stamp = CASE WHEN $1::boolean THEN"
      " greatest(floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint, stamp + 1) ELSE stamp END"
      " WHERE id = 1 RETURNING version, stamp",
      {std::string(stamped ? "true" : "false")});
  if (!counter || PQntuples(counter.get()) != 1) return fail("cannot take a change number");
  const std::string version = PQgetvalue(counter.get(), 0, 0);
  const int64_t stamp = std::strtoll(PQgetvalue(counter.get(), 0, 1), nullptr, 10);
  Value logged = Value::array();

  const char* const kErase = "DELETE FROM harfiyen_records WHERE path = $1";
  const char* const kPut =
      "INSERT INTO harfiyen_records(path, parent, key, value, version)"
      " VALUES ($1, $2, $3, harfiyen_put(NULL, $4::jsonb, $5::jsonb), $6::bigint)"
      " ON CONFLICT (path) DO UPDATE SET value = harfiyen_put(harfiyen_records.value, $4::jsonb, $5::jsonb),"
      " version = EXCLUDED.version";
  const char* const kDropEmpty = "DELETE FROM harfiyen_records WHERE path = $1 AND value IS NULL";
  auto put = [&](const Path& record, const Path& below, const Value* now) {
    const std::string path = db::JoinPath(record);
    const std::string parent = record.empty() ? std::string() : db::JoinPath(record, record.size() - 1);
    const std::string key = record.empty() ? std::string() : record.back();
    std::optional<std::string> value;
    if (now) value = Dump(*now);
    return s.Do(kPut, {path, parent, key, Dump(Value(below)), value, version}) && s.Do(kDropEmpty, {path});
  };
  // Rows for `v` at `at`, above the record depth: one per record or plain value.
  std::function<bool(Path&, const Value&)> insert = [&](Path& at, const Value& v) {
    if (!v.is_object() || at.size() >= RecordDepth(at)) return put(at, {}, &v);
    for (auto it = v.begin(); it != v.end(); ++it) {
      at.push_back(it.key());
      const bool ok = insert(at, *it);
      at.pop_back();
      if (!ok) return false;
    }
    return true;
  };

  for (const Change& given : changes) {
    Change c = given;
    Value with_stamp;
    if (c.now && c.stamps && !c.stamps->empty()) {
      with_stamp = *c.now;
      for (const Path& below : *c.stamps) PutStamp(with_stamp, below, stamp);
      c.now = &with_stamp;
    }
    const Path& path = *c.path;
    const size_t depth = RecordDepth(path);
    if (c.compare && path.size() >= depth) {
      // What the store holds at the path, the record locked until commit.
      const Path record(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
      Result row = s.Run("SELECT value::text FROM harfiyen_records WHERE path = $1 FOR UPDATE", {db::JoinPath(record)});
      if (!row) return fail("cannot save a write");
      Value stored;
      if (PQntuples(row.get()) == 1 && !PQgetisnull(row.get(), 0, 0)) {
        // A damaged record is out of the tree too: absent on both sides.
        const Value doc = Value::parse(PQgetvalue(row.get(), 0, 0), nullptr, /*allow_exceptions=*/false);
        const Value* at = doc.is_discarded() ? nullptr : &doc;
        for (size_t k = depth; at && k < path.size(); ++k) {
          auto it = at->is_object() ? at->find(path[k]) : at->end();
          at = at->is_object() && it != at->end() ? &*it : nullptr;
        }
        if (at) stored = db::Normalized(*at);
      }
      const bool same = c.before ? !stored.is_null() && stored == *c.before : stored.is_null();
      if (!same) {
        stale_ = true;
        *error = "this node had not heard the store's latest value of \"" + db::JoinPath(path) + "\"";
        s.Rollback();
        return false;
      }
    }
    logged.push_back({{"path", db::JoinPath(path)}, {"value", c.now ? *c.now : Value()}});
    // Plain values above the record depth that the write turned into objects.
    for (size_t k : *c.replaced_plain) {
      if (k < depth && k < path.size() && !s.Do(kErase, {db::JoinPath(path, k)})) return fail("cannot save a write");
    }
    if (path.size() >= depth) {
      const Path record(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth));
      const Path below(path.begin() + static_cast<std::ptrdiff_t>(depth), path.end());
      if (!put(record, below, c.now)) return fail("cannot save a write");
      continue;
    }
    const std::string at = db::JoinPath(path);
    const bool erased = at.empty() ? s.Do("DELETE FROM harfiyen_records")
                                   : s.Do("DELETE FROM harfiyen_records WHERE path = $1 OR (path >= $2 AND path < $3)",
                                          {at, at + "/", at + "0"});
    if (!erased) return fail("cannot save a write");
    if (c.now) {
      Path where = path;
      if (!insert(where, *c.now)) return fail("cannot save a write");
    }
  }
  if (!s.Do("INSERT INTO harfiyen_changes(version, node, parts) VALUES ($1::bigint, $2, $3::jsonb)",
            {version, node_, Dump(logged)}) ||
      !s.Do("SELECT pg_notify('harfiyen_changes', $1)", {version})) {
    return fail("cannot log a write");
  }
  const int64_t number = std::strtoll(version.c_str(), nullptr, 10);
  if (number % 1000 == 0 &&
      !s.Do("DELETE FROM harfiyen_changes WHERE version <= $1::bigint", {std::to_string(number - kLogKept)})) {
    return fail("cannot trim the change log");
  }
  if (!s.Do("COMMIT")) return fail("cannot commit");
  own_[number] = std::move(logged);
  if (stamped) stamp_ = stamp;
  return true;
}

const Value* PostgresStorage::OwnChange(int64_t version) const {
  auto it = own_.find(version);
  return it == own_.end() ? nullptr : &it->second;
}

void PostgresStorage::ForgetOwnUpTo(int64_t version) { own_.erase(own_.begin(), own_.upper_bound(version)); }

bool PostgresStorage::ChangesAfter(int64_t after, std::vector<LoggedChange>* out, bool* gone, std::string* error) {
  Impl& s = *impl_;
  *gone = false;
  if (!s.Connected()) {
    if (!s.Connect(error)) return false;
  }
  Result rows = s.Run("SELECT version, node, parts::text FROM harfiyen_changes WHERE version > $1::bigint ORDER BY version",
                      {std::to_string(after)});
  if (!rows) {
    *error = "cannot read the change log: " + s.last_error;
    return false;
  }
  const int n = PQntuples(rows.get());
  int64_t expected = after + 1;
  for (int i = 0; i < n; ++i) {
    LoggedChange c;
    c.version = std::strtoll(PQgetvalue(rows.get(), i, 0), nullptr, 10);
    if (c.version != expected) {
      *gone = true;
      *error = "the change log no longer holds change " + std::to_string(expected);
      return false;
    }
    ++expected;
    c.node = PQgetvalue(rows.get(), i, 1);
    c.parts = Value::parse(PQgetvalue(rows.get(), i, 2), nullptr, false);
    if (!c.parts.is_array()) {
      *gone = true;
      *error = "change " + std::to_string(c.version) + " in the log is damaged";
      return false;
    }
    out->push_back(std::move(c));
  }
  return true;
}

}  // namespace hf::server
