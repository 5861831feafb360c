/*
 * Checks the in-memory deck: which outcomes let a word in, how reviews move its due day, how due
 * cards are ordered and counted, and how a card survives conversion to a stored value and back.
 * Days are plain integers passed in by the caller, so the tests step through time by adding to
 * kDay and need no clock. Stored values pass through CardFromValue, which returns either a card or
 * an error text naming the bad field.
 */
#include "learning/deck.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace hf::learning {
namespace {

constexpr int32_t kDay = 20820;

TEST(Deck, OnlyMissedSlowOrPassedWordsEnterTheDeck) {
  Deck deck;
  EXPECT_FALSE(deck.Record("1-1", "cat", "kedi", "Animals", Outcome::Solved, kDay));
  EXPECT_FALSE(deck.Record("1-2", "dog", "köpek", "Animals", Outcome::Fast, kDay));
  auto missed = deck.Record("1-3", "bird", "kuş", "Animals", Outcome::Missed, kDay);
  auto slow = deck.Record("1-4", "horse", "at", "Animals", Outcome::Slow, kDay);
  ASSERT_TRUE(missed && slow);
  EXPECT_EQ(deck.Size(), 2u);
  EXPECT_EQ(missed->dueDay, kDay + 1);
  EXPECT_EQ(missed->lapses, 1);
  EXPECT_EQ(slow->dueDay, kDay + 1);
  EXPECT_EQ(slow->anlam, "at");
  // A word already in the deck is reviewed by how it went, solved or not.
  auto again = deck.Record("1-3", "bird", "kuş", "Animals", Outcome::Solved, kDay + 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->reviews, 2);
  // The review took place on kDay + 1, so a due day past kDay + 2 means an interval longer than
  // the first one of one day.
  EXPECT_GT(again->dueDay, kDay + 2);
}

TEST(Deck, ReviewsPushTheDueDayOutAndAMissPullsItBack) {
  Deck deck;
  deck.Record("2-7", "river", "nehir", "Nature", Outcome::Missed, kDay);
  int32_t day = kDay + 1, lastInterval = 1;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(deck.Review("2-7", Outcome::Solved, day));
    const Card& c = *deck.Find("2-7");
    const int32_t interval = c.dueDay - day;
    EXPECT_GT(interval, lastInterval) << "review " << i;
    lastInterval = interval;
    // Each review happens exactly on the due day, so the growth comes from successful recall and
    // not from reviewing late.
    day = c.dueDay;
  }
  ASSERT_TRUE(deck.Review("2-7", Outcome::Missed, day));
  // A lapse keeps only part of the stability: the interval falls back to a
  // few days, far below the last one.
  const int32_t afterLapse = deck.Find("2-7")->dueDay - day;
  EXPECT_GE(afterLapse, 1);
  // Multiplying by four tests that the new interval is under a quarter of the last one without
  // losing a fraction to integer division.
  EXPECT_LT(afterLapse * 4, lastInterval);
  // The miss that brought the word into the deck was the first lapse.
  EXPECT_EQ(deck.Find("2-7")->lapses, 2);
  // Reviewing a key that is not in the deck reports false.
  EXPECT_FALSE(deck.Review("9-9", Outcome::Solved, day));
}

TEST(Deck, DueCardsComeLongestOverdueFirstAndCountsSplitTodayAndTomorrow) {
  Deck deck;
  // Put stores a card as given, which lets the test choose due days directly instead of reaching
  // them through reviews.
  auto put = [&](const std::string& key, int32_t due) {
    Card c;
    c.word = key;
    c.memory = {2, 5};
    c.dueDay = due;
    c.lastDay = due - 2;
    c.reviews = 1;
    deck.Put(key, c);
  };
  put("b", kDay);
  put("a", kDay);
  put("c", kDay - 3);
  put("d", kDay + 1);
  put("e", kDay + 2);
  // c is three days overdue and comes first; a and b share a due day and fall back to key order,
  // although b was inserted earlier.
  EXPECT_EQ(deck.Due(kDay), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(deck.Due(kDay, 2), (std::vector<std::string>{"c", "a"}));
  // Today includes overdue cards, so c, a and b make 3; tomorrow holds only d, and e is in neither
  // count.
  EXPECT_EQ(deck.Counts(kDay).today, 3);
  EXPECT_EQ(deck.Counts(kDay).tomorrow, 1);
  EXPECT_EQ(deck.Counts(kDay + 2).today, 5);
  EXPECT_TRUE(Deck().Due(kDay).empty());
}

TEST(Deck, CardsRoundTripThroughStoredValuesAndBadOnesAreRefused) {
  Deck deck;
  const Card c = *deck.Record("3-42", "window", "pencere", "House", Outcome::Slow, kDay);
  std::string error;
  auto back = CardFromValue(ToValue(c), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->word, "window");
  EXPECT_EQ(back->anlam, "pencere");
  EXPECT_EQ(back->kategori, "House");
  EXPECT_DOUBLE_EQ(back->memory.stability, c.memory.stability);
  EXPECT_DOUBLE_EQ(back->memory.difficulty, c.memory.difficulty);
  EXPECT_EQ(back->dueDay, c.dueDay);
  EXPECT_EQ(back->reviews, 1);

  struct Bad {
    const char* why;
    nlohmann::json value;
    const char* error;
  };
  // Both helpers start from a fresh copy of a valid value and spoil one field, so the reported
  // error can only be about that field.
  auto with = [&](const char* key, nlohmann::json v) {
    auto j = ToValue(c);
    j[key] = std::move(v);
    return j;
  };
  auto without = [&](const char* key) {
    auto j = ToValue(c);
    j.erase(key);
    return j;
  };
  // The two due rows show separate checks: 1.5 is a number but not whole, while a text fails as
  // not being a number at all.
  const Bad bad[] = {
      {"a text", "hello", "not an object"},
      {"no word", without("kelime"), "\"kelime\" is not a text"},
      {"an empty word", with("kelime", ""), "\"kelime\" is empty"},
      {"a numeric meaning", with("tr", 5), "\"tr\" is not a text"},
      {"zero stability", with("S", 0), "\"S\" is not a number in range"},
      {"difficulty 11", with("D", 11), "\"D\" is not a number in range"},
      {"a fractional due day", with("due", 1.5), "\"due\" is not a whole number"},
      {"a text due day", with("due", "tomorrow"), "\"due\" is not a number in range"},
      {"negative reviews", with("reviews", -1), "\"reviews\" is not a number in range"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.why);
    std::string e;
    EXPECT_FALSE(CardFromValue(b.value, &e));
    EXPECT_EQ(e, b.error);
  }
}

}  // namespace
}  // namespace hf::learning
