#include "platform/database/sqlite.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hf::sqlite {

Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_), ok_(other.ok_) {
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    ok_ = other.ok_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, std::string_view text) {
  if (stmt_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    ok_ = false;
  return *this;
}

Statement& Statement::Bind(int index, int64_t number) {
  if (stmt_ && sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) ok_ = false;
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) ok_ = false;
  return *this;
}

// Without a statement, or after a failed Bind, this fails before SQLite runs anything, so nothing
// is written with a parameter left unset.
bool Statement::Step() {
  if (!stmt_ || !ok_) {
    ok_ = false;
    return false;
  }
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) ok_ = false;
  return false;
}

bool Statement::Run() {
  while (Step()) {
  }
  // Read before Reset, which sets ok_ back to true. Reset also clears the bindings, so the next
  // run must bind its parameters again.
  const bool result = ok_;
  Reset();
  return result;
}

void Statement::Reset() {
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  ok_ = true;
}

std::string Statement::Text(int column) const {
  // The text is asked for first: that may convert the value, and sqlite3_column_bytes then gives
  // the length of the converted text. A NULL column reads as an empty string; IsNull tells the two
  // apart.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!p) return {};
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Statement::View(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!p) return {};
  return std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

namespace {

// The store's files hold player data and password hashes: readable by the
// user only. The database file is made (or found) here first, without
// blocking and without following a link, so that something in its place that
// is not a regular file (a named pipe, a device, a folder) is refused instead
// of hanging the start; SQLite gives its write-ahead log and shared-memory
// file the database file's permissions.
bool PrepareFile(const std::filesystem::path& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (error) *error = errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno);
    return false;
  }
  struct stat st {};
  // Looks at the open descriptor, not the path, so the answer is about the file that was opened.
  // Mode 0644 & 077 leaves 044, so such a file is set to 0600; 0600 & 077 leaves 0 and nothing
  // changes.
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    if (error) *error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    ok = false;
    if (error) *error = "not a regular file";
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    ok = false;
    if (error) *error = std::string("cannot make it private: ") + std::strerror(errno);
  }
  ::close(fd);
  if (!ok) return false;
  // Companion files left by an earlier version with wider permissions.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string side = path.string() + suffix;
    struct stat sst {};
    if (::lstat(side.c_str(), &sst) == 0 && S_ISREG(sst.st_mode) && (sst.st_mode & 077) != 0)
      ::chmod(side.c_str(), S_IRUSR | S_IWUSR);
  }
  return true;
}

}  // namespace

std::unique_ptr<Connection> Connection::Open(const std::filesystem::path& path, std::string* error) {
  if (!PrepareFile(path, error)) return nullptr;
  sqlite3* db = nullptr;
  // With NOMUTEX SQLite does not lock the connection itself, so two threads must not use it or its
  // statements at the same time.
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still hand back a handle, which holds the message and has to be closed.
    if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

std::unique_ptr<Connection> Connection::OpenStore(const std::filesystem::path& path, const Schema& schema,
                                                  std::string* error) {
  const std::string name = path.string();
  auto fail = [&](const std::string& why) -> std::unique_ptr<Connection> {
    if (error) *error = why;
    return nullptr;
  };
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string why;
  auto db = Open(path, &why);
  if (!db) return fail("cannot open " + name + ": " + why);
  // The exclusive lock is taken before WAL mode so that no shared-memory file
  // is made; the lock itself is held from the first write below.
  if (!db->Exec("PRAGMA locking_mode=EXCLUSIVE")) return fail(name + ": " + db->Error());
  auto mode = db->Pragma("PRAGMA journal_mode=WAL");
  if (!mode && db->Busy()) return fail(name + " is in use by another process: " + db->Error());
  if (!mode) return fail(name + " is not a usable database: " + db->Error());
  if (*mode != "wal") return fail(name + ": cannot use the write-ahead log (journal mode " + *mode + ")");
  if (!db->Exec("PRAGMA synchronous=FULL")) return fail(name + ": " + db->Error());
  if (schema.secure_delete && !db->Exec("PRAGMA secure_delete=ON")) return fail(name + ": " + db->Error());
  auto version = db->Pragma("PRAGMA user_version");
  if (!version) return fail(name + " is not a usable database: " + db->Error());
  const long stored_version = std::strtol(version->c_str(), nullptr, 10);
  if (stored_version > schema.version)
    return fail(name + " was written by a newer version (schema " + *version + ")");
  // A file already made changes nothing here, so the transaction commits
  // without writing (and without waiting for the disk).
  if (!db->Exec("BEGIN IMMEDIATE")) return fail(name + " is in use by another process or damaged: " + db->Error());
  bool made = true;
  for (const auto& table : schema.tables) made = made && db->Exec(table);
  made = made && (stored_version == schema.version || db->Exec("PRAGMA user_version=" + std::to_string(schema.version))) &&
         db->Exec("COMMIT");
  if (!made) {
    const std::string e = db->Error();
    db->Exec("ROLLBACK");
    return fail(name + ": cannot create the tables: " + e);
  }
  return db;
}

// sqlite3_close refuses while a statement is not finalized and leaves the handle open, so
// Statements must be destroyed before their Connection.
Connection::~Connection() { sqlite3_close(db_); }

// Compiles the first statement in sql; text after it is ignored. A failure gives an empty
// Statement, which tests false, and Error() has the reason.
Statement Connection::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Statement();
  }
  return Statement(stmt);
}

bool Connection::Exec(std::string_view sql) {
  Statement s = Prepare(sql);
  return s && s.Run();
}

std::optional<std::string> Connection::Pragma(std::string_view sql) {
  Statement s = Prepare(sql);
  if (!s) return std::nullopt;
  // No row without a failure gives an empty string, so that nullopt means failure alone.
  if (!s.Step()) return s.ok() ? std::optional<std::string>("") : std::nullopt;
  return s.Text(0);
}

std::string Connection::Error() const { return sqlite3_errmsg(db_); }

bool Connection::Busy() const {
  const int rc = sqlite3_extended_errcode(db_) & 0xff;
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

bool Connection::BackupTo(const std::filesystem::path& dest, std::string* error) {
  const int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    *error = "cannot make " + dest.string() + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  sqlite3* out = nullptr;
  bool ok = sqlite3_open_v2(dest.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                            nullptr) == SQLITE_OK;
  if (ok) ok = sqlite3_exec(out, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* b = sqlite3_backup_init(out, "main", db_, "main");
    ok = b != nullptr;
    if (b) {
      // All of it in one step: the copy is one state of the source.
      const int rc = sqlite3_backup_step(b, -1);
      ok = rc == SQLITE_DONE;
      sqlite3_backup_finish(b);
    }
  }
  // The copy stands alone: no write-ahead log beside it.
  if (ok) ok = sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) *error = "cannot back up into " + dest.string() + ": " + (out ? sqlite3_errmsg(out) : "cannot open it");
  sqlite3_close(out);
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove(dest, ec);
  }
  return ok;
}

}  // namespace hf::sqlite
