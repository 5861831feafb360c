// Selections by value (orderBy with equalTo, and limitToFirst): what a
// subscriber holds is, after every write, exactly the children whose order
// value equals the one asked for, the first (or last) N in key order, and
// it is told exactly when that changes; a failed save puts it back.
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "server/tree_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace hf::server {
namespace {

using db::Value;

struct Recorder : Subscriber {
  std::vector<Value> got;
  void Deliver(Message m) override { got.push_back(Value::parse(*m)); }
};

// Saves until told to fail.
class FlakyStorage : public Storage {
 public:
  explicit FlakyStorage(bool* fail) : fail_(fail) {}
  bool Load(db::detail::Tree&, std::string*) override { return true; }
  bool Save(const std::vector<Change>&, std::string* error) override {
    if (*fail_) *error = "disk full";
    return !*fail_;
  }
  std::string Describe() const override { return "flaky"; }

 private:
  bool* fail_;
};

Query Selection(const std::string& path, const std::string& order_by, Value equal, std::optional<uint64_t> first,
                std::optional<size_t> last = std::nullopt) {
  Query q(db::QuerySpec{path, order_by, last, {}});
  q.equal_to = std::move(equal);
  q.limit_to_first = first;
  return q;
}

// What the selection holds, worked out from the whole node by hand.
Value Expected(const Value& node, const Query& q) {
  std::vector<std::string> keys;
  const db::detail::Path order_by = db::SplitPath(*q.spec.order_by);
  const db::detail::OrderValue want = db::detail::OrderValue::Of(&*q.equal_to);
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      const Value* at = db::detail::Lookup(*it, order_by);
      if (db::detail::Compare(db::detail::OrderValue::Of(at), want) == 0) keys.push_back(it.key());
    }
  }
  std::sort(keys.begin(), keys.end(), db::KeyLess());
  if (q.limit_to_first && keys.size() > *q.limit_to_first) keys.resize(*q.limit_to_first);
  if (q.spec.limit_to_last && keys.size() > *q.spec.limit_to_last)
    keys.erase(keys.begin(), keys.end() - static_cast<std::ptrdiff_t>(*q.spec.limit_to_last));
  Value value;
  for (const auto& k : keys) value[k] = node[k];
  return Value{{"value", value}, {"order", keys}};
}

TEST(Selections, ASelectionByValueHoldsExactlyTheMatchingChildrenAndIsToldExactlyWhenItChanges) {
  bool fail = false;
  TreeStore store(std::make_unique<FlakyStorage>(&fail), [] { return int64_t{1000}; });
  // The lobby's (the first open rooms), and others beside it: the last N,
  // all of them, a path as the order key, a text value, absent keys (null).
  const std::vector<Query> queries = {
      Selection("rooms", "State", 0, 3),          Selection("rooms", "State", 0, 1),
      Selection("rooms", "State", 0, std::nullopt, 2), Selection("rooms", "State", 5, std::nullopt),
      Selection("rooms", "o/k", "x", 2),          Selection("rooms", "State", nullptr, 2),
      Selection("rooms", "State", 0, 100000000000),
  };
  std::vector<Recorder> subs(queries.size() * 2);
  for (size_t i = 0; i < subs.size(); ++i) store.Subscribe(&subs[i], 1, queries[i % queries.size()]);
  // Two subscribers of one value share one kept selection.
  EXPECT_EQ(store.FilterCount(), 4u);
  auto whole = [&] { return store.Read(db::QuerySpec{"rooms", {}, {}, {}}).value; };
  std::vector<Value> last;
  for (size_t i = 0; i < subs.size(); ++i) {
    last.push_back(Expected(whole(), queries[i % queries.size()]));
    ASSERT_EQ(subs[i].got.size(), 1u);
    EXPECT_EQ(subs[i].got[0]["order"], last[i]["order"]);
  }

  std::mt19937 random(11);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Integer-like keys sort first, numerically.
  auto child = [&] { return pick(3) == 0 ? std::to_string(pick(12)) : "r" + std::to_string(pick(12)); };
  for (int step = 0; step < 3000; ++step) {
    std::vector<db::WritePart> parts;
    std::string what;
    const std::string c = child();
    switch (pick(10)) {
      case 0: what = "rooms/" + c + " removed"; ASSERT_EQ(db::PrepareSet("rooms/" + c, nullptr, &parts), ""); break;
      case 1: what = "rooms/" + c + "/o"; ASSERT_EQ(db::PrepareSet("rooms/" + c + "/o", {{"k", pick(2) ? "x" : "y"}}, &parts), ""); break;
      case 2: what = "rooms/" + c + "/lvlA"; ASSERT_EQ(db::PrepareSet("rooms/" + c + "/lvlA", pick(40), &parts), ""); break;
      case 3: what = "rooms/" + c + " plain"; ASSERT_EQ(db::PrepareSet("rooms/" + c, pick(4), &parts), ""); break;
      case 4:
        what = "rooms (update)";
        {
          std::string c2 = child();
          if (c2 == c) c2 += "b";
          ASSERT_EQ(db::PrepareUpdate("rooms", {{c + "/State", pick(3) * 5}, {c2 + "/State", pick(2) ? Value(0.0) : Value(6)}}, &parts), "");
        }
        break;
      case 5:
        if (pick(30) == 0) {
          what = "rooms whole";
          ASSERT_EQ(db::PrepareSet("rooms", {{"r1", {{"State", 0}}}, {"3", {{"State", 0}, {"o", {{"k", "x"}}}}}}, &parts), "");
          break;
        }
        if (pick(30) == 0) {
          what = "the root";
          ASSERT_EQ(db::PrepareSet("", {{"rooms", {{"r2", {{"State", 5}}}}}}, &parts), "");
          break;
        }
        [[fallthrough]];
      default: what = "rooms/" + c + "/State"; ASSERT_EQ(db::PrepareSet("rooms/" + c + "/State", pick(3) == 0 ? 5 : 0, &parts), "");
    }
    // Now and then the save fails: nothing changed, nobody is told. (A
    // write that changes nothing is not saved, so it cannot fail.)
    fail = pick(12) == 0;
    const std::string error = store.Write(std::move(parts));
    if (!fail) {
      ASSERT_EQ(error, "");
    }
    for (size_t i = 0; i < subs.size(); ++i) {
      const Query& q = queries[i % queries.size()];
      const Value now = Expected(whole(), q);
      const bool changed = !db::StrictEqual(now, last[i]);
      auto& got = subs[i].got;
      ASSERT_EQ(got.size(), changed ? 2u : 1u) << "step " << step << ", " << what << ", query " << i % queries.size();
      // A read sees what a subscriber holds.
      const TreeStore::Result read = store.Read(q);
      EXPECT_TRUE(db::StrictEqual(read.value, now["value"])) << "step " << step << ": " << Value(*read.order).dump();
      if (changed) {
        EXPECT_TRUE(db::StrictEqual(got.back()["value"], now["value"])) << got.back().dump() << " vs " << now.dump();
        EXPECT_EQ(got.back()["order"], now["order"]) << "step " << step << ", " << what;
        got.pop_back();
        last[i] = now;
      }
    }
  }
  for (size_t i = 0; i < subs.size(); ++i) store.Unsubscribe(&subs[i], 1);
  EXPECT_EQ(store.FilterCount(), 0u);
}

// A room that changes outside the first N open ones costs their
// subscribers nothing: no message, however large the table.
TEST(Selections, AWriteOutsideTheFirstOpenRoomsTellsTheLobbyNothing) {
  TreeStore store(MemoryStorage(), [] { return int64_t{1000}; });
  std::vector<db::WritePart> parts;
  Value rooms;
  for (int i = 0; i < 2000; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "r%04d", i);
    rooms[id] = {{"State", i % 3 == 0 ? 0 : 5}, {"lvlA", 1}};
  }
  ASSERT_EQ(db::PrepareSet("Main/Rooms", rooms, &parts), "");
  ASSERT_EQ(store.Write(std::move(parts)), "");
  Recorder lobby;
  store.Subscribe(&lobby, 1, Selection("Main/Rooms", "State", 0, 10));
  ASSERT_EQ(lobby.got.size(), 1u);
  EXPECT_EQ(lobby.got[0]["order"].size(), 10u);
  EXPECT_EQ(lobby.got[0]["order"].back(), "r0027");
  auto write = [&](const std::string& path, Value v) {
    std::vector<db::WritePart> p;
    ASSERT_EQ(db::PrepareSet(path, std::move(v), &p), "");
    ASSERT_EQ(store.Write(std::move(p)), "");
  };
  // Busy rooms and open rooms past the tenth: nothing.
  write("Main/Rooms/r0001/lvlA", 7);
  write("Main/Rooms/r0600/State", 0);
  write("Main/Rooms/r1500/lvlA", 9);
  write("Main/Rooms/r1999/State", 0);
  EXPECT_EQ(lobby.got.size(), 1u);
  // A shown room changes; one before the last shown opens; a shown one closes.
  write("Main/Rooms/r0003/lvlA", 12);
  ASSERT_EQ(lobby.got.size(), 2u);
  EXPECT_EQ(lobby.got[1]["value"]["r0003"]["lvlA"], 12);
  write("Main/Rooms/r0001/State", 0);
  ASSERT_EQ(lobby.got.size(), 3u);
  EXPECT_EQ(lobby.got[2]["order"][1], "r0001");
  EXPECT_EQ(lobby.got[2]["order"].back(), "r0024");
  write("Main/Rooms/r0000/State", 1);
  ASSERT_EQ(lobby.got.size(), 4u);
  EXPECT_EQ(lobby.got[3]["order"][0], "r0001");
  EXPECT_EQ(lobby.got[3]["order"].back(), "r0027");
}

}  // namespace
}  // namespace hf::server
