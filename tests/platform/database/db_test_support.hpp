#pragma once
// Shared fixture of the database tests: an embedded store in a fresh folder,
// an injectable clock, and the test thread acting as the frame thread.
#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

namespace hf::db::testing {

inline std::filesystem::path FreshDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("hf_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Records what a value listener was told and on which thread.
struct Recorder {
  std::vector<ValueEvent> events;
  std::vector<std::thread::id> threads;
  ValueListener Callback() {
    return [this](const ValueEvent& e) {
      events.push_back(e);
      threads.push_back(std::this_thread::get_id());
    };
  }
  const Value& Last() const { return events.back().snapshot.GetValue(); }
};

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetQuiet(true);
    log::Clear();
    dir_ = FreshDir("db");
    Open();
  }
  void TearDown() override {
    db_.reset();
    frames_.Drain();
    std::filesystem::remove_all(dir_);
  }

  void Open(bool persistent = true) {
    db_.reset();
    EmbeddedOptions o;
    o.clock = [this] { return now_ms_.load(); };
    o.push_seed = 42;
    db_ = std::make_unique<EmbeddedDatabase>(frames_, persistent ? dir_ : std::filesystem::path(), o);
  }

  // Waits for the service, then runs the frame thread's queue (this thread).
  void Pump() {
    db_->Settle();
    frames_.Drain();
  }

  ReadResult Get(const Query& q) {
    std::promise<ReadResult> p;
    q.Get([&](const ReadResult& r) { p.set_value(r); });
    return p.get_future().get();
  }
  Value Read(const std::string& path) { return Get(db_->Ref(path)).snapshot.GetValue(); }

  WriteResult Wait(const std::function<void(WriteCallback)>& write) {
    std::promise<WriteResult> p;
    write([&](const WriteResult& r) { p.set_value(r); });
    return p.get_future().get();
  }
  WriteResult SetNow(const std::string& path, Value v) {
    return Wait([&](WriteCallback cb) { db_->Ref(path).Set(std::move(v), std::move(cb)); });
  }
  WriteResult UpdateNow(const std::string& path, Value v) {
    return Wait([&](WriteCallback cb) { db_->Ref(path).UpdateChildren(std::move(v), std::move(cb)); });
  }

  engine::FrameQueue frames_;
  std::filesystem::path dir_;
  std::atomic<int64_t> now_ms_{1'700'000'000'000};
  std::unique_ptr<EmbeddedDatabase> db_;
};

}  // namespace hf::db::testing
