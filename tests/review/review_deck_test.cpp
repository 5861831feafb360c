// The review deck in the game: words of a level entering the deck, the
// failure panel's missed word, the recap, spoken words, and a review round
// the next day that takes no heart and moves the due days out.
#include "../support/campaign_fixture.hpp"
#include "core/screen.hpp"
#include "learning/calendar.hpp"
#include "learning/deck.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "review/review_deck.hpp"
#include "scenes/review_screens.hpp"

#include <future>
#include <set>

namespace hf {
namespace {

// Adds the deck, the review screens and a shared opening to the campaign fixture. The raw pointers
// taken in SetUp belong to the running game, so a test that calls Restart must fetch the deck
// again before using it.
class ReviewDeckTest : public testing::CampaignFixture {
 protected:
  void SetUp() override {
    CampaignFixture::SetUp();
    deck = ReviewDeck::main.get();
    ASSERT_NE(deck, nullptr);
    screens = engine->FindObjectOfType<scenes::ReviewScreens>(true);
    ASSERT_NE(screens, nullptr);
  }
  // Looks objects up even when they are inactive, so a test can read a label on a panel that is
  // hidden at that moment.
  std::string TextAt(const std::string& path) { return GetText(ObjRef(engine->FindIncludingInactive(path))); }

  // Level 1: the first word solved after 20 s (slow), the second left to run
  // out of time.
  void PlaySlowThenMiss() {
    // Hearts are set by hand so that the level can start whatever the account holds.
    user->hak = 5;
    Run("call MenuController.PlayLevel\n");
    engine->Advance(21.0);
    // The word is copied before the solve, because solving moves the quiz on and words[0] is then
    // another word. The 2.3 s below let that next word come up before it is copied in turn.
    first = ws->words[0];
    Run("solve\n");
    engine->Advance(2.3);
    second = ws->words[0];
    engine->Advance(60.0);
    ASSERT_TRUE(IsActive(ws->failedPanel));
  }

  ReviewDeck* deck = nullptr;
  scenes::ReviewScreens* screens = nullptr;
  Word first, second;
};

// Two cards are expected for two different reasons: one word was solved but slowly, the other
// never. Both must be due tomorrow, so the count for today stays 0 although both were just played.
TEST_F(ReviewDeckTest, ASlowAndAMissedWordEnterTheDeckDueTomorrowUnderThePlayersNode) {
  SignIn("Ayse");
  engine->Advance(0.2);  // the deck follows the new user id
  PlaySlowThenMiss();
  const int32_t today = deck->Today();
  ASSERT_EQ(deck->Deck().Size(), 2u);
  EXPECT_EQ(deck->Counts().today, 0);
  EXPECT_EQ(deck->Counts().tomorrow, 2);
  const auto& cards = deck->Deck().Cards();
  for (const auto& [key, c] : cards) {
    EXPECT_EQ(c.dueDay, today + 1) << key;
    // rfind with position 0 matches only at the very start, so this checks that the key begins
    // with "1-".
    EXPECT_EQ(key.rfind("1-", 0), 0u) << "level 1 plays bank 1";
  }
  const db::Value node = Read("Main/Decks/" + user->userId);
  ASSERT_TRUE(node.is_object());
  EXPECT_EQ(node.size(), 2u);
  // The card is searched for by its word because the test does not work out its key. Without this
  // flag the checks inside the loop would pass unnoticed if no card held the missed word.
  bool missedFound = false;
  for (const auto& [key, v] : node.items()) {
    if (v["kelime"] != second.word) continue;
    missedFound = true;
    EXPECT_EQ(v["tr"], second.anlam);
    EXPECT_EQ(v["lapses"], 1);
  }
  EXPECT_TRUE(missedFound);

  // The failure panel names the missed word with its meaning; the recap has both.
  engine->Advance(0.1);
  EXPECT_EQ(TextAt("failedPanel/MissedStrip/missedWord"),
            "Kaçırılan kelime: <color=yellow>" + second.word + "</color> = " + second.anlam);
  // Entries stand in the order of play: index 0 is the word solved after about 21 s, which gives
  // Slow, and index 1 the one that ran out of time.
  ASSERT_EQ(deck->Recap().Entries().size(), 2u);
  EXPECT_TRUE(deck->Recap().Entries()[0].solved);
  EXPECT_GE(deck->Recap().Entries()[0].seconds, 20.0);
  EXPECT_EQ(deck->Recap().Entries()[0].outcome, learning::Outcome::Slow);
  EXPECT_FALSE(deck->Recap().Entries()[1].solved);
  Run("click FailRecapButton\n");
  engine->Advance(0.1);
  EXPECT_NE(TextAt("RecapPanel/Window/recapRows[1]").find(second.word), std::string::npos);
  // Two entries fill rows 0 and 1. Row 2 exists but must be switched off, or the recap would show
  // a line with no word of this game.
  EXPECT_FALSE(engine->FindIncludingInactive("RecapPanel/Window/recapRows[2]")->activeSelf());

  // The solved word was said aloud.
  EXPECT_EQ(deck->lastSpoken, first.word);
  // Exactly one, so the word that ran out of time was not spoken.
  EXPECT_EQ(deck->spokenCount, 1);
  EXPECT_GT(deck->lastSpokenSeconds, 0.1);
  ASSERT_TRUE(deck->voice);
  EXPECT_TRUE(deck->voice->samples && !deck->voice->samples->empty());
}

TEST_F(ReviewDeckTest, TheNextDayTheReviewPlaysTheDueWordsWithoutAHeartAndTheirDaysMoveOut) {
  SignIn("Mert");
  engine->Advance(0.2);
  PlaySlowThenMiss();
  const int32_t firstDay = deck->Today();

  Run("call MenuController.BackToMenu\ncall ReviewDeck.ShiftDays 1\nclick ReviewButton\n");
  engine->Advance(0.1);
  EXPECT_EQ(TextAt("ReviewPanel/reviewDueToday"), "Bugün: <color=yellow>2 kelime</color>");
  EXPECT_EQ(TextAt("ReviewPanel/reviewDueTomorrow"), "Yarın: 0 kelime");
  const int hearts = user->hak;
  Run("click ReviewStart\n");
  engine->Advance(1.0);
  EXPECT_EQ(ws->quizType, QuizType::Review);
  EXPECT_EQ(user->hak, hearts) << "a review costs no heart";
  EXPECT_EQ(GetText(ObjRef(ws->kat2->gameObject())).find("Anlamı:"), 0u) << "the meaning is shown";
  for (int i = 0; i < 2; ++i) {
    Run("solve\n");
    engine->Advance(2.3);
  }
  engine->Advance(1.0);
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_TRUE(IsActive(screens->reviewPanel));
  EXPECT_TRUE(IsActive(screens->recapPanel));
  EXPECT_EQ(user->hak, hearts);
  EXPECT_EQ(deck->Counts().today, 0);
  for (const auto& [key, c] : deck->Deck().Cards()) {
    EXPECT_EQ(c.reviews, 2) << key;
    EXPECT_GT(c.dueDay, firstDay + 3) << key << ": a quick solve pushes the card days out";
  }

  // Another start (the same account): the deck comes back from the database.
  const auto before = deck->Deck().Cards();
  const std::string uid = user->userId, name = user->username;
  Restart();
  user->userId = uid;
  user->username = name;
  engine->Advance(0.5);
  deck = ReviewDeck::main.get();
  ASSERT_NE(deck, nullptr);
  ASSERT_EQ(deck->Deck().Size(), before.size());
  for (const auto& [key, c] : before) EXPECT_EQ(deck->Deck().Find(key)->dueDay, c.dueDay) << key;
}

// A returning player whose saved session is refused at start: the deck's
// read is refused before the game signs in again with the saved e-mail and
// password. Once the service has signed the player in, the deck is read
// again, and a word missed in between goes on from the stored card's history
// instead of replacing it.
TEST_F(ReviewDeckTest, ADeckReadRefusedBeforeTheSavedSignInIsReadAfterItAndKeepsItsHistory) {
  const std::string email = "Deniz@test.invalid", password = "secret-123";
  MakeAccount(email, password);
  const std::string uid = accounts->CurrentUserId();
  user->userId = uid;
  user->username = "Deniz";
  engine->Advance(0.2);
  const int32_t today = deck->Today();
  learning::Deck source;
  source.Record("1-3", "bird", "kuş", "Animals", learning::Outcome::Missed, today - 9);
  source.Record("1-3", "bird", "kuş", "Animals", learning::Outcome::Missed, today - 8);
  source.Record("1-7", "tree", "ağaç", "Nature", learning::Outcome::Slow, today - 3);
  const learning::Card stored = *source.Find("1-3");
  ASSERT_EQ(stored.reviews, 2);
  Write("Main/Decks/" + uid, {{"1-3", learning::ToValue(stored)}, {"1-7", learning::ToValue(*source.Find("1-7"))}});

  // The next start: the first read of the deck is refused.
  Close();
  Open();
  log::Clear();
  database->FailNext("Main/Decks/" + uid, db::Operation::Read, db::Status::Failed,
                     "signing in is needed to read Main/Decks/" + uid);
  Start();
  user->userId = uid;
  user->username = "Deniz";
  engine->Advance(0.5);
  deck = ReviewDeck::main.get();
  ASSERT_NE(deck, nullptr);
  ASSERT_TRUE(log::Contains(log::Level::Info, "review deck: read signing in is needed"));
  EXPECT_EQ(deck->Deck().Size(), 0u);

  // A word of the stored card runs out of time while the deck is unread.
  deck->RoundBegins(QuizType::Level);
  deck->WordShown("1-3", "bird", "kuş", "Animals");
  engine->Advance(5.0);
  deck->WordTimeUp();
  engine->Advance(0.2);
  EXPECT_EQ(Read("Main/Decks/" + uid + "/1-3"), learning::ToValue(stored)) << "the stored history is not replaced";

  // The saved sign-in: the session is ended, and the same account signs in.
  accounts->SignOut();
  std::promise<auth::AuthResult> got;
  accounts->SignIn(email, password, [&](const auth::AuthResult& r) { got.set_value(r); });
  ASSERT_TRUE(got.get_future().get().ok());
  engine->Advance(0.5);

  ASSERT_EQ(deck->Deck().Size(), 2u);
  const learning::Card* bird = deck->Deck().Find("1-3");
  ASSERT_NE(bird, nullptr);
  EXPECT_EQ(bird->reviews, 3);
  EXPECT_EQ(bird->lapses, 3);
  EXPECT_EQ(bird->lastDay, today);
  EXPECT_EQ(deck->Deck().Find("1-7")->lastDay, today - 3);
  EXPECT_EQ(Read("Main/Decks/" + uid + "/1-3"), learning::ToValue(*bird));
}

TEST_F(ReviewDeckTest, AReviewWordThatRunsOutOfTimeIsMissedAndTheNextFollows) {
  SignIn("Zeynep");
  engine->Advance(0.2);
  PlaySlowThenMiss();
  Run("call MenuController.BackToMenu\ncall ReviewDeck.ShiftDays 1\nclick ReviewButton\nclick ReviewStart\n");
  engine->Advance(1.0);
  const std::string timedOut = ws->words[0].word;
  engine->Advance(WordScramble::kReviewSeconds + 1.5);
  ASSERT_EQ(ws->quizType, QuizType::Review);
  EXPECT_NE(ws->words[0].word, timedOut) << "the second word is up";
  Run("solve\n");
  engine->Advance(3.5);
  EXPECT_TRUE(IsActive(screens->reviewPanel));
  const int32_t today = deck->Today();
  for (const auto& [key, c] : deck->Deck().Cards()) {
    if (c.word == timedOut) {
      EXPECT_EQ(c.dueDay, today + 1) << "missed again: back tomorrow";
      EXPECT_GE(c.lapses, 1);
    } else {
      EXPECT_GT(c.dueDay, today + 1);
    }
  }
  EXPECT_EQ(deck->Counts().tomorrow, 1);
}

// No level is played here, so the deck is empty, which also covers the empty-list text and the
// hidden start button.
TEST_F(ReviewDeckTest, SpokenWordsCanBeTurnedOffAndTheChoiceIsKept) {
  Run("call MenuController.BackToMenu\nclick ReviewButton\n");
  engine->Advance(0.1);
  EXPECT_EQ(TextAt("ReviewPanel/SpokenWordsButton/Text"), "Sesli kelimeler: Açık");
  EXPECT_EQ(TextAt("ReviewPanel/reviewList/reviewEmpty"), "Bugün tekrar edilecek kelime yok.");
  EXPECT_FALSE(engine->FindIncludingInactive("ReviewPanel/ReviewStart")->activeSelf()) << "nothing to review";
  Run("click SpokenWordsButton\n");
  engine->Advance(0.1);
  EXPECT_EQ(TextAt("ReviewPanel/SpokenWordsButton/Text"), "Sesli kelimeler: Kapalı");
  // With the setting off, Say must report false and leave the counter alone. After Restart the new
  // deck must read the choice back, as it shares no object with the old one.
  EXPECT_FALSE(deck->Say("apple"));
  EXPECT_EQ(deck->spokenCount, 0);
  Restart();
  deck = ReviewDeck::main.get();
  EXPECT_FALSE(deck->spokenWords);
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

TEST_F(ReviewDeckTest, AMarathonsRecapListsItsWordsAndTheLastOneIsMissed) {
  SignIn("Deniz");
  engine->Advance(0.2);
  user->hak = 4;
  ws->StartMarathon(1.0f);
  engine->Advance(1.5);
  for (int i = 0; i < 2; ++i) {
    Run("solve\n");
    engine->Advance(2.3);
  }
  // Two words are solved, so this is the third, and it is still open when the clock runs out. That
  // gives three recap entries but only one card.
  const std::string last = ws->words[0].word;
  engine->Advance(60);  // the clock runs out
  ASSERT_TRUE(IsActive(ws->marathonPanel));
  const auto& entries = deck->Recap().Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].solved && entries[1].solved);
  EXPECT_FALSE(entries[2].solved);
  EXPECT_EQ(entries[2].word, last);
  EXPECT_EQ(deck->Recap().QuizType(), 2);
  // Quick solves stay out of the deck; the missed word goes in.
  ASSERT_EQ(deck->Deck().Size(), 1u);
  EXPECT_EQ(deck->Deck().Cards().begin()->second.word, last);
  Run("click MarathonRecapButton\n");
  engine->Advance(0.1);
  EXPECT_TRUE(IsActive(screens->recapPanel));
  // The speaker of a row says its word again, even with spoken words off.
  deck->SetSpokenWords(false);
  // The count is compared with its value before the click, since the solves above may have been
  // spoken too.
  const int said = deck->spokenCount;
  Run("click recapSay[0]\n");
  EXPECT_EQ(deck->spokenCount, said + 1);
  EXPECT_EQ(deck->lastSpoken, entries[0].word);
  EXPECT_FALSE(deck->spokenWords) << "the setting is left as it was";
}

// Three questions end in three ways: the first is passed, the second solved quickly, the third
// left to the clock. Only the first and third may reach the deck, hence the two words expected at
// the end.
TEST_F(ReviewDeckTest, ADuelWordPassedAndNeverSolvedIsMissedWhenTheTimeRunsOut) {
  SignIn("Efe");
  engine->Advance(0.2);
  user->hak = 4;
  DBManager::Instance()->quizInfos = {2, 92, 3, 94, 5, 6, 7, 8, 9, 10};
  SetActive(ws->quizPanel, true);
  ws->StartDuel();
  engine->Advance(0.5);
  const std::string passed = ws->words[0].word;
  Run("click pasJoker\n");
  engine->Advance(0.5);
  Run("solve\n");  // question 2 solved
  engine->Advance(2.5);
  engine->Advance(105);  // question 3 runs out of time (each question's first second is free)
  ASSERT_EQ(deck->Recap().QuizType(), 3);
  bool passedMissed = false;
  // Passing alone is not enough: the entry must also still be unsolved at the end of the duel.
  for (const auto& e : deck->Recap().Entries())
    if (e.word == passed) passedMissed = e.passed && !e.solved;
  EXPECT_TRUE(passedMissed);
  std::set<std::string> inDeck;
  for (const auto& [key, c] : deck->Deck().Cards()) inDeck.insert(c.word);
  EXPECT_TRUE(inDeck.count(passed)) << "a passed word enters the deck";
  EXPECT_EQ(inDeck.size(), 2u) << "the passed word and the one the time ran out on";
}

// Starts the English scene inside the test, so it does not use the fixture above and finds the
// quiz and the deck itself.
class ReviewDeckEnglishTest : public testing::MainSceneFixture {};

TEST_F(ReviewDeckEnglishTest, TheReviewPanelAndTheMissedWordSpeakEnglish) {
  Start("MainSceneEn");
  auto* ws = WordScramble::main.get();
  ASSERT_NE(ws, nullptr);
  ReviewDeck* deck = ReviewDeck::main.get();
  ASSERT_NE(deck, nullptr);
  user->hak = 5;
  Run("call MenuController.PlayLevel\n");
  engine->Advance(1.0);
  const Word missed = ws->words[0];
  engine->Advance(61.0);
  ASSERT_TRUE(IsActive(ws->failedPanel));
  engine->Advance(0.1);
  EXPECT_EQ(GetText(ObjRef(engine->FindIncludingInactive("failedPanel/MissedStrip/missedWord"))),
            "Missed word: <color=yellow>" + missed.word + "</color> = " + missed.anlam);
  Run("call MenuController.BackToMenu\ncall ReviewDeck.ShiftDays 1\nclick ReviewButton\n");
  engine->Advance(0.1);
  auto text = [&](const std::string& path) { return GetText(ObjRef(engine->FindIncludingInactive(path))); };
  // One card is due, so the singular is expected here, while zero takes the plural in the next
  // line.
  EXPECT_EQ(text("ReviewPanel/reviewDueToday"), "Today: <color=yellow>1 word</color>");
  EXPECT_EQ(text("ReviewPanel/reviewDueTomorrow"), "Tomorrow: 0 words");
  EXPECT_EQ(text("ReviewPanel/SpokenWordsButton/Text"), "Spoken words: On");
  Run("click ReviewStart\n");
  engine->Advance(1.0);
  // The counter reads 1/1 because the single missed word is the whole round.
  EXPECT_EQ(GetText(ObjRef(ws->kategorii->gameObject())).rfind("Review 1/1: ", 0), 0u);
  EXPECT_EQ(GetText(ObjRef(ws->kat2->gameObject())), "Meaning: <color=yellow> " + missed.anlam + "</color>");
}

}  // namespace
}  // namespace hf
