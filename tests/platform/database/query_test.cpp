// Ordered queries by a child key, limited to the last N.
#include "db_test_support.hpp"

namespace hf::db::testing {
namespace {

using QueryTest = DatabaseTest;

std::vector<std::string> Keys(const Snapshot& s) {
  std::vector<std::string> k;
  for (const auto& c : s.Children()) k.push_back(c.Key());
  return k;
}

TEST_F(QueryTest, MixedTypesInTheHostedOrderTiesByKey) {
  ASSERT_TRUE(SetNow("T", {
                              {"obj", {{"v", {{"x", 1}}}}},
                              {"str_b", {{"v", "b"}}},
                              {"str_a", {{"v", "a"}}},
                              {"str_A", {{"v", "A"}}},
                              {"num10", {{"v", 10}}},
                              {"num2_5", {{"v", 2.5}}},
                              {"num2", {{"v", 2}}},
                              {"neg", {{"v", -3}}},
                              {"t", {{"v", true}}},
                              {"f", {{"v", false}}},
                              {"missing", {{"other", 1}}},
                              {"plain", 7},  // not an object: has no "v"
                              {"tie_b", {{"v", 2}}},
                              {"tie_a", {{"v", 2}}},
                              {"5", {{"v", 2}}},
                              {"10", {{"v", 2}}},
                          })
                  .ok());
  auto all = Get(db_->Ref("T").OrderByChild("v"));
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(Keys(all.snapshot), (std::vector<std::string>{"missing", "plain", "f", "t", "neg", "5", "10", "num2", "tie_a",
                                                          "tie_b", "num2_5", "num10", "str_A", "str_a", "str_b", "obj"}));
  auto last3 = Get(db_->Ref("T").OrderByChild("v").LimitToLast(3));
  EXPECT_EQ(Keys(last3.snapshot), (std::vector<std::string>{"str_a", "str_b", "obj"}));
  EXPECT_EQ(last3.snapshot.ChildrenCount(), 3u);
  EXPECT_EQ(last3.snapshot.Key(), "T");
  EXPECT_EQ(last3.snapshot.Child("str_a/v").GetValue(), "a");
}

TEST_F(QueryTest, LastTenOfALeaderboardAscending) {
  for (int i = 0; i < 30; ++i) db_->Ref("Main/Scores/u" + std::to_string(i)).Set({{"Name", "p"}, {"Level", (i * 7) % 30}});
  auto r = Get(db_->Ref("Main/Scores").OrderByChild("Level").LimitToLast(10));
  ASSERT_TRUE(r.ok());
  std::vector<int> levels;
  for (const auto& c : r.snapshot.Children()) levels.push_back(c.Child("Level").GetValue().get<int>());
  EXPECT_EQ(levels, (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
}

TEST_F(QueryTest, IntegersAndFloatsCompareByValue) {
  ASSERT_TRUE(SetNow("N", {{"a", {{"v", 3}}}, {"b", {{"v", 2.9999}}}, {"c", {{"v", 3.0}}}, {"d", {{"v", 9007199254740993LL}}},
                           {"e", {{"v", 9007199254740992.0}}}})
                  .ok());
  EXPECT_EQ(Keys(Get(db_->Ref("N").OrderByChild("v")).snapshot), (std::vector<std::string>{"b", "a", "c", "e", "d"}));
}

TEST_F(QueryTest, OrderByADeeperChildPath) {
  ASSERT_TRUE(SetNow("D", {{"x", {{"s", {{"p", 2}}}}}, {"y", {{"s", {{"p", 1}}}}}, {"z", {{"s", 3}}}}).ok());
  EXPECT_EQ(Keys(Get(db_->Ref("D").OrderByChild("s/p")).snapshot), (std::vector<std::string>{"z", "y", "x"}));
}

TEST_F(QueryTest, QueryOfAnAbsentOrPlainNodeIsEmpty) {
  auto r = Get(db_->Ref("nothing").OrderByChild("v").LimitToLast(5));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.snapshot.Exists());
  ASSERT_TRUE(SetNow("plain", 4).ok());
  EXPECT_FALSE(Get(db_->Ref("plain").OrderByChild("v")).snapshot.Exists());
}

TEST_F(QueryTest, InvalidQueriesFail) {
  EXPECT_FALSE(Get(db_->Ref("a").OrderByChild("b.c")).ok());
  EXPECT_FALSE(Get(db_->Ref("a").OrderByChild("")).ok());
  EXPECT_FALSE(Get(db_->Ref("a").OrderByChild("v").LimitToLast(0)).ok());
}

TEST_F(QueryTest, LimitWithoutOrderUsesKeyOrder) {
  ASSERT_TRUE(SetNow("K", {{"b", 1}, {"a", 1}, {"10", 1}, {"2", 1}}).ok());
  EXPECT_EQ(Keys(Get(db_->Ref("K").LimitToLast(2)).snapshot), (std::vector<std::string>{"a", "b"}));
}

// The index kept for ordered children must give what a full sort gives,
// whatever writes come between queries.
int Rank(const Value* v) {
  if (!v || v->is_null()) return 0;
  if (v->is_boolean()) return v->get<bool>() ? 2 : 1;
  if (v->is_number()) return 3;
  if (v->is_string()) return 4;
  return 5;
}

bool BruteLess(const std::pair<std::string, Value>& a, const std::pair<std::string, Value>& b) {
  const Value* va = a.second.is_object() && a.second.contains("v") ? &a.second["v"] : nullptr;
  const Value* vb = b.second.is_object() && b.second.contains("v") ? &b.second["v"] : nullptr;
  const int ra = Rank(va), rb = Rank(vb);
  if (ra != rb) return ra < rb;
  if (ra == 3 && va->get<double>() != vb->get<double>()) return va->get<double>() < vb->get<double>();
  if (ra == 4 && *va != *vb) return va->get<std::string>() < vb->get<std::string>();
  return CompareKeys(a.first, b.first) < 0;
}

TEST_F(QueryTest, IndexAgreesWithAFullSortUnderRandomWrites) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto random_value = [&]() -> Value {
    switch (pick(6)) {
      case 0: return nullptr;
      case 1: return pick(2) == 0;
      case 2: return pick(20) - 5;
      case 3: return pick(40) / 4.0;
      case 4: return std::string(1, static_cast<char>('a' + pick(5)));
      default: return Value{{"o", pick(3)}};
    }
  };
  auto child_key = [&] { return pick(3) == 0 ? std::to_string(pick(12)) : "c" + std::to_string(pick(25)); };
  for (int round = 0; round < 400; ++round) {
    switch (pick(8)) {
      case 0: db_->Ref("Q/" + child_key() + "/v").Set(random_value()); break;
      case 1: db_->Ref("Q/" + child_key()).Remove(); break;
      case 2: db_->Ref("Q/" + child_key()).Set({{"v", random_value()}, {"w", 1}}); break;
      case 3: db_->Ref("Q/" + child_key() + "/w").Set(pick(2) ? Value(1) : Value(nullptr)); break;
      case 4: db_->Ref("Q").UpdateChildren({{child_key() + "/v", random_value()}, {"zz" + child_key(), {{"v", 1}}}}); break;
      case 5:
        if (pick(10) == 0) db_->Ref("Q").Set({{"c1", {{"v", 3}}}, {"c2", {{"v", random_value()}}}});
        break;
      case 6:
        if (pick(20) == 0) db_->Ref("").UpdateChildren({{"Q/c3/v", random_value()}, {"R", 1}});
        break;
      default: db_->Ref("Q/" + child_key()).Set(pick(3)); break;  // a plain child
    }
    const size_t limit = 1 + static_cast<size_t>(pick(6));
    auto got = Get(db_->Ref("Q").OrderByChild("v").LimitToLast(limit));
    auto all = Get(db_->Ref("Q"));
    ASSERT_TRUE(got.ok());
    std::vector<std::pair<std::string, Value>> children;
    if (all.snapshot.GetValue().is_object())
      for (const auto& [k, v] : all.snapshot.GetValue().items()) children.emplace_back(k, v);
    std::sort(children.begin(), children.end(), BruteLess);
    std::vector<std::string> want;
    for (size_t i = children.size() > limit ? children.size() - limit : 0; i < children.size(); ++i)
      want.push_back(children[i].first);
    ASSERT_EQ(Keys(got.snapshot), want) << "round " << round;
    for (const auto& c : got.snapshot.Children()) ASSERT_EQ(c.GetValue(), all.snapshot.Child(c.Key()).GetValue());

    // A selection by value from the same index: the children whose "v"
    // equals the value, in key order, the first or last N of them.
    const Value equal = random_value();
    const int cut = pick(3);  // all, the first N, the last N
    Query q = db_->Ref("Q").OrderByChild("v").EqualTo(equal);
    if (cut == 1) q = q.LimitToFirst(limit);
    if (cut == 2) q = q.LimitToLast(limit);
    auto selected = Get(q);
    if (equal.is_object()) {
      EXPECT_FALSE(selected.ok()) << "an object is no order value";
      continue;
    }
    ASSERT_TRUE(selected.ok()) << selected.error;
    std::vector<std::string> matching;
    for (const auto& [k, v] : children) {
      const Value* at = v.is_object() && v.contains("v") ? &v["v"] : nullptr;
      const bool same = Rank(at) == Rank(&equal) &&
                        (Rank(at) == 0 || Rank(at) == 5 || (Rank(at) == 3 ? at->get<double>() == equal.get<double>() : *at == equal));
      if (same) matching.push_back(k);
    }
    std::sort(matching.begin(), matching.end(), [](const std::string& a, const std::string& b) { return CompareKeys(a, b) < 0; });
    if (cut == 1 && matching.size() > limit) matching.resize(limit);
    if (cut == 2 && matching.size() > limit) matching.erase(matching.begin(), matching.end() - static_cast<std::ptrdiff_t>(limit));
    ASSERT_EQ(Keys(selected.snapshot), matching) << "round " << round << ", equal to " << equal.dump();
  }
}

}  // namespace
}  // namespace hf::db::testing
