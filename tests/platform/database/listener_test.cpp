// Value listeners: when they are called, with what, and on which thread.
#include "db_test_support.hpp"

namespace hf::db::testing {
namespace {

using ListenerTest = DatabaseTest;

TEST_F(ListenerTest, CalledOnAttachWithTheCurrentValue) {
  ASSERT_TRUE(SetNow("Main/Rooms/r1", {{"State", 0}, {"PlayerA", "Ali"}}).ok());
  Recorder rec;
  db_->Ref("Main/Rooms/r1").AddValueListener(rec.Callback());
  Pump();
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_TRUE(rec.events[0].ok());
  EXPECT_EQ(rec.events[0].snapshot.Key(), "r1");
  EXPECT_EQ(rec.Last(), (Value{{"State", 0}, {"PlayerA", "Ali"}}));
}

TEST_F(ListenerTest, AttachToAnAbsentNodeReportsNonExistence) {
  Recorder rec;
  db_->Ref("Main/Rooms/none").AddValueListener(rec.Callback());
  Pump();
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_FALSE(rec.events[0].snapshot.Exists());
  EXPECT_EQ(rec.events[0].snapshot.Key(), "none");
}

TEST_F(ListenerTest, CalledOnTheFrameThreadOnlyWhenTheQueueIsDrained) {
  Recorder rec;
  db_->Ref("a").AddValueListener(rec.Callback());
  db_->Settle();
  EXPECT_TRUE(rec.events.empty()) << "a listener must not run before the frame thread drains its queue";
  frames_.Drain();
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.threads[0], std::this_thread::get_id());
  db_->Ref("a").Set(1);
  Pump();
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.threads[1], std::this_thread::get_id());
}

TEST_F(ListenerTest, ChangeTwoLevelsBelowIsReportedWithTheWholeValue) {
  Recorder rec;
  db_->Ref("Main/Rooms").AddValueListener(rec.Callback());
  Pump();
  db_->Ref("Main/Rooms/r1/Board/s1").Set(7);
  Pump();
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.Last(), (Value{{"r1", {{"Board", {{"s1", 7}}}}}}));
}

TEST_F(ListenerTest, ChangeAboveIsReported) {
  Recorder rec;
  db_->Ref("Main/Rooms/r1/State").AddValueListener(rec.Callback());
  Pump();
  db_->Ref("Main").Set({{"Rooms", {{"r1", {{"State", 3}}}}}});
  Pump();
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.Last(), 3);
  // Replacing the node above with something that lacks it: reported as removed.
  db_->Ref("Main").Set({{"Other", 1}});
  Pump();
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_FALSE(rec.events.back().snapshot.Exists());
}

TEST_F(ListenerTest, SiblingChangeIsNotReported) {
  ASSERT_TRUE(SetNow("Main/Rooms/r1/State", 0).ok());
  Recorder rec;
  db_->Ref("Main/Rooms/r1").AddValueListener(rec.Callback());
  Pump();
  db_->Ref("Main/Rooms/r2/State").Set(1);
  db_->Ref("Main/Rooms/r10").Set(1);  // shares the prefix "r1" as text
  db_->Ref("Main/Scores/u").Set(1);
  Pump();
  EXPECT_EQ(rec.events.size(), 1u);
}

TEST_F(ListenerTest, WriteThatChangesNothingIsNotReported) {
  ASSERT_TRUE(SetNow("a", {{"b", 1}, {"c", 2}}).ok());
  Recorder at, above, below;
  db_->Ref("a/b").AddValueListener(at.Callback());
  db_->Ref("").AddValueListener(above.Callback());
  db_->Ref("a/c").AddValueListener(below.Callback());
  Pump();
  db_->Ref("a/b").Set(1);                           // same value
  db_->Ref("a").Set({{"b", 1}, {"c", 2}});          // same subtree
  db_->Ref("a/zzz").Remove();                       // nothing there
  Pump();
  EXPECT_EQ(at.events.size(), 1u);
  EXPECT_EQ(above.events.size(), 1u);
  EXPECT_EQ(below.events.size(), 1u);
  // An integer replaced by the equal float is a change: types are kept.
  db_->Ref("a/b").Set(1.0);
  Pump();
  ASSERT_EQ(at.events.size(), 2u);
  EXPECT_TRUE(at.Last().is_number_float());
  // Replacing the parent: only the child that changed is told.
  db_->Ref("a").Set({{"b", 1.0}, {"c", 5}});
  Pump();
  EXPECT_EQ(at.events.size(), 2u);
  EXPECT_EQ(below.events.size(), 2u);
}

TEST_F(ListenerTest, NotCalledAfterDetachEvenForAQueuedReport) {
  Recorder rec;
  auto ref = db_->Ref("Main/Rooms/r1");
  const ListenerId id = ref.AddValueListener(rec.Callback());
  Pump();
  ASSERT_EQ(rec.events.size(), 1u);
  ref.Child("State").Set(1);
  db_->Settle();  // the report is now waiting in the frame queue
  ASSERT_GT(frames_.Pending(), 0u);
  ref.RemoveValueListener(id);
  frames_.Drain();
  ref.Child("State").Set(2);
  Pump();
  EXPECT_EQ(rec.events.size(), 1u);
}

TEST_F(ListenerTest, DetachBeforeTheFirstReport) {
  Recorder rec;
  auto ref = db_->Ref("x");
  ref.RemoveValueListener(ref.AddValueListener(rec.Callback()));
  ref.Set(1);
  Pump();
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(ListenerTest, DetachFromInsideTheListener) {
  auto ref = db_->Ref("x");
  int calls = 0;
  ListenerId id = 0;
  id = ref.AddValueListener([&](const ValueEvent&) {
    ++calls;
    ref.RemoveValueListener(id);
  });
  Pump();
  ref.Set(1);
  Pump();
  EXPECT_EQ(calls, 1);
}

TEST_F(ListenerTest, RemovalReportsNullAndPrunedParentsToo) {
  ASSERT_TRUE(SetNow("a/b/c", 1).ok());
  Recorder leaf, top;
  db_->Ref("a/b/c").AddValueListener(leaf.Callback());
  db_->Ref("a").AddValueListener(top.Callback());
  Pump();
  db_->Ref("a/b/c").Set(nullptr);
  Pump();
  ASSERT_EQ(leaf.events.size(), 2u);
  ASSERT_EQ(top.events.size(), 2u);
  EXPECT_FALSE(leaf.events.back().snapshot.Exists());
  EXPECT_FALSE(top.events.back().snapshot.Exists()) << "an emptied parent vanishes";
}

TEST_F(ListenerTest, MultiKeyUpdateIsOneReport) {
  Recorder rec;
  db_->Ref("Main/Rooms/r1").AddValueListener(rec.Callback());
  Pump();
  db_->Ref("Main/Rooms/r1").UpdateChildren({{"State", 3}, {"PlayerA", "Can"}, {"Board/s1", 4}, {"Board/s2", 9}});
  Pump();
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(rec.Last(), (Value{{"State", 3}, {"PlayerA", "Can"}, {"Board", {{"s1", 4}, {"s2", 9}}}}));
  // And from above: one update touching two rooms is one report to the table.
  Recorder table;
  db_->Ref("Main/Rooms").AddValueListener(table.Callback());
  Pump();
  db_->Ref("Main").UpdateChildren({{"Rooms/r1/State", 5}, {"Rooms/r2/State", 0}});
  Pump();
  EXPECT_EQ(table.events.size(), 2u);
}

TEST_F(ListenerTest, ReportsComeInWriteOrder) {
  Recorder rec;
  db_->Ref("n").AddValueListener(rec.Callback());
  for (int i = 1; i <= 50; ++i) db_->Ref("n").Set(i);
  Pump();
  ASSERT_EQ(rec.events.size(), 51u);
  for (int i = 0; i <= 50; ++i) {
    if (i == 0) EXPECT_FALSE(rec.events[0].snapshot.Exists());
    else EXPECT_EQ(rec.events[i].snapshot.GetValue(), i);
  }
}

TEST_F(ListenerTest, TwoListenersAtOnePathBothCalledInAttachOrder) {
  std::vector<int> order;
  db_->Ref("p").AddValueListener([&](const ValueEvent&) { order.push_back(1); });
  db_->Ref("p").AddValueListener([&](const ValueEvent&) { order.push_back(2); });
  Pump();
  db_->Ref("p").Set(true);
  Pump();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(ListenerTest, InvalidPathGivesAnErrorReport) {
  Recorder rec;
  db_->Root().Child("bad.key").AddValueListener(rec.Callback());
  Pump();
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_FALSE(rec.events[0].ok());
  EXPECT_NE(rec.events[0].error.find("bad.key"), std::string::npos);
  EXPECT_TRUE(log::Contains(log::Level::Error, "bad.key"));
}

TEST_F(ListenerTest, FaultedListenerIsToldOnceAndDetached) {
  Recorder rec;
  db_->FailNext("Main/Rooms/r1", Operation::Listen, Status::Failed, "Permission denied");
  db_->Ref("Main/Rooms/r1").AddValueListener(rec.Callback());
  Pump();
  db_->Ref("Main/Rooms/r1/State").Set(1);
  Pump();
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0].error, "Permission denied");
}

TEST_F(ListenerTest, QueryListenerIsToldWhenItsSelectionChanges) {
  for (int i = 0; i < 20; ++i) db_->Ref("S/u" + std::to_string(i)).Set({{"Level", i}});
  Recorder rec;
  db_->Ref("S").OrderByChild("Level").LimitToLast(3).AddValueListener(rec.Callback());
  Pump();
  ASSERT_EQ(rec.events.size(), 1u);
  auto keys = [](const Snapshot& s) {
    std::vector<std::string> k;
    for (const auto& c : s.Children()) k.push_back(c.Key());
    return k;
  };
  EXPECT_EQ(keys(rec.events[0].snapshot), (std::vector<std::string>{"u17", "u18", "u19"}));
  db_->Ref("S/u3/Level").Set(2);  // outside the top three: nothing to tell
  Pump();
  EXPECT_EQ(rec.events.size(), 1u);
  db_->Ref("S/u3/Level").Set(100);
  Pump();
  ASSERT_EQ(rec.events.size(), 2u);
  EXPECT_EQ(keys(rec.events[1].snapshot), (std::vector<std::string>{"u18", "u19", "u3"}));
}

}  // namespace
}  // namespace hf::db::testing
