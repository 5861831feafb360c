// Benchmarks of the embedded realtime database.
//
//   write-to-listener latency      BM_WriteToListener
//   last 10 of 100,000 by a child  BM_LastTenOf100k (through the service) and BM_TreeLastTenOf100k (the index alone)
//   one-shot read of 1,000 children BM_ReadThousandChildren (BM_CopyThousandChildren: the copy alone)
//   memory per 100,000 records     BM_MemoryPer100k (heap in use, counters), BM_FilePer100k (bytes on disk, reopen time)
#include "platform/database/embedded_database.hpp"
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>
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
