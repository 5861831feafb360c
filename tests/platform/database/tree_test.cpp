// The persistent tree: every write against a plain value doing the same, old
// versions left whole, snapshots sharing the tree's nodes, ordered indexes
// kept in step when a parent is rewritten.
#include "platform/database/database.hpp"
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>

namespace hf::db::detail {
namespace {

// Sets `path` in a plain value as the tree does (null removes and prunes).
void ModelSet(Value& root, const Path& path, size_t i, const Value& v) {
  if (i == path.size()) {
    root = v;
    return;
  }
  if (v.is_null()) {
    if (!root.is_object()) return;
    auto it = root.find(path[i]);
    if (it == root.end()) return;
    ModelSet(*it, path, i + 1, v);
    if (it->is_null()) root.erase(it);
    if (root.empty()) root = nullptr;
    return;
  }
  if (!root.is_object()) root = Value::object();
  ModelSet(root[path[i]], path, i + 1, v);
}

std::vector<std::string> KeysInOrder(const Value& v) {
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end(), KeyLess{});
  return keys;
}

// The order a freshly built index gives (a new tree of the same value).
std::vector<std::string> FreshOrder(const Value& root, const Path& parent, const Path& by) {
  Tree fresh;
  fresh.Reset(root);
  return fresh.Select(parent, by, std::nullopt);
}

TEST(Tree, RandomWritesMatchAPlainValueAndLeaveOldVersionsWhole) {
  std::mt19937 rng(7);
  Tree tree;
  Value model;
  // Keys of both kinds (integer-like ones sort first, by number), enough
  // children under "big" for a B+tree of several levels.
  auto key = [&](int range) {
    const int n = static_cast<int>(rng() % static_cast<unsigned>(range));
    return n % 3 == 0 ? std::to_string(n - range / 2) : "k" + std::to_string(n) + std::string(n % 5 == 0 ? 20 : 0, 'x');
  };
  std::vector<std::pair<Item, Value>> kept;  // old versions and what they held
  for (int step = 0; step < 6000; ++step) {
    Path path;
    const unsigned shape = rng() % 10;
    if (shape < 6) {
      path = {"big", key(3000), key(4)};
    } else if (shape < 8) {
      path = {"big", key(3000)};
    } else if (shape < 9) {
      path = {key(3), key(3)};
    } else {
      path = {"big"};
    }
    Value v;
    switch (rng() % 6) {
      case 0: v = nullptr; break;
      case 1: v = static_cast<int>(rng() % 100); break;
      case 2: v = 0.5 * static_cast<double>(rng() % 10); break;
      case 3: v = "t" + std::to_string(rng() % 50); break;
      case 4: v = {{"Level", static_cast<int>(rng() % 20)}, {"Name", "p"}}; break;
      default: v = (rng() % 2) != 0; break;
    }
    if (path.size() == 1 && rng() % 4 != 0) v = nullptr;  // "big" mostly removed or made anew below
    if (step % 1500 == 1) {
      // A whole object of many children at once.
      Value big = Value::object();
      for (int i = 0; i < 2500; ++i) big[key(3000)] = {{"Level", static_cast<int>(rng() % 20)}};
      path = {"big"};
      v = big;
    }
    v = Normalized(v);
    const Value before = model;
    const Item before_item = tree.RootItem();
    auto exchanged = tree.Exchange(path, v);
    ModelSet(model, path, 0, v);
    if (model.is_object() && model.empty()) model = nullptr;

    const Value* old = Lookup(before, path);
    ASSERT_TRUE(old ? StrictEqual(exchanged.old.ToValue(), *old) : !exchanged.old.exists()) << step;
    if (step % 97 == 0) {
      ASSERT_TRUE(StrictEqual(tree.RootItem().ToValue(), model)) << "step " << step;
      kept.emplace_back(before_item, before);
    }
    const Item node = tree.Get({"big"});
    const Value* expected = Lookup(model, {"big"});
    ASSERT_EQ(node.size(), expected && expected->is_object() ? expected->size() : 0u) << step;
  }
  ASSERT_TRUE(StrictEqual(tree.Root(), model));
  for (const auto& [item, value] : kept) EXPECT_TRUE(StrictEqual(item.ToValue(), value));

  // Children come in key order.
  const Value* big = Lookup(model, {"big"});
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(tree.Select({"big"}, std::nullopt, std::nullopt), KeysInOrder(*big));
  auto last = tree.Select({"big"}, std::nullopt, 5);
  const auto all = KeysInOrder(*big);
  EXPECT_EQ(last, std::vector<std::string>(all.end() - 5, all.end()));
}

TEST(Tree, IndexesFollowEveryKindOfWrite) {
  std::mt19937 rng(11);
  Tree tree;
  Value model;
  const Path parent{"Main", "Scores"}, by{"Level"};
  auto record = [&] { return Value{{"Level", static_cast<int>(rng() % 30)}, {"Name", "p"}}; };
  Value start = Value::object();
  for (int i = 0; i < 1000; ++i) start["u" + std::to_string(i)] = record();
  tree.Exchange(parent, start);
  ModelSet(model, parent, 0, start);
  ASSERT_EQ(tree.Select(parent, by, std::nullopt), FreshOrder(model, parent, by));

  struct Case {
    const char* name;
    std::function<std::pair<Path, Value>()> write;
  };
  const std::vector<Case> cases = {
      {"one child's order key", [&] { return std::pair{Path{"Main", "Scores", "u" + std::to_string(rng() % 1200), "Level"}, Value(static_cast<int>(rng() % 30))}; }},
      {"a child removed", [&] { return std::pair{Path{"Main", "Scores", "u" + std::to_string(rng() % 1200)}, Value()}; }},
      {"the parent rewritten with a few changes",
       [&] {
         Value all = tree.Get(parent).ToValue();
         for (int k = 0; k < 5; ++k) all["u" + std::to_string(rng() % 1200)] = record();
         all.erase("u" + std::to_string(rng() % 1000));
         return std::pair{parent, all};
       }},
      {"an ancestor rewritten",
       [&] {
         Value main = tree.Get({"Main"}).ToValue();
         main["Scores"]["u" + std::to_string(rng() % 1200)]["Level"] = static_cast<int>(rng() % 30);
         main["Other"] = 1;
         return std::pair{Path{"Main"}, main};
       }},
      {"the parent made plain and back", [&] { return std::pair{parent, Value(5)}; }},
      {"the parent made anew", [&] { return std::pair{parent, start}; }},
  };
  for (int round = 0; round < 40; ++round) {
    for (const auto& c : cases) {
      auto [path, value] = c.write();
      value = Normalized(value);
      tree.Exchange(path, value);
      ModelSet(model, path, 0, value);
      ASSERT_EQ(tree.Select(parent, by, std::nullopt), FreshOrder(model, parent, by)) << c.name << ", round " << round;
      EXPECT_EQ(tree.IndexCount(), 1u) << c.name;
    }
  }
}

TEST(Tree, SnapshotsShareTheTreeAndStayAsTheyWere) {
  Tree tree;
  Value records = Value::object();
  for (int i = 0; i < 500; ++i) records["u" + std::to_string(i)] = {{"Hak", i}, {"Name", "p" + std::to_string(i)}};
  tree.Exchange({"Main", "Scores"}, records);
  auto data = std::make_shared<SnapshotData>();
  data->item = tree.Get({"Main", "Scores"});
  const Snapshot snap("Scores", data);
  // The snapshot holds the tree's own node.
  EXPECT_EQ(data->item.object(), tree.Get({"Main", "Scores"}).object());

  tree.Exchange({"Main", "Scores", "u7", "Hak"}, Value(-1));
  tree.Exchange({"Main", "Scores", "u8"}, Value());
  tree.Exchange({"Main", "Scores", "0"}, Value("first"));
  EXPECT_EQ(snap.Child("u7/Hak").GetValue(), 7);
  EXPECT_TRUE(snap.HasChild("u8"));
  EXPECT_FALSE(snap.HasChild("0"));
  EXPECT_EQ(snap.ChildrenCount(), 500u);
  EXPECT_TRUE(StrictEqual(snap.GetValue(), records));
  EXPECT_EQ(tree.Get({"Main", "Scores", "u7", "Hak"}).plain(), -1);

  // Children in key order, each with its own value; absent children keyed.
  const auto children = snap.Children();
  ASSERT_EQ(children.size(), 500u);
  EXPECT_EQ(children.front().Key(), "u0");
  EXPECT_EQ(children[1].Key(), "u1");
  EXPECT_EQ(children[2].Key(), "u10");
  EXPECT_EQ(children[2].Child("Name").GetValue(), "p10");
  const Snapshot missing = snap.Child("nobody/Hak");
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(missing.Key(), "Hak");

  // Unchanged siblings stay shared between the versions.
  EXPECT_EQ(data->item.Child("u9").object(), tree.Get({"Main", "Scores", "u9"}).object());
}

TEST(Tree, PlainValuesOnTheWayBecomeObjectsAndAreReported) {
  Tree tree;
  tree.Exchange({"a"}, Value(1));
  auto exchanged = tree.Exchange({"a", "b", "c"}, Value("x"));
  EXPECT_EQ(exchanged.replaced_plain, std::vector<size_t>{1});
  EXPECT_FALSE(exchanged.old.exists());
  EXPECT_TRUE(StrictEqual(tree.Root(), Value{{"a", {{"b", {{"c", "x"}}}}}}));
  // Removing under a plain value changes nothing.
  tree.Exchange({"p"}, Value(2.5));
  exchanged = tree.Exchange({"p", "q"}, Value());
  EXPECT_FALSE(exchanged.old.exists());
  EXPECT_TRUE(StrictEqual(*tree.Find({"p"}), Value(2.5)));
  // The last child gone takes its emptied parents with it.
  tree.Exchange({"a", "b", "c"}, Value());
  EXPECT_EQ(tree.Find({"a"}), nullptr);
  tree.Exchange({"p"}, Value());
  EXPECT_FALSE(tree.RootItem().exists());
  EXPECT_TRUE(tree.Root().is_null());
}

// Snapshots read (walked and built into values) on another thread while the
// tree goes on writing: every snapshot still shows its own version whole.
TEST(Tree, SnapshotsReadOnAnotherThreadWhileTheTreeWrites) {
  constexpr int kChildren = 200, kWrites = 3000;
  Tree tree;
  Value start = Value::object();
  for (int j = 0; j < kChildren; ++j) start["c" + std::to_string(j)] = {{"v", 0}, {"name", "child" + std::to_string(j)}};
  tree.Exchange({"big"}, start);

  std::mutex mutex;
  std::vector<std::pair<int, Snapshot>> handed;  // version, snapshot of the root
  bool done = false;
  int checked = 0;
  std::string problem;
  std::thread reader([&] {
    for (;;) {
      std::vector<std::pair<int, Snapshot>> batch;
      {
        std::lock_guard lock(mutex);
        batch.swap(handed);
        if (batch.empty() && done) return;
      }
      for (const auto& [handed_version, snap] : batch) {
        const int version = handed_version;  // a lambda may not capture a structured binding (clang 14)
        // Child j holds the last version i <= `version` with i % kChildren == j.
        auto expected = [&](int j) {
          const int last = version - ((version - j) % kChildren + kChildren) % kChildren;
          return last >= 1 ? last : 0;
        };
        if (snap.Child("meta/version").GetValue() != version) problem = "version";
        const auto children = snap.Child("big").Children();
        if (children.size() != kChildren) problem = "children";
        const Value whole = snap.GetValue();  // built here, on this thread
        for (int j = 0; j < kChildren; ++j) {
          const std::string key = "c" + std::to_string(j);
          if (snap.Child("big/" + key + "/v").GetValue() != expected(j)) problem = "child " + key;
          if (whole["big"][key]["v"] != expected(j)) problem = "value of " + key;
        }
        ++checked;
      }
    }
  });
  for (int i = 1; i <= kWrites; ++i) {
    tree.Exchange({"big", "c" + std::to_string(i % kChildren), "v"}, Value(i));
    tree.Exchange({"meta", "version"}, Value(i));
    if (i % 7 == 0) {
      auto data = std::make_shared<SnapshotData>();
      data->item = tree.RootItem();
      std::lock_guard lock(mutex);
      handed.emplace_back(i, Snapshot("", data));
    }
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  reader.join();
  EXPECT_EQ(problem, "");
  EXPECT_EQ(checked, kWrites / 7);
}

}  // namespace
}  // namespace hf::db::detail
