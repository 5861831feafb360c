#pragma once
// The game's database as it works against a server that predates selections
// by value: every query is sent as the network client sends it, answered as
// such a server answers (the fields it does not know ignored: the whole
// order), and cut down on the game's side with the network client's own
// selection (db::SelectByValue). Listeners are told only when what they
// select changed, as the network client tells them. Everything else goes to
// the embedded store beneath, unchanged.
#include <atomic>
#include <optional>
#include <memory>

#include "platform/database/database.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"

namespace hf::testing {

class OlderStore final : public db::Database {
 public:
  explicit OlderStore(db::Database& under) : under_(under) {}

  // Queries as the older server took them.
  size_t QueriesSeen() const { return queries_; }

  void CheckReady(db::ReadyCallback done) override { under_.CheckReady(std::move(done)); }
  bool Settle(std::chrono::milliseconds deadline) override { return under_.Settle(deadline); }
  void Shutdown(std::chrono::milliseconds deadline) override { under_.Shutdown(deadline); }
  void Set(const std::string& path, db::Value value, db::WriteCallback done) override {
    under_.Set(path, std::move(value), std::move(done));
  }
  void Update(const std::string& path, db::Value updates, db::WriteCallback done) override {
    under_.Update(path, std::move(updates), std::move(done));
  }
  std::string NewPushKey() override { return under_.NewPushKey(); }

  void Read(const db::QuerySpec& query, db::ReadCallback done) override {
    if (!Selects(query)) return under_.Read(query, std::move(done));
    under_.Read(AsOlderServer(query), [query, done = std::move(done)](const db::ReadResult& r) {
      db::ReadResult out = r;
      if (r.ok()) out.snapshot = Selected(query, r.snapshot);
      done(out);
    });
  }

  db::ListenerId Listen(const db::QuerySpec& query, db::ValueListener listener) override {
    if (!Selects(query)) return under_.Listen(query, std::move(listener));
    auto last = std::make_shared<std::optional<db::Value>>();
    return under_.Listen(AsOlderServer(query), [query, last, listener = std::move(listener)](const db::ValueEvent& e) {
      if (!e.ok()) return listener(e);
      db::Snapshot selected = Selected(query, e.snapshot);
      // The order is part of what was told: the value with its keys in order.
      db::Value told = {{"v", selected.GetValue()}, {"o", Keys(selected)}};
      if (*last && db::StrictEqual(**last, told)) return;
      *last = told;
      listener(db::ValueEvent{{}, selected});
    });
  }
  void Unlisten(db::ListenerId id) override { under_.Unlisten(id); }

 private:
  bool Selects(const db::QuerySpec& q) {
    if (!q.equal_to) return false;
    ++queries_;
    return true;
  }
  // What the network client sends, less what an older server ignores.
  static db::QuerySpec AsOlderServer(db::QuerySpec q) {
    q.equal_to.reset();
    q.limit_to_first.reset();
    q.limit_to_last.reset();  // kept back with a selection by value
    return q;
  }
  static db::Value Keys(const db::Snapshot& s) {
    db::Value keys = db::Value::array();
    for (const auto& c : s.Children()) keys.push_back(c.Key());
    return keys;
  }
  static db::Snapshot Selected(const db::QuerySpec& q, const db::Snapshot& whole) {
    auto value = std::make_shared<const db::Value>(whole.GetValue());
    auto order = std::make_shared<std::vector<std::string>>();
    for (const auto& c : whole.Children()) order->push_back(c.Key());
    std::shared_ptr<const db::Value> v = value;
    std::shared_ptr<const std::vector<std::string>> o = order;
    db::SelectByValue(q, &v, &o);
    return db::Snapshot(whole.Key(), v, o);
  }

  db::Database& under_;
  std::atomic<size_t> queries_{0};
};

}  // namespace hf::testing
