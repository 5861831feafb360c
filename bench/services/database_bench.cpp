// Benchmarks of the embedded realtime database.
//
//   write-to-listener latency      BM_WriteToListener
//   last 10 of 100,000 by a child  BM_LastTenOf100k (through the service) and BM_TreeLastTenOf100k (the index alone)
//                                  BM_LastTenOf100kPolled (the caller polls), BM_SqliteLastTenOf100k (raw SQLite)
//   the hand-off to the service     BM_HandOff (a read of one number)
//   one-shot read of 1,000 children BM_ReadThousandChildren (BM_CopyThousandChildren: the copy alone)
//   memory per 100,000 records     BM_MemoryPer100k (heap in use, counters), BM_FilePer100k (bytes on disk, reopen time)
//   reopening a saved store        BM_Reopen (10,000 / 100,000 records), BM_FirstQueryAfterReopen
#include "platform/database/embedded_database.hpp"
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

namespace {

using namespace hf;
using db::Value;

std::filesystem::path TempDir(const char* tag) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("hf_bench_") + tag + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A player record as the game writes it.
Value Record(int i) {
  return {{"Name", "Player" + std::to_string(i)}, {"Profile", i % 40}, {"Hak", 5},       {"Level", (i * 7919) % 151},
          {"DuelPuan", i % 977},                   {"DuelRekor", i % 300}, {"DuelSayısı", i % 50}, {"DuelSeri", i % 9},
          {"Maraton", i % 120}};
}

Value Records(int n) {
  Value all = Value::object();
  for (int i = 0; i < n; ++i) all["u" + std::to_string(1000000 + i)] = Record(i);
  return all;
}

db::ReadResult GetNow(const db::Query& q) {
  std::promise<db::ReadResult> p;
  q.Get([&](const db::ReadResult& r) { p.set_value(r); });
  return p.get_future().get();
}

size_t HeapInUse() { return mallinfo2().uordblks; }

// Arg 0: memory only or saved; arg 1: back to back (each write waits behind
// the previous commit) or on an idle store (the commit awaited untimed).
void BM_WriteToListener(benchmark::State& state) {
  log::SetQuiet(true);
  const bool persistent = state.range(0) != 0;
  const bool idle = state.range(1) != 0;
  const auto dir = TempDir("latency");
  engine::FrameQueue frames;
  {
    db::EmbeddedDatabase store(frames, persistent ? dir : std::filesystem::path());
    std::atomic<int64_t> seen{-1};
    auto room = store.Ref("Main/Rooms/r1");
    room.AddValueListener([&](const db::ValueEvent& e) {
      const auto& v = e.snapshot.Child("State").GetValue();
      if (v.is_number()) seen = v.get<int64_t>();
    });
    room.Set({{"State", 0}, {"PlayerA", "Ali"}, {"Board", {{"s1", 1}, {"s2", 2}}}});
    store.Settle();
    frames.Drain();
    int64_t i = 0;
    for (auto _ : state) {
      ++i;
      room.Child("State").Set(i);
      while (seen.load() != i) frames.Drain();  // the frame thread, draining as fast as it can
      if (idle) {
        state.PauseTiming();
        store.Settle();
        state.ResumeTiming();
      }
    }
    state.SetLabel(std::string(persistent ? "saved to SQLite" : "memory only") +
                   (idle ? ", idle store" : ", back to back"));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteToListener)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LastTenOf100k(benchmark::State& state) {
  log::SetQuiet(true);
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Scores").Set(Records(100000));
  auto query = store.Ref("Main/Scores").OrderByChild("Level").LimitToLast(10);
  GetNow(query);  // the first query builds the index
  size_t rows = 0;
  for (auto _ : state) {
    auto r = GetNow(query);
    rows = r.snapshot.ChildrenCount();
    benchmark::DoNotOptimize(rows);
  }
  // A write between queries moves one index entry; the query stays cheap.
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LastTenOf100k)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The caller of BM_LastTenOf100kPolled watches for the answer as a frame
// loop does, instead of sleeping on a future (GetNow): the figure is the
// store's own hand-off and work, without a thread woken on the caller's side.
db::ReadResult GetPolled(const db::Query& q) {
  std::atomic<bool> done{false};
  db::ReadResult out;
  q.Get([&](const db::ReadResult& r) {
    out = r;
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return out;
}

void BM_LastTenOf100kPolled(benchmark::State& state) {
  log::SetQuiet(true);
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Scores").Set(Records(100000));
  auto query = store.Ref("Main/Scores").OrderByChild("Level").LimitToLast(10);
  GetNow(query);
  size_t rows = 0;
  for (auto _ : state) {
    auto r = GetPolled(query);
    rows = r.snapshot.ChildrenCount();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LastTenOf100kPolled)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The hand-off alone: a one-shot read of a node holding one number, the caller
// sleeping on a future (arg 0) or polling (arg 1).
void BM_HandOff(benchmark::State& state) {
  log::SetQuiet(true);
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Other").Set(1);
  auto other = store.Ref("Main/Other");
  GetNow(other);
  const bool polled = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(polled ? GetPolled(other) : GetNow(other));
  state.SetLabel(polled ? "the caller polls" : "the caller waits on a future");
}
BENCHMARK(BM_HandOff)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same last-10 query as BM_LastTenOf100k with raw SQLite: a table of the
// same records, one column per field, an index on (Level, key), the ten rows
// read column by column. The comparison for BM_LastTenOf100k.
void BM_SqliteLastTenOf100k(benchmark::State& state) {
  const auto dir = TempDir("rawsqlite");
  sqlite3* raw = nullptr;
  sqlite3_open((dir / "raw.sqlite3").c_str(), &raw);
  sqlite3_exec(raw,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE scores(key TEXT PRIMARY KEY NOT NULL, Name TEXT, Profile INTEGER, Hak INTEGER,"
               " Level INTEGER, DuelPuan INTEGER, DuelRekor INTEGER, DuelSayisi INTEGER, DuelSeri INTEGER,"
               " Maraton INTEGER) WITHOUT ROWID;"
               "CREATE INDEX scores_level ON scores(Level, key);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(raw, "INSERT INTO scores VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)", -1, &insert, nullptr);
  const Value records = Records(100000);
  for (const auto& [key, r] : records.items()) {
    sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    const std::string name = r["Name"].get<std::string>();
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    int column = 3;
    for (const char* f : {"Profile", "Hak", "Level", "DuelPuan", "DuelRekor", "DuelSayısı", "DuelSeri", "Maraton"})
      sqlite3_bind_int64(insert, column++, r[f].get<int64_t>());
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(raw, "SELECT * FROM scores ORDER BY Level DESC, key DESC LIMIT 10", -1, &query, nullptr);
  struct Row {
    std::string key, name;
    int64_t fields[8];
  };
  std::vector<Row> rows;
  for (auto _ : state) {
    rows.clear();
    while (sqlite3_step(query) == SQLITE_ROW) {
      Row row;
      row.key = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
      row.name = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
      for (int c = 0; c < 8; ++c) row.fields[c] = sqlite3_column_int64(query, 2 + c);
      rows.push_back(std::move(row));
    }
    sqlite3_reset(query);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  sqlite3_finalize(query);
  sqlite3_close(raw);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteLastTenOf100k)->Unit(benchmark::kMicrosecond);

void BM_LastTenOf100kWithAWriteBetween(benchmark::State& state) {
  log::SetQuiet(true);
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Scores").Set(Records(100000));
  auto query = store.Ref("Main/Scores").OrderByChild("Level").LimitToLast(10);
  GetNow(query);
  int i = 0;
  for (auto _ : state) {
    store.Ref("Main/Scores/u" + std::to_string(1000000 + (i * 31) % 100000) + "/Level").Set(i % 200);
    ++i;
    benchmark::DoNotOptimize(GetNow(query));
  }
}
BENCHMARK(BM_LastTenOf100kWithAWriteBetween)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TreeLastTenOf100k(benchmark::State& state) {
  db::detail::Tree tree;
  tree.Exchange({"Main", "Scores"}, db::Normalized(Records(100000)));
  const db::detail::Path scores{"Main", "Scores"}, level{"Level"};
  tree.Select(scores, level, 10);
  for (auto _ : state) benchmark::DoNotOptimize(tree.Select(scores, level, 10));
}
BENCHMARK(BM_TreeLastTenOf100k)->Unit(benchmark::kMicrosecond);

void BM_TreeFirstQueryBuildsTheIndex(benchmark::State& state) {
  db::detail::Tree tree;
  tree.Exchange({"Main", "Scores"}, db::Normalized(Records(100000)));
  const db::detail::Path scores{"Main", "Scores"}, level{"Level"};
  for (auto _ : state) {
    tree.Exchange({"Main", "Scores", "u1000000", "Hak"}, Value(4));
    tree.Exchange({"Main", "Other"}, Value(1));
    state.PauseTiming();
    // Rewriting "Main" drops the index; the next query rebuilds it.
    Value main = tree.Find({"Main"}) ? *tree.Find({"Main"}) : Value();
    tree.Exchange({"Main"}, std::move(main));
    state.ResumeTiming();
    benchmark::DoNotOptimize(tree.Select(scores, level, 10));
  }
}
BENCHMARK(BM_TreeFirstQueryBuildsTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadThousandChildren(benchmark::State& state) {
  log::SetQuiet(true);
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Scores").Set(Records(1000));
  auto scores = store.Ref("Main/Scores");
  for (auto _ : state) {
    auto r = GetNow(scores);
    benchmark::DoNotOptimize(r.snapshot.ChildrenCount());
  }
}
BENCHMARK(BM_ReadThousandChildren)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What BM_ReadThousandChildren spends on the value itself: a deep copy (on
// the service thread) and its destruction (on the reader's thread).
void BM_CopyThousandChildren(benchmark::State& state) {
  const Value records = Records(1000);
  for (auto _ : state) {
    Value copy = records;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyThousandChildren)->Unit(benchmark::kMicrosecond);

void BM_MemoryPer100k(benchmark::State& state) {
  log::SetQuiet(true);
  for (auto _ : state) {
    engine::FrameQueue frames;
    const size_t before = HeapInUse();
    auto store = std::make_unique<db::EmbeddedDatabase>(frames, std::filesystem::path());
    {
      Value records = Records(100000);
      store->Ref("Main/Scores").Set(std::move(records));
    }
    store->Settle();
    const size_t tree = HeapInUse() - before;
    GetNow(store->Ref("Main/Scores").OrderByChild("Level").LimitToLast(10));
    const size_t with_index = HeapInUse() - before;
    state.counters["tree_MB"] = static_cast<double>(tree) / 1e6;
    state.counters["tree_bytes_per_record"] = static_cast<double>(tree) / 1e5;
    state.counters["one_index_MB"] = static_cast<double>(with_index - tree) / 1e6;
    store.reset();
  }
}
BENCHMARK(BM_MemoryPer100k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FilePer100k(benchmark::State& state) {
  log::SetQuiet(true);
  const auto dir = TempDir("file");
  for (auto _ : state) {
    engine::FrameQueue frames;
    {
      db::EmbeddedDatabase store(frames, dir);
      store.Ref("Main/Scores").Set(Records(100000));
      store.Settle();
    }
    size_t bytes = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) bytes += f.file_size();
    const auto t0 = std::chrono::steady_clock::now();
    {
      db::EmbeddedDatabase store(frames, dir);
      store.Settle();  // loaded
      state.counters["reopen_s"] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["file_bytes_per_record"] = static_cast<double>(bytes) / 1e5;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FilePer100k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Scaling: a write below a watched node of N children until the listener
// hears it, and a one-shot read of all N children.
void BM_WriteBelowWatchedNode(benchmark::State& state) {
  log::SetQuiet(true);
  const int n = static_cast<int>(state.range(0));
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Scores").Set(Records(n));
  store.Settle();
  std::atomic<int64_t> seen{-1};
  auto scores = store.Ref("Main/Scores");
  scores.AddValueListener([&](const db::ValueEvent& e) {
    const auto& v = e.snapshot.Child("u1000000").Child("Hak").GetValue();
    if (v.is_number()) seen = v.get<int64_t>();
  });
  store.Settle();
  frames.Drain();
  int64_t i = 100;
  for (auto _ : state) {
    ++i;
    scores.Child("u1000000").Child("Hak").Set(i);
    while (seen.load() != i) frames.Drain();
  }
  state.counters["children"] = n;
}
BENCHMARK(BM_WriteBelowWatchedNode)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadAllChildren(benchmark::State& state) {
  log::SetQuiet(true);
  const int n = static_cast<int>(state.range(0));
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Scores").Set(Records(n));
  store.Settle();
  auto scores = store.Ref("Main/Scores");
  for (auto _ : state) {
    auto r = GetNow(scores);
    benchmark::DoNotOptimize(r.snapshot.ChildrenCount());
  }
  state.counters["children"] = n;
  state.counters["per_child"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadAllChildren)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-shot read of all N children that then visits each of them and reads
// one of its fields, as a reader of a leaderboard does.
void BM_ReadAndVisitAllChildren(benchmark::State& state) {
  log::SetQuiet(true);
  const int n = static_cast<int>(state.range(0));
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, {});
  store.Ref("Main/Scores").Set(Records(n));
  store.Settle();
  auto scores = store.Ref("Main/Scores");
  for (auto _ : state) {
    auto r = GetNow(scores);
    int64_t sum = 0;
    for (const auto& child : r.snapshot.Children()) sum += child.Child("Level").GetValue().get<int64_t>();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["children"] = n;
  state.counters["per_child"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadAndVisitAllChildren)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Heap in use per record of a node of N player records (memory-only store,
// no index, nothing read).
void BM_BytesPerRecord(benchmark::State& state) {
  log::SetQuiet(true);
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    engine::FrameQueue frames;
    malloc_trim(0);
    const size_t before = HeapInUse();
    auto store = std::make_unique<db::EmbeddedDatabase>(frames, std::filesystem::path());
    store->Ref("Main/Scores").Set(Records(n));
    store->Settle();
    const size_t after = HeapInUse();
    state.counters["bytes_per_record"] = (static_cast<double>(after) - static_cast<double>(before)) / n;
    store.reset();
  }
  state.counters["children"] = n;
}
BENCHMARK(BM_BytesPerRecord)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Reopening a saved store of N player records (9 plain values each) until it
// has loaded, and the first ordered query after a reopen of a store whose
// query had been used before it was closed.
void SaveRecords(const std::filesystem::path& dir, int n, bool query_used) {
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, dir);
  store.Ref("Main/Scores").Set(Records(n));
  if (query_used) GetNow(store.Ref("Main/Scores").OrderByChild("Level").LimitToLast(10));
  store.Ref("Main/Other").Set(1);  // a write after the query
  store.Settle();
}

void BM_Reopen(benchmark::State& state) {
  log::SetQuiet(true);
  const int n = static_cast<int>(state.range(0));
  const auto dir = TempDir("reopen");
  SaveRecords(dir, n, /*query_used=*/true);
  engine::FrameQueue frames;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto store = std::make_unique<db::EmbeddedDatabase>(frames, dir);
    if (!store->IsPersistent()) state.SkipWithError("the file did not load");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    store.reset();  // not timed
  }
  state.counters["records"] = n;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Reopen)->Arg(10000)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstQueryAfterReopen(benchmark::State& state) {
  log::SetQuiet(true);
  const int n = static_cast<int>(state.range(0));
  const auto dir = TempDir("firstquery");
  SaveRecords(dir, n, /*query_used=*/true);
  engine::FrameQueue frames;
  size_t rows = 0;
  for (auto _ : state) {
    auto store = std::make_unique<db::EmbeddedDatabase>(frames, dir);
    store->Settle();  // loaded (not timed)
    const auto t0 = std::chrono::steady_clock::now();
    rows = GetNow(store->Ref("Main/Scores").OrderByChild("Level").LimitToLast(10)).snapshot.ChildrenCount();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    store.reset();
  }
  state.counters["records"] = n;
  state.counters["rows"] = static_cast<double>(rows);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstQueryAfterReopen)->Arg(10000)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);


}  // namespace
