#pragma once
// Internal: a thin RAII layer over SQLite for the embedded stores (the
// database here, the account store in platform/auth). Prepared statements
// only; values are always bound, never spliced into SQL text. Not part of any
// public interface: sqlite3.h stays in the .cpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace hf::sqlite {

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();
  explicit operator bool() const { return stmt_ != nullptr; }

  // Parameters count from 1. The text is copied by SQLite.
  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, int64_t number);
  Statement& BindNull(int index);

  // One step: true with a row, false when done or failed (see ok()).
  bool Step();
  // Runs to the end, then resets. False on failure.
  bool Run();
  void Reset();
  bool ok() const { return ok_; }

  std::string Text(int column) const;
  // The text of `column` in place: valid until the next Step or Reset.
  std::string_view View(int column) const;
  int64_t Integer(int column) const;
  bool IsNull(int column) const;

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = true;
};

class Connection {
 public:
  // Opens (creating it when missing, readable by the user only) the file at
  // `path`, which must be a regular file: a link, a named pipe, a device or a
  // folder there is refused without blocking. On failure the connection is
  // closed and `error` tells why.
  static std::unique_ptr<Connection> Open(const std::filesystem::path& path, std::string* error);
  // Opens a store's file the way both embedded stores keep theirs: its folder
  // made, the file opened as Open does and held by this process alone (the
  // exclusive lock taken before the write-ahead log, so that no shared-memory
  // file is made), every commit flushed to the disk, deleted content
  // overwritten when `secure_delete`. A file written by a newer `schema`
  // version is refused; `tables` (CREATE TABLE IF NOT EXISTS statements) and
  // the version are made in one transaction, which writes nothing when the
  // file already has them. On failure `error` tells why, naming the file.
  struct Schema {
    int version = 1;
    std::vector<std::string> tables;
    bool secure_delete = false;
  };
  static std::unique_ptr<Connection> OpenStore(const std::filesystem::path& path, const Schema& schema,
                                               std::string* error);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement Prepare(std::string_view sql);
  // Prepares and runs a statement without parameters (pragmas, schema).
  bool Exec(std::string_view sql);
  // Runs a pragma and returns its first column as text.
  std::optional<std::string> Pragma(std::string_view sql);
  std::string Error() const;
  // The last failure was another connection holding the file.
  bool Busy() const;
  // Copies the whole database, as its last commit left it, into a new file
  // at `dest` (which must not exist; readable by the user only) with
  // SQLite's online backup, and flushes it. The copy is a database of its
  // own (no journal beside it). Call it between transactions, from the
  // thread that uses the connection.
  bool BackupTo(const std::filesystem::path& dest, std::string* error);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace hf::sqlite
