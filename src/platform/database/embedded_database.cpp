#include "platform/database/embedded_database.hpp"
#include "platform/database/fan_out.hpp"

#include "platform/database/node_file.hpp"
#include "platform/database/push_key.hpp"
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace hf::db {

using detail::Item;
using detail::Path;

Clock SystemClock() {
  return [] {
    using namespace std::chrono;
    return static_cast<int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  };
}

namespace {

constexpr size_t kMaxBatch = 512;
// How long the service thread watches for more work after a batch before it
// sleeps.
constexpr std::chrono::microseconds kWatch{50};
// How often changes that could not be saved are tried again while no other
// work comes (every batch tries them too).
constexpr std::chrono::seconds kSaveRetry{5};

std::string LastKey(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

using detail::Same;

struct Listener {
  ListenerId id = 0;
  QuerySpec query;
  Path path;
  std::optional<Path> order_by;
  ValueListener callback;
  std::atomic<bool> alive{true};
  // Service thread only: what a query listener was last told.
  Item last_value;
  std::shared_ptr<const std::vector<std::string>> last_order;
};

using Part = WritePart;

struct Op {
  enum class Kind { Ready, Read, Write, Attach, Detach, Release };
  Kind kind = Kind::Read;
  std::string path;
  QuerySpec query;
  std::vector<Part> parts;
  std::string error;
  ReadCallback read_done;
  WriteCallback write_done;
  ReadyCallback ready_done;
  std::shared_ptr<Listener> listener;
};

struct Fault {
  std::string path;
  Operation op;
  Status status;
  std::string error;
};

struct Computed {
  Snapshot snapshot;
  Item value;
  std::shared_ptr<const std::vector<std::string>> order;
};

struct Applied {
  const Path* path;
  Item old;
  bool changed;
};

// The rows of a node are written from a value of their own, made for the
// write and dropped after it (the tree keeps no copy).
bool WriteRows(detail::NodeFile& file, const Path& path, const Item& now, const std::vector<size_t>& replaced_plain) {
  if (!now.exists()) return file.Write(path, nullptr, replaced_plain);
  if (!now.is_object()) return file.Write(path, &now.plain(), replaced_plain);
  const Value value = now.ToValue();
  return file.Write(path, &value, replaced_plain);
}

}  // namespace

struct EmbeddedDatabase::Impl {
  Impl(engine::FrameQueue& f, std::filesystem::path dir, EmbeddedOptions o)
      : frames(f), data_dir(std::move(dir)), options(std::move(o)), push(options.push_seed) {
    if (!options.clock) options.clock = SystemClock();
  }

  engine::FrameQueue& frames;
  const std::filesystem::path data_dir;
  EmbeddedOptions options;
  PushKeyGenerator push;

  // Service thread only.
  detail::Tree tree;
  std::unique_ptr<detail::NodeFile> file;
  std::string memory_reason;
  std::map<std::string, std::vector<std::shared_ptr<Listener>>> by_path;
  bool in_transaction = false;  // of the batch being processed
  bool index_save_failed = false;
  // Nodes changed in the tree whose rows are not committed yet: those of the
  // batch being processed, and those of earlier batches whose commit failed
  // (a full disk), written again with every later transaction until one
  // commits.
  std::set<Path> batch_changed;
  std::set<Path> unsaved;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<Op> queue;
  size_t in_flight = 1;  // loading the file
  bool stopping = false;
  // The hand-off: after a batch the service thread keeps watching `queued`
  // for a moment (kWatch) before it sleeps on `wake`, so that an operation
  // issued meanwhile is taken without waking a thread; `sleeping` tells
  // Enqueue whether to wake it.
  bool sleeping = false;
  std::atomic<size_t> queued{0};
  std::atomic<bool> stop_requested{false};
  bool holding = false;
  std::vector<std::function<void()>> held;
  std::vector<Fault> faults;
  std::unordered_map<ListenerId, std::shared_ptr<Listener>> listeners;
  std::atomic<ListenerId> next_id{1};
  std::atomic<bool> persistent{false};
  std::string save_problem;  // under `mutex`: why changes are waiting to be saved
  std::thread thread;

  // ------------------------------------------------------- any thread

  void Enqueue(Op op) {
    bool wake_it = false;
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(op));
      ++in_flight;
      queued.store(queue.size(), std::memory_order_release);
      wake_it = sleeping;
    }
    if (wake_it) wake.notify_one();
  }

  std::optional<Fault> TakeFault(Operation kind, const std::string& path) {
    std::lock_guard lock(mutex);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      const bool kind_ok = it->op == kind || (it->op == Operation::Any && kind != Operation::ReadyCheck);
      if (kind_ok && (kind == Operation::ReadyCheck || it->path == path)) {
        Fault f = *it;
        faults.erase(it);
        return f;
      }
    }
    return std::nullopt;
  }

  bool WaitIdle(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex);
    return idle.wait_for(lock, deadline, [&] { return in_flight == 0; });
  }

  // ------------------------------------------------------- service thread

  // Returns as soon as work is queued or a stop is asked for, or after
  // kWatch without either. Costs one core for that moment at most, once per
  // batch; a thread woken from sleep costs tens of microseconds instead.
  void WatchForWork() {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (int spins = 1;; ++spins) {
      if (queued.load(std::memory_order_acquire) != 0 || stop_requested.load(std::memory_order_relaxed)) return;
      if (spins % 64 == 0) {
        if (std::chrono::steady_clock::now() >= until) return;
        std::this_thread::yield();  // other threads first on a busy machine
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }

  void Run() {
    Load();
    for (;;) {
      std::vector<Op> batch;
      WatchForWork();
      {
        std::unique_lock lock(mutex);
        auto ready = [&] { return stopping || !queue.empty(); };
        sleeping = true;
        bool woken = true;
        if (unsaved.empty()) {
          wake.wait(lock, ready);
        } else {
          woken = wake.wait_for(lock, kSaveRetry, ready);
        }
        sleeping = false;
        if (!woken) {
          // Nothing to do but the changes still waiting: try to save them
          // (the disk may have room again).
          lock.unlock();
          Process(batch);
          continue;
        }
        if (queue.empty()) {
          lock.unlock();
          if (!unsaved.empty()) Process(batch);  // a last try before stopping
          return;
        }
        while (!queue.empty() && batch.size() < kMaxBatch) {
          batch.push_back(std::move(queue.front()));
          queue.pop_front();
        }
        queued.store(queue.size(), std::memory_order_release);
      }
      Process(batch);
      {
        std::lock_guard lock(mutex);
        in_flight -= batch.size();
        if (in_flight == 0) idle.notify_all();
      }
    }
  }

  void Load() {
    if (data_dir.empty()) {
      memory_reason = "no data folder";
    } else {
      const auto where = data_dir / options.file_name;
      std::string error;
      file = detail::NodeFile::Open(where, &error);
      if (!file) {
        memory_reason = error;
        log::Error("database: " + error + "; running in memory only");
      } else if (std::vector<std::string> skipped; !file->Load(tree, &skipped, &error)) {
        memory_reason = where.string() + " is damaged (" + error + ")";
        log::Error("database: " + memory_reason + "; running in memory only, the file is left as it was");
        file.reset();
        tree = detail::Tree();
      } else {
        // A damaged row costs its own value only: it stays in the file as it
        // was, and a later write at its path replaces it.
        for (const auto& path : skipped)
          log::Error("database: " + where.string() + ": skipped the damaged row at " + Quoted(path));
        persistent = true;
      }
    }
    std::lock_guard lock(mutex);
    if (--in_flight == 0) idle.notify_all();
  }

  // Begins the batch's transaction and writes into it what earlier batches
  // could not save. A node whose ancestor is waiting too is written with it.
  bool BeginTransaction() {
    in_transaction = file->Begin();
    if (!in_transaction) return false;
    const Path* covering = nullptr;
    for (const Path& path : unsaved) {
      if (covering && detail::IsPrefix(*covering, path)) continue;
      covering = &path;
      // Rows of ancestors that held plain values go: the tree has objects
      // (or nothing) there now, or the ancestor would be waiting itself.
      std::vector<size_t> ancestors(path.size());
      for (size_t depth = 0; depth < path.size(); ++depth) ancestors[depth] = depth;
      if (!WriteRows(*file, path, tree.Get(path), ancestors)) return false;
    }
    return true;
  }

  // After the batch: the rows are committed, or every change stays waiting
  // for the next try. Returns the reason of a failure.
  std::string FinishTransaction(bool save_ok) {
    std::string why;
    if (!save_ok) {
      why = "cannot save a write: " + file->Error();
    } else if (in_transaction && !file->Commit()) {
      why = "cannot commit: " + file->Error();
    }
    if (why.empty()) {
      if (!unsaved.empty()) log::Info("database: the changes waiting to be saved are saved");
      unsaved.clear();
      batch_changed.clear();
      SetSaveProblem({});
      return {};
    }
    if (in_transaction) file->Rollback();
    in_transaction = false;
    if (unsaved.empty()) log::Error("database: " + why + "; the changes are kept and saved again with the next ones");
    unsaved.merge(batch_changed);
    batch_changed.clear();
    SetSaveProblem(why);
    return why;
  }

  void SetSaveProblem(std::string why) {
    std::lock_guard lock(mutex);
    save_problem = std::move(why);
  }

  Computed Compute(const QuerySpec& q, const Path& path, const std::optional<Path>& order_by) {
    // The snapshot shares the tree's nodes: no copy of the value.
    Computed c;
    const std::string key = LastKey(q.path);
    Item node = tree.Get(path);
    auto data = std::make_shared<detail::SnapshotData>();
    if (!q.IsQuery()) {
      c.value = node;
      data->item = std::move(node);
      c.snapshot = Snapshot(key, std::move(data));
      return c;
    }
    const size_t indexes = tree.IndexCount();
    auto keys = std::make_shared<std::vector<std::string>>(
        q.equal_to && order_by
            ? tree.SelectEqual(path, *order_by, detail::OrderValue::Of(q.equal_to.get()), q.limit_to_first,
                               q.limit_to_last)
            : tree.Select(path, order_by, q.limit_to_last));
    // A query that built an index is remembered, to build it while loading.
    if (file && order_by && tree.IndexCount() > indexes) file->NoteIndex(path, *order_by);
    if (!keys->empty()) {
      // The selected children, in key order, make the result's node.
      std::vector<const detail::Entry*> picked;
      picked.reserve(keys->size());
      for (const auto& k : *keys) picked.push_back(node.object()->Find(k));
      std::sort(picked.begin(), picked.end(),
                [](const detail::Entry* a, const detail::Entry* b) { return CompareKeys(a->key(), b->key()) < 0; });
      std::vector<detail::Entry> entries;
      entries.reserve(picked.size());
      for (const auto* e : picked) entries.push_back(*e);
      c.value = Item(detail::Node::Build(std::move(entries)));
    }
    c.order = std::move(keys);
    data->item = c.value;
    data->order = c.order;
    c.snapshot = Snapshot(key, std::move(data));
    return c;
  }

  void Post(const std::shared_ptr<Listener>& l, ValueEvent event) {
    frames.Post([l, event = std::move(event)] {
      if (l->alive.load(std::memory_order_acquire) && l->callback) l->callback(event);
    });
  }

  // Which listeners a write changed, each once, in the order they were added.
  void Notify(const std::vector<Applied>& applied) {
    std::map<ListenerId, std::shared_ptr<Listener>> affected;
    auto add_all = [&](const std::vector<std::shared_ptr<Listener>>& ls) {
      for (const auto& l : ls) affected.emplace(l->id, l);
    };
    for (const auto& a : applied) {
      if (!a.changed) continue;
      // Above, at and (where the part under them changed) below the node.
      detail::FanOut(
          by_path, *a.path, a.old, tree.Get(*a.path), [&](size_t, const std::string&, const auto& ls) { add_all(ls); },
          [&](const std::string&, const auto& ls) { add_all(ls); },
          [&](const std::string&, const auto& ls, const Item&) { add_all(ls); });
    }
    std::map<std::string, Computed> cache;
    for (const auto& [id, l] : affected) {
      std::string cache_key = l->query.path;
      cache_key += '\0';
      if (l->query.order_by) cache_key += *l->query.order_by;
      cache_key += '\0';
      if (l->query.limit_to_last) cache_key += std::to_string(*l->query.limit_to_last);
      cache_key += '\0';
      if (l->query.equal_to) cache_key += l->query.equal_to->dump();
      cache_key += '\0';
      if (l->query.limit_to_first) cache_key += std::to_string(*l->query.limit_to_first);
      auto it = cache.find(cache_key);
      if (it == cache.end()) it = cache.emplace(cache_key, Compute(l->query, l->path, l->order_by)).first;
      const Computed& c = it->second;
      if (l->query.IsQuery()) {
        // A query is told only when its selection changed.
        const bool same_order = (!c.order && !l->last_order) ||
                                (c.order && l->last_order && *c.order == *l->last_order);
        if (same_order && Same(c.value, l->last_value)) continue;
        l->last_value = c.value;
        l->last_order = c.order;
      }
      Post(l, ValueEvent{{}, c.snapshot});
    }
  }

  // Applies one write: the tree, then the listener reports, then the rows of
  // the batch's transaction. False when saving it failed.
  bool Apply(std::vector<Part>& parts, bool save) {
    const int64_t now = options.clock();
    std::vector<Applied> applied;
    std::vector<std::vector<size_t>> replaced_plain;
    applied.reserve(parts.size());
    for (auto& part : parts) {
      ResolveTimestamps(part.value, now);
      auto exchanged = tree.Exchange(part.path, std::move(part.value));
      const bool changed = !Same(exchanged.old, tree.Get(part.path));
      applied.push_back({&part.path, std::move(exchanged.old), changed});
      replaced_plain.push_back(std::move(exchanged.replaced_plain));
    }
    Notify(applied);
    if (!file) return true;
    for (const auto& a : applied)
      if (a.changed) batch_changed.insert(*a.path);
    if (!save) return true;
    if (!in_transaction && !BeginTransaction()) return false;
    for (size_t i = 0; i < applied.size(); ++i) {
      if (applied[i].changed && !WriteRows(*file, *applied[i].path, tree.Get(*applied[i].path), replaced_plain[i]))
        return false;
    }
    return true;
  }

  struct Done {
    std::function<void()> run;
    bool released = false;  // a held completion: never held again
  };

  void Process(std::vector<Op>& batch) {
    // The transaction begins with the batch's first saved write (Apply), after
    // that write's listener reports are posted.
    in_transaction = false;
    const bool saving = file != nullptr;
    bool save_ok = true;
    std::vector<std::shared_ptr<WriteResult>> unsaved_results;
    std::vector<Done> done;

    for (auto& op : batch) {
      try {
        ProcessOne(op, saving, save_ok, unsaved_results, done);
      } catch (const std::exception& e) {
        // Should not happen; still, every completion runs once. A callback
        // is moved out only when its completion is queued, so one still
        // here has not been.
        const std::string why = std::string("internal error: ") + e.what();
        log::Error("database: an operation on " + Quoted(op.path) + " failed: " + why);
        if (op.read_done) done.push_back({[cb = std::move(op.read_done), why] { cb(ReadResult{Status::Failed, why, {}}); }});
        if (op.write_done) done.push_back({[cb = std::move(op.write_done), why] { cb(WriteResult{Status::Failed, why}); }});
        if (op.ready_done)
          done.push_back({[cb = std::move(op.ready_done), why] { cb(ReadyResult{Readiness::Unavailable, why}); }});
      }
    }

    // Changes that earlier batches could not save are tried again with every
    // batch, with or without writes of its own.
    if (saving && save_ok && !in_transaction && !unsaved.empty()) save_ok = BeginTransaction();
    if (saving && (in_transaction || !save_ok)) {
      const std::string why = FinishTransaction(save_ok);
      if (!why.empty()) {
        for (auto& r : unsaved_results) {
          r->status = Status::Failed;
          r->error = "applied, not saved yet (kept and saved again later): " + why;
        }
      }
    }

    for (auto& d : done) {
      if (!d.released) {
        std::lock_guard lock(mutex);
        if (holding) {
          held.push_back(std::move(d.run));
          continue;
        }
      }
      log::RunSafely("database: a completion", d.run);
    }

    // Once per new index ever, after the batch's completions.
    if (saving && file->IndexesPending()) {
      const bool saved = file->SaveIndexes();
      if (!saved && !index_save_failed)
        log::Warning("database: cannot remember an ordered query's index (tried again later): " + file->Error());
      index_save_failed = !saved;
    }
  }

  void ProcessOne(Op& op, bool saving, bool& save_ok, std::vector<std::shared_ptr<WriteResult>>& unsaved_results,
                  std::vector<Done>& done) {
    switch (op.kind) {
      case Op::Kind::Ready: {
        ReadyResult r{Readiness::Available, !file            ? "embedded store, in memory only: " + memory_reason
                                            : unsaved.empty() ? std::string("embedded store")
                                                              : "embedded store, changes waiting to be saved"};
        if (auto f = TakeFault(Operation::ReadyCheck, {})) r = ReadyResult{Readiness::Unavailable, f->error};
        if (op.ready_done) done.push_back({[cb = std::move(op.ready_done), r] { cb(r); }});
        break;
      }
      case Op::Kind::Read: {
        ReadResult r;
        if (!op.error.empty()) {
          r.status = Status::Failed;
          r.error = op.error;
        } else if (auto f = TakeFault(Operation::Read, op.path)) {
          r.status = f->status;
          r.error = f->error;
        } else {
          std::optional<Path> order_by;
          if (op.query.order_by) order_by = SplitPath(*op.query.order_by);
          r.status = Status::Succeeded;
          r.snapshot = Compute(op.query, SplitPath(op.query.path), order_by).snapshot;
        }
        if (op.read_done) done.push_back({[cb = std::move(op.read_done), r = std::move(r)] { cb(r); }});
        break;
      }
      case Op::Kind::Write: {
        auto r = std::make_shared<WriteResult>();
        if (!op.error.empty()) {
          r->error = op.error;
        } else if (auto f = TakeFault(Operation::Write, op.path)) {
          r->status = f->status;
          r->error = f->error;
        } else {
          if (!Apply(op.parts, saving && save_ok)) save_ok = false;
          r->status = Status::Succeeded;
          if (saving) unsaved_results.push_back(r);
        }
        if (op.write_done) done.push_back({[cb = std::move(op.write_done), r] { cb(*r); }});
        break;
      }
      case Op::Kind::Attach: {
        auto& l = op.listener;
        if (!l->alive) break;
        std::string error = op.error;
        if (error.empty()) {
          if (auto f = TakeFault(Operation::Listen, op.path)) error = f->error;
        }
        if (!error.empty()) {
          Post(l, ValueEvent{error, Snapshot()});
          std::lock_guard lock(mutex);
          listeners.erase(l->id);
          break;
        }
        by_path[l->query.path].push_back(l);
        Computed c = Compute(l->query, l->path, l->order_by);
        l->last_value = c.value;
        l->last_order = c.order;
        Post(l, ValueEvent{{}, c.snapshot});
        break;
      }
      case Op::Kind::Detach: {
        auto it = by_path.find(op.listener->query.path);
        if (it == by_path.end()) break;
        auto& v = it->second;
        v.erase(std::remove(v.begin(), v.end(), op.listener), v.end());
        if (v.empty()) by_path.erase(it);
        break;
      }
      case Op::Kind::Release: {
        std::vector<std::function<void()>> now;
        {
          std::lock_guard lock(mutex);
          now.swap(held);
        }
        for (auto& fn : now) done.push_back({std::move(fn), true});
        break;
      }
    }
  }
};

// ------------------------------------------------------------ EmbeddedDatabase

EmbeddedDatabase::EmbeddedDatabase(engine::FrameQueue& frames, std::filesystem::path data_dir,
                                   EmbeddedOptions options)
    : impl_(std::make_unique<Impl>(frames, std::move(data_dir), std::move(options))) {
  impl_->thread = std::thread([this] { impl_->Run(); });
}

EmbeddedDatabase::~EmbeddedDatabase() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stop_requested.store(true, std::memory_order_relaxed);
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void EmbeddedDatabase::CheckReady(ReadyCallback done) {
  Op op;
  op.kind = Op::Kind::Ready;
  op.ready_done = std::move(done);
  impl_->Enqueue(std::move(op));
}

bool EmbeddedDatabase::Settle(std::chrono::milliseconds deadline) {
  if (std::this_thread::get_id() == impl_->thread.get_id()) {
    log::Warning("database: Settle called from a completion; ignored");
    return false;
  }
  if (impl_->WaitIdle(deadline)) return true;
  log::Warning("database: work still in flight after " + std::to_string(deadline.count()) + " ms");
  return false;
}

// Every write is saved by the service thread as it comes; this only waits
// for the ones issued (the destructor finishes the rest).
void EmbeddedDatabase::Shutdown(std::chrono::milliseconds deadline) { Settle(deadline); }

void EmbeddedDatabase::Read(const QuerySpec& query, ReadCallback done) {
  Op op;
  op.kind = Op::Kind::Read;
  op.path = query.path;
  op.query = query;
  op.error = CheckQuery(query);
  if (!op.error.empty()) log::Error("database: read of " + Quoted(query.path) + " refused: " + op.error);
  op.read_done = std::move(done);
  impl_->Enqueue(std::move(op));
}

void EmbeddedDatabase::Set(const std::string& path, Value value, WriteCallback done) {
  Op op;
  op.kind = Op::Kind::Write;
  op.path = path;
  op.error = PrepareSet(path, std::move(value), &op.parts);
  if (!op.error.empty()) log::Error("database: write to " + Quoted(path) + " refused: " + op.error);
  op.write_done = std::move(done);
  impl_->Enqueue(std::move(op));
}

void EmbeddedDatabase::Update(const std::string& path, Value updates, WriteCallback done) {
  Op op;
  op.kind = Op::Kind::Write;
  op.path = path;
  op.error = PrepareUpdate(path, std::move(updates), &op.parts);
  if (!op.error.empty()) log::Error("database: update of " + Quoted(path) + " refused: " + op.error);
  op.write_done = std::move(done);
  impl_->Enqueue(std::move(op));
}

ListenerId EmbeddedDatabase::Listen(const QuerySpec& query, ValueListener listener) {
  auto l = std::make_shared<Listener>();
  l->id = impl_->next_id++;
  l->query = query;
  l->path = SplitPath(query.path);
  if (query.order_by) l->order_by = SplitPath(*query.order_by);
  l->callback = std::move(listener);
  Op op;
  op.kind = Op::Kind::Attach;
  op.path = query.path;
  op.error = CheckQuery(query);
  if (!op.error.empty()) log::Error("database: listener at " + Quoted(query.path) + " refused: " + op.error);
  op.listener = l;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->listeners[l->id] = l;
  }
  impl_->Enqueue(std::move(op));
  return l->id;
}

void EmbeddedDatabase::Unlisten(ListenerId id) {
  std::shared_ptr<Listener> l;
  {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->listeners.find(id);
    if (it == impl_->listeners.end()) return;
    l = it->second;
    l->alive.store(false, std::memory_order_release);
    impl_->listeners.erase(it);
  }
  Op op;
  op.kind = Op::Kind::Detach;
  op.listener = std::move(l);
  impl_->Enqueue(std::move(op));
}

std::string EmbeddedDatabase::NewPushKey() { return impl_->push.Next(impl_->options.clock()); }

void EmbeddedDatabase::HoldCompletions(bool hold) {
  std::lock_guard lock(impl_->mutex);
  impl_->holding = hold;
}

void EmbeddedDatabase::ReleaseHeld() {
  Op op;
  op.kind = Op::Kind::Release;
  impl_->Enqueue(std::move(op));
}

std::size_t EmbeddedDatabase::HeldCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->held.size();
}

void EmbeddedDatabase::FailNext(std::string path, Operation op, Status status, std::string error) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back({std::move(path), op, status, std::move(error)});
}

bool EmbeddedDatabase::IsPersistent() {
  Settle();
  return impl_->persistent.load();
}

std::string EmbeddedDatabase::SaveProblem() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->save_problem;
}

std::string EmbeddedDatabase::MemoryOnlyReason() {
  Settle();  // the file is loaded, and memory_reason no longer changes
  return impl_->persistent.load() ? std::string() : impl_->memory_reason;
}

int64_t EmbeddedDatabase::Now() const { return impl_->options.clock(); }

}  // namespace hf::db
