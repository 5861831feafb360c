// The start-up promotions and the rating prompt over many starts, the rating
// buttons, the house adverts, the link buttons and quitting.
#include <map>

#include "../support/game_fixture.hpp"
#include "../support/temp_folder.hpp"
#include "account/save_kull.hpp"
#include "core/screen.hpp"
#include "ui/prompts.hpp"

namespace hf {
namespace {

// Drives the start-up step, the rating operation and the small button components on bare objects
// instead of a built scene. The save file goes to a folder of the test's own, so a check can
// compare the counters in memory with those on disk.
class PromptsTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    LoginManager::dataFolder = folder.path();
    for (int i = 0; i < 3; ++i) {
      engine::GameObject* p = engine->CreateObject("girisRekPanels[" + std::to_string(i) + "]");
      // Panels start hidden, so one found active was opened by the code under test.
      p->SetActive(false);
      lm->girisRekPanels.emplace_back(p);
    }
    lm->ratePanel = engine->CreateObject("ratePanel");
    lm->ratePanel->SetActive(false);
  }
  void TearDown() override {
    LoginManager::dataFolder.clear();
    GameFixture::TearDown();
  }
  SaveKull Saved() {
    std::string error;
    // An unreadable or absent file fails the test here, and the default record lets the remaining
    // checks still run.
    std::optional<SaveKull> k = SaveFile::Read(SaveFile::In(folder.path()), &error);
    EXPECT_TRUE(k) << error;
    return k.value_or(SaveKull{});
  }
  // What the start-up step showed: "rate", "promo0".."promo2" or "" (and it
  // is closed again, as the player would).
  std::string Step() {
    lm->StartupPrompts();
    std::string shown;
    if (IsActive(lm->ratePanel)) shown = "rate";
    // Names are appended, so a rating and a promotion shown together would give "ratepromo0" and
    // match no expected value.
    for (size_t i = 0; i < lm->girisRekPanels.size(); ++i)
      if (IsActive(lm->girisRekPanels[i])) shown += "promo" + std::to_string(i);
    // Closing matters for the next call: a panel left open would be reported again as if that
    // start had shown it.
    SetActive(lm->ratePanel, false);
    for (auto& p : lm->girisRekPanels) SetActive(p, false);
    return shown;
  }
  testing::TempFolder folder;
};

TEST_F(PromptsTest, OverManyStartsTheRatingComesFourthAndAPromotionSixth) {
  std::map<int, std::string> seen;
  // The counter rises by one per start. At 4 the rating comes and counting goes on; at 6 a
  // promotion comes and the counter returns to 0. Start 10 is therefore 4 again and start 12 is 6
  // again, and three panels take 18 starts. Start 19 shows nothing.
  for (int start = 1; start <= 19; ++start) {
    const std::string shown = Step();
    if (!shown.empty()) seen[start] = shown;
    EXPECT_EQ(Saved().girisRekSayac, lm->girisReklamSayac) << "start " << start << " is in the file";
  }
  const std::map<int, std::string> expected{{4, "rate"},    {6, "promo0"},  {10, "rate"},
                                            {12, "promo1"}, {16, "rate"},   {18, "promo2"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(lm->girisRekind, 0) << "after the third panel the first comes again";
}

TEST_F(PromptsTest, ARatingCounterOfAHundredStopsThePrompt) {
  struct Case {
    int32_t rateSayac;
    bool prompt;
  };
  for (const Case& c : {Case{100, false}, Case{250, false}, Case{99, true}, Case{0, true}}) {
    // One step takes 3 to 4, the start on which the rating is due, so only rateSayac decides
    // whether the prompt appears. 99 still asks and 100 no longer does.
    lm->girisReklamSayac = 3;
    lm->rateSayac = c.rateSayac;
    EXPECT_EQ(Step(), c.prompt ? "rate" : "") << c.rateSayac;
    EXPECT_EQ(lm->girisReklamSayac, 4);
    EXPECT_EQ(lm->rateSayac, c.rateSayac) << "the start-up step does not touch the rating counter";
    EXPECT_EQ(Saved().girisRekSayac, 4);
  }
}

TEST_F(PromptsTest, AfterRekTickTheNextStartShowsTheComingPromotion) {
  for (int32_t next : {0, 1, 2}) {
    lm->girisReklamSayac = 1;
    lm->girisRekind = next;
    lm->RekTick();
    // 200 is far beyond the 6 at which a promotion is due, so the next step shows one whatever the
    // counter held before; here it was 1.
    EXPECT_EQ(lm->girisReklamSayac, 200);
    EXPECT_EQ(Saved().girisRekSayac, 200) << "RekTick is in the file at once";
    EXPECT_EQ(Step(), "promo" + std::to_string(next));
    EXPECT_EQ(lm->girisReklamSayac, 0);
    // The index moves on after showing and wraps from 2 to 0, since there are three panels.
    EXPECT_EQ(lm->girisRekind, next == 2 ? 0 : next + 1);
    EXPECT_EQ(Saved().girisRekSayac, 0);
  }
}

TEST_F(PromptsTest, RateGameAddsToTheCounterAndAsksAgainOnlyBelowAHundred) {
  struct Case {
    int32_t before;
    std::string passed;
    int32_t stored;
    bool prompt;
  };
  // The passed number is added to the stored one. A sum of 100 or more is kept and ends the
  // asking; a smaller sum is dropped to 0 and opens the prompt. So 60 + 50 stays 110, while 30 +
  // 10 = 40 becomes 0. The last row would exceed the 32-bit maximum and stops at 2147483647.
  const Case cases[] = {
      {60, "50", 110, false},  // rated: never again
      {0, "100", 100, false},  // "never"
      {100, "0", 100, false},  // already done
      {0, "0", 0, true},       // shows the prompt ("later" closes it after)
      {30, "10", 0, true},     // 40: still to be asked, the counter starts over
      {99, "0", 0, true},
      {2147483600, "100", 2147483647, false},  // no wrap into the asking range
  };
  for (const Case& c : cases) {
    lm->rateSayac = c.before;
    // A prompt opened by the previous case would otherwise be counted for this one.
    SetActive(lm->ratePanel, false);
    ASSERT_TRUE(lm->RunOperation("RateGame", {c.passed}));
    EXPECT_EQ(lm->rateSayac, c.stored) << c.before << " + " << c.passed;
    EXPECT_EQ(IsActive(lm->ratePanel), c.prompt) << c.before << " + " << c.passed;
    EXPECT_EQ(Saved().rateSayac, c.stored) << "written in every case";
  }
}

TEST_F(PromptsTest, RateGameWithoutAWholeNumberChangesNothing) {
  lm->rateSayac = 7;
  // No argument, no number, one argument too many and a fraction. The result of the call is left
  // unchecked; what counts is that no state changes.
  for (const engine::Args& bad : {engine::Args{}, engine::Args{"x"}, engine::Args{"1", "2"}, engine::Args{"2.5"}})
    lm->RunOperation("RateGame", bad);
  EXPECT_EQ(lm->rateSayac, 7);
  EXPECT_FALSE(IsActive(lm->ratePanel));
  // A valid call writes the file in every case, so its absence shows that none of these got as far
  // as saving.
  EXPECT_FALSE(std::filesystem::exists(SaveFile::In(folder.path())));
}

TEST_F(PromptsTest, ShowAltRekShowsExactlyOneOfThreeAdvertsEachTime) {
  // A fixed seed makes the sixty draws the same on each run, so the counts below cannot fail by
  // chance.
  engine->Seed(11);
  auto* alt = engine->CreateObject("altRekPanel")->AddComponent<AltRekManager>();
  std::vector<engine::GameObject*> adverts;
  for (int i = 0; i < 3; ++i) {
    adverts.push_back(engine->CreateObject("gos[" + std::to_string(i) + "]", alt->gameObject()));
    adverts.back()->SetActive(false);
    alt->gos.emplace_back(adverts.back());
  }
  std::vector<int> times(3, 0);
  for (int round = 0; round < 60; ++round) {
    ASSERT_TRUE(alt->RunOperation("ShowAltRek"));
    int shown = 0;
    for (int i = 0; i < 3; ++i)
      if (adverts[static_cast<size_t>(i)]->activeSelf()) {
        ++shown;
        ++times[static_cast<size_t>(i)];
      }
    EXPECT_EQ(shown, 1) << "round " << round;
    // ShowAltRek does not hide the other adverts, so without this the count would climb above one
    // in later rounds.
    for (auto* a : adverts) a->SetActive(false);
  }
  // An even draw gives about 20 of 60 to each; more than 5 only rules out an advert that hardly
  // comes up.
  for (int i = 0; i < 3; ++i) EXPECT_GT(times[static_cast<size_t>(i)], 5) << "advert " << i << " comes up too";

  // The others keep their state: one shown before stays shown.
  adverts[0]->SetActive(true);
  alt->ShowAltRek();
  EXPECT_TRUE(adverts[0]->activeSelf());
}

TEST_F(PromptsTest, ALinkButtonOpensItsAddress) {
  auto* link = engine->CreateObject("RateNow")->AddComponent<LinkAc>();
  link->link = "https://harfiyen.app/degerlendir";
  ASSERT_TRUE(link->RunOperation("Click"));
  ASSERT_EQ(engine->OpenedUrls().size(), 1u);
  EXPECT_EQ(engine->OpenedUrls()[0], "https://harfiyen.app/degerlendir");
  link->link.clear();
  link->Click();
  // The count is of all addresses opened so far, so staying at 1 means the second click added
  // none.
  EXPECT_EQ(engine->OpenedUrls().size(), 1u) << "no address, nothing opened";
}

TEST_F(PromptsTest, QuittingClosesTheListenersRemovesTheRoomAndWritesTheFile) {
  // The room and notice operations come with the duel and news components;
  // here they only record that they ran.
  std::vector<std::string> ran;
  for (const char* name : {"CloseListenRoom", "CloseListenOPRoom", "CloseListenNotices"})
    dbm->Operation(name, [&ran, name] { ran.emplace_back(name); });
  dbm->Operation("RemoveRoomSpecific", [&ran](const engine::Args& a) {
    // A call without an argument is recorded as "?", which shows up in the comparison below
    // instead of reading past the end.
    ran.push_back("RemoveRoomSpecific " + (a.empty() ? std::string("?") : a[0]));
  });
  RoomData::Instance()->myRoomid = "room-42";
  lm->rateSayac = 3;
  auto* quit = engine->CreateObject("QuitButton")->AddComponent<QuitGame>();
  ASSERT_TRUE(quit->RunOperation("click"));
  // Comparing the whole list fixes the order too: the listeners close before the room is removed,
  // and each operation runs once.
  EXPECT_EQ(ran, (std::vector<std::string>{"CloseListenRoom", "CloseListenOPRoom", "CloseListenNotices",
                                           "RemoveRoomSpecific room-42"}));
  EXPECT_TRUE(engine->QuitRequested());
  // The 3 was set in memory only, so finding it in the file shows that quitting saved it.
  EXPECT_EQ(Saved().rateSayac, 3);
}

TEST_F(PromptsTest, QuittingWithoutARoomRemovesNothing) {
  int removed = 0;
  dbm->Operation("RemoveRoomSpecific", [&removed](const engine::Args&) { ++removed; });
  // An empty room id is what tells QuitGame that there is no room to remove.
  RoomData::Instance()->myRoomid.clear();
  engine->CreateObject("QuitButton")->AddComponent<QuitGame>()->click();
  EXPECT_EQ(removed, 0);
  EXPECT_TRUE(engine->QuitRequested());
}

}  // namespace
}  // namespace hf
