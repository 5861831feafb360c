#pragma once
// What the backup tests share: a client that writes one deck flat out while
// a backup is taken, and the check of a store restored from that backup.
// Each write sets "a" and "b" to its number and marks the number in "log", in
// one update: a store restored to one state of the tree has a == b and a log
// of every write from 0 to a, and it holds every write acknowledged before
// the backup began.
#include "account_calls.hpp"
#include "ws_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

namespace hf::testing {

class DeckWriter {
 public:
  // Writes into `deck` on the server at `port`, its connection first
  // signed in with the account call `sign_in`.
  DeckWriter(uint16_t port, nlohmann::json sign_in, std::string deck)
      : thread_([this, port, sign_in = std::move(sign_in), deck = std::move(deck)] { Run(port, sign_in, deck); }) {}
  ~DeckWriter() { Stop(); }
  DeckWriter(const DeckWriter&) = delete;
  DeckWriter& operator=(const DeckWriter&) = delete;

  // The number of the last write acknowledged (-1: none yet).
  int Acked() const { return acked_; }
  // Until the write numbered `n` is acknowledged, or the writer has failed.
  void WaitFor(int n) const {
    while (acked_ < n && !failed_) std::this_thread::yield();
  }
  // Stops it; why it failed, "" when every write it made was acknowledged.
  std::string Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return error_;
  }

 private:
  void Run(uint16_t port, const nlohmann::json& sign_in, const std::string& deck) {
    WsClient c;
    if (!c.Connect(port)) return Fail("cannot connect");
    if (c.Call(sign_in)["ok"] != true) return Fail("cannot sign in");
    for (int i = 0; !stop_; ++i) {
      nlohmann::json r =
          c.Call({{"op", "db.update"}, {"path", deck}, {"updates", {{"a", i}, {"b", i}, {"log/" + std::to_string(i), true}}}});
      if (r["ok"] != true) return Fail(r.dump());
      acked_ = i;
    }
  }
  void Fail(std::string why) {
    error_ = std::move(why);  // read once the thread is joined
    failed_ = true;
  }

  std::atomic<int> acked_{-1};
  std::atomic<bool> stop_{false}, failed_{false};
  std::string error_;
  std::thread thread_;  // last: it starts once the rest is in place
};

// The deck as a store restored from a backup holds it, read by `email` signed
// in on the server at `port`: one state, with every write acknowledged
// before the backup began (`acked_before`).
inline void ExpectRestoredDeck(uint16_t port, const std::string& email, const std::string& deck, int acked_before) {
  WsClient c;
  ASSERT_TRUE(c.Connect(port));
  ASSERT_EQ(SignIn(c, email)["ok"], true);
  const nlohmann::json v = c.Call({{"op", "db.get"}, {"path", deck}})["value"];
  ASSERT_TRUE(v.is_object()) << v.dump();
  const int a = v["a"], b = v["b"];
  EXPECT_EQ(a, b) << "one write seen by half";
  EXPECT_GE(a, acked_before) << "a write acknowledged before the backup began is missing";
  std::set<int> logged;
  for (const auto& [key, value] : v["log"].items()) logged.insert(std::stoi(key));
  ASSERT_EQ(logged.size(), static_cast<size_t>(a + 1)) << "the log is not every write from 0 to " << a;
  EXPECT_EQ(*logged.begin(), 0);
  EXPECT_EQ(*logged.rbegin(), a);
}

}  // namespace hf::testing
