#include "learning/deck_store.hpp"

#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace hf::learning {
namespace {

constexpr int32_t kDay = 20820;

class DeckStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetQuiet(true);
    log::Clear();
    // Process id and test name keep parallel runs out of each other's folders; anything left by an
    // earlier run is removed before the database opens.
    dir_ = std::filesystem::temp_directory_path() /
           ("hf_deck_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    Open();
  }
  void TearDown() override {
    // The database goes first because it holds a reference to the queue; the queue is then
    // drained, and the folder is deleted once nothing has it open.
    db_.reset();
    frames_.Drain();
    std::filesystem::remove_all(dir_);
  }
  void Open() {
    // Without this reset, make_unique would open the new database on the same folder while the old
    // one still existed.
    db_.reset();
    db_ = std::make_unique<db::EmbeddedDatabase>(frames_, dir_);
  }
  db::Value Read(const std::string& path) {
    std::promise<db::Value> p;
    db_->Ref(path).Get([&](const db::ReadResult& r) { p.set_value(r.snapshot.GetValue()); });
    // Waiting here keeps the local promise alive until the callback, which captures it by
    // reference, has set the value.
    return p.get_future().get();
  }
  // Loads `uid`'s deck into a fresh one, as a game starting on another device would.
  Deck LoadedDeck(DeckStore& store, const std::string& uid) {
    store.Load(uid);
    db_->Settle();
    EXPECT_TRUE(store.Ready());
    Deck deck;
    store.TakeLoaded(deck);
    return deck;
  }

  std::filesystem::path dir_;
  // Declared before db_, so the queue is built first and destroyed after the database that refers
  // to it.
  engine::FrameQueue frames_;
  std::unique_ptr<db::EmbeddedDatabase> db_;
};

TEST_F(DeckStoreTest, CardsAreWrittenUnderTheOwnersNodeAndFollowTheAccount) {
  DeckStore store(*db_);
  Deck deck = LoadedDeck(store, "u1");
  EXPECT_EQ(deck.Size(), 0u);
  store.Record(deck, "1-3", "bird", "kuş", "Animals", Outcome::Missed, kDay);
  store.Record(deck, "1-4", "cat", "kedi", "Animals", Outcome::Solved, kDay);  // stays out
  store.Review(deck, "1-3", Outcome::Solved, kDay + 1);
  db_->Settle();
  const db::Value node = Read("Main/Decks/u1");
  ASSERT_TRUE(node.is_object());
  EXPECT_EQ(node.size(), 1u);
  EXPECT_EQ(node["1-3"]["kelime"], "bird");
  // The miss that created the card counts as the first review and the solve a day later as the
  // second.
  EXPECT_EQ(node["1-3"]["reviews"], 2);
  EXPECT_TRUE(Read("Main/Decks/u2").is_null());

  // The same account on a fresh start (the store reopened from its file).
  Open();
  DeckStore again(*db_);
  Deck reloaded = LoadedDeck(again, "u1");
  ASSERT_EQ(reloaded.Size(), 1u);
  EXPECT_EQ(reloaded.Find("1-3")->dueDay, deck.Find("1-3")->dueDay);
  EXPECT_EQ(LoadedDeck(again, "u2").Size(), 0u);
}

TEST_F(DeckStoreTest, NothingIsWrittenWithoutAUserId) {
  DeckStore store(*db_);
  Deck deck = LoadedDeck(store, "");
  store.Record(deck, "1-3", "bird", "kuş", "Animals", Outcome::Missed, kDay);
  db_->Settle();
  // The load with an empty id still completes, so the deck works as usual and only the database
  // stays untouched.
  EXPECT_EQ(deck.Size(), 1u);  // the round still counts in memory
  EXPECT_TRUE(Read("Main/Decks").is_null());
}

TEST_F(DeckStoreTest, ADamagedCardIsLoggedAndLeftAloneWhileTheOthersLoad) {
  Deck source;
  const Card good = *source.Record("1-3", "bird", "kuş", "Animals", Outcome::Missed, kDay);
  // One valid card sits beside an object whose S is a text and a bare number, so both a bad field
  // and a wrong type are covered.
  db::Value node = {{"1-3", ToValue(good)}, {"1-5", {{"kelime", "fish"}, {"S", "lots"}}}, {"1-6", 7}};
  db_->Ref("Main/Decks/u1").Set(node);
  db_->Settle();
  DeckStore store(*db_);
  Deck deck = LoadedDeck(store, "u1");
  EXPECT_EQ(deck.Size(), 1u);
  EXPECT_EQ(store.Damaged(), (std::vector<std::string>{"1-5", "1-6"}));
  EXPECT_TRUE(log::Contains(log::Level::Warning, "card 1-5 left alone"));
  store.Record(deck, "1-3", "bird", "kuş", "Animals", Outcome::Solved, kDay + 1);
  db_->Settle();
  // Saving the good card must not rewrite the whole node, or the unreadable neighbour would be
  // lost.
  EXPECT_EQ(Read("Main/Decks/u1/1-5/S"), "lots");  // kept as it was
}

TEST_F(DeckStoreTest, AWordRecordedBeforeTheDeckArrivesIsKept) {
  Deck source;
  db_->Ref("Main/Decks/u1").Set(
      {{"1-3", ToValue(*source.Record("1-3", "bird", "kuş", "A", Outcome::Missed, kDay - 5))},
       {"1-7", ToValue(*source.Record("1-7", "tree", "ağaç", "B", Outcome::Missed, kDay - 5))}});
  db_->Settle();
  DeckStore store(*db_);
  db_->HoldCompletions(true);
  store.Load("u1");
  Deck deck;
  store.Record(deck, "1-3", "bird", "kuş", "A", Outcome::Slow, kDay);
  EXPECT_FALSE(store.TakeLoaded(deck));
  db_->HoldCompletions(false);
  db_->ReleaseHeld();
  db_->Settle();
  ASSERT_TRUE(store.TakeLoaded(deck));
  EXPECT_EQ(deck.Size(), 2u);
  EXPECT_EQ(deck.Find("1-3")->lastDay, kDay);
  EXPECT_EQ(deck.Find("1-7")->lastDay, kDay - 5);
  // The word is a review of the stored card: its history goes on.
  EXPECT_EQ(deck.Find("1-3")->reviews, 2);
  db_->Settle();
  EXPECT_EQ(Read("Main/Decks/u1/1-3/reviews"), 2);
  EXPECT_EQ(Read("Main/Decks/u1/1-3/last"), kDay);
}

// A read refused (the session is not signed in yet) leaves the stored deck
// unknown: words recorded meanwhile count in memory but write nothing, and
// the next load of the same account plays them over the stored cards.
TEST_F(DeckStoreTest, AfterARefusedLoadNoCardIsWrittenOverTheStoredOneUntilTheDeckIsRead) {
  Deck source;
  source.Record("1-3", "bird", "kuş", "A", Outcome::Missed, kDay - 9);
  source.Record("1-3", "bird", "kuş", "A", Outcome::Missed, kDay - 8);
  const Card stored = *source.Find("1-3");
  ASSERT_EQ(stored.reviews, 2);
  ASSERT_EQ(stored.lapses, 2);
  db_->Ref("Main/Decks/u1").Set({{"1-3", ToValue(stored)}});
  db_->Settle();

  DeckStore store(*db_);
  db_->FailNext("Main/Decks/u1", db::Operation::Read, db::Status::Failed, "signing in is needed");
  Deck deck = LoadedDeck(store, "u1");
  EXPECT_EQ(deck.Size(), 0u);
  // Solved: it would stay out of an empty deck, but it is a review of the stored card.
  store.Record(deck, "1-3", "bird", "kuş", "A", Outcome::Solved, kDay);
  store.Record(deck, "1-9", "sun", "güneş", "B", Outcome::Missed, kDay);
  store.Review(deck, "1-9", Outcome::Solved, kDay + 1);
  db_->Settle();
  EXPECT_EQ(Read("Main/Decks/u1"), db::Value({{"1-3", ToValue(stored)}})) << "nothing is written unread";

  store.Load("u1");
  db_->Settle();
  ASSERT_TRUE(store.TakeLoaded(deck));
  ASSERT_NE(deck.Find("1-3"), nullptr);
  EXPECT_EQ(deck.Find("1-3")->reviews, 3);
  EXPECT_EQ(deck.Find("1-3")->lapses, 2);
  EXPECT_EQ(deck.Find("1-3")->lastDay, kDay);
  ASSERT_NE(deck.Find("1-9"), nullptr);
  EXPECT_EQ(deck.Find("1-9")->reviews, 2);
  db_->Settle();
  const db::Value node = Read("Main/Decks/u1");
  EXPECT_EQ(node["1-3"], ToValue(*deck.Find("1-3")));
  EXPECT_EQ(node["1-9"], ToValue(*deck.Find("1-9")));

  // Loaded: a word now is written at once.
  store.Record(deck, "1-3", "bird", "kuş", "A", Outcome::Solved, kDay + 2);
  db_->Settle();
  EXPECT_EQ(Read("Main/Decks/u1/1-3/reviews"), 4);
}

}  // namespace
}  // namespace hf::learning
