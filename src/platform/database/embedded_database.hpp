#pragma once
// The embedded realtime database: the game's default. The whole tree lives in
// memory inside the game process and every write is made durable in one
// SQLite file under the data folder (node_file.hpp has the layout).
//
// One service thread applies operations in the order they were issued. It
// takes the operations waiting at a time as one batch: applies each to the
// tree, posts the listener reports to the frame queue, commits the batch in
// one SQLite transaction and only then runs the batch's completions. So a
// write whose completion has run survives a crash; a listener may see a
// write slightly before it is on disk, as a hosted client's listeners see a
// local write before the server has it.
//
// When the file cannot be opened, the error is logged and the store runs in
// memory only (the file is left as it was); a damaged row is logged and left
// out, and the rest of the file loads. When a commit fails (a full disk), the
// batch's writes stay in the tree, their completions report the failure, and
// every change not yet saved is written again with each later batch (and
// every few seconds while nothing else comes) until a commit succeeds;
// SaveProblem says why meanwhile.
//
// Test controls (also used by headless runs): Settle, HoldCompletions and
// ReleaseHeld, FailNext.
#include "platform/database/database.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace hf::engine {
class FrameQueue;
}

namespace hf::db {

// Milliseconds since 1970-01-01 00:00 UTC.
using Clock = std::function<int64_t()>;
Clock SystemClock();

struct EmbeddedOptions {
  Clock clock;                                // server timestamps, push keys; default: the system clock
  std::string file_name = "database.sqlite3";  // inside the data folder
  uint64_t push_seed = 0;                     // 0: random
};

// Which operations a fault applies to (FailNext).
enum class Operation { Any, Read, Write, Listen, ReadyCheck };

class EmbeddedDatabase final : public Database {
 public:
  // `frames` receives the listener reports and must outlive this object.
  // `data_dir` empty: memory only, nothing saved.
  EmbeddedDatabase(engine::FrameQueue& frames, std::filesystem::path data_dir, EmbeddedOptions options = {});
  ~EmbeddedDatabase() override;  // finishes the operations issued, then stops
  EmbeddedDatabase(const EmbeddedDatabase&) = delete;
  EmbeddedDatabase& operator=(const EmbeddedDatabase&) = delete;

  void CheckReady(ReadyCallback done) override;
  bool Settle(std::chrono::milliseconds deadline = kSettleDeadline) override;
  void Shutdown(std::chrono::milliseconds deadline) override;
  void Read(const QuerySpec& query, ReadCallback done) override;
  void Set(const std::string& path, Value value, WriteCallback done) override;
  void Update(const std::string& path, Value updates, WriteCallback done) override;
  ListenerId Listen(const QuerySpec& query, ValueListener listener) override;
  void Unlisten(ListenerId id) override;
  std::string NewPushKey() override;

  // While holding, completions of read, write and readiness operations are
  // kept instead of run (the operation itself is applied); ReleaseHeld runs
  // the kept ones, in order, on the service thread. Settle does not wait for
  // kept completions. Listener reports are never held.
  void HoldCompletions(bool hold);
  void ReleaseHeld();
  std::size_t HeldCount() const;
  // The next operation of kind `op` on exactly `path` (any path for
  // ReadyCheck) fails with `status` and `error` and changes nothing; a
  // listener gets an error report and is detached.
  void FailNext(std::string path, Operation op = Operation::Any, Status status = Status::Failed,
                std::string error = "injected fault");

  // False when running in memory only (no data folder, or the file failed).
  // Blocks until the file has been loaded.
  bool IsPersistent();
  // Why the last commit failed while changes are waiting to be saved; empty
  // when everything applied is on disk (or there is no file).
  std::string SaveProblem() const;
  // Why the store runs in memory only; empty when it keeps a file.
  std::string MemoryOnlyReason();
  int64_t Now() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf::db
