#include <algorithm>

#include "../support/campaign_fixture.hpp"
#include "core/screen.hpp"

namespace hf {
namespace {

class ModesTest : public testing::CampaignFixture {
 protected:
  // The "Hak" values written to the record, in order, from a listener.
  void WatchHearts() {
    database->Ref("Main/Scores/" + user->userId + "/Hak").AddValueListener([this](const db::ValueEvent& ev) {
      if (ev.ok() && ev.snapshot.Exists()) hakWrites.push_back(ev.snapshot.GetValue().get<int>());
    });
  }
  std::vector<int> hakWrites;
};

TEST_F(ModesTest, HeartsAcrossAClearedLevelAreWrittenAtEveryChange) {
  SignIn("Ali");
  user->hak = 9;
  WatchHearts();
  ws->StartLevel();
  EXPECT_EQ(user->hak, 8);
  engine->Advance(1.0);
  SolveLevel();
  EXPECT_EQ(user->level, 1);
  EXPECT_EQ(user->hak, 9);
  engine->Advance(0.1);
  EXPECT_EQ(hakWrites, (std::vector<int>{8, 9}));
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Level"), 1);
}

TEST_F(ModesTest, AFailedLevelKeepsTheHeartAndTheRestartPlaysTheOtherFive) {
  SignIn("Ece");
  user->hak = 3;
  ws->StartLevel();
  engine->Advance(1.0);
  const std::vector<int32_t> first = ws->list1;
  const std::vector<int32_t> other = ws->list2;
  ASSERT_EQ(first.size(), 5u);
  ASSERT_EQ(other.size(), 5u);
  engine->Advance(61.0);
  EXPECT_TRUE(IsActive(ws->failedPanel));
  EXPECT_FALSE(IsActive(ws->başarıPanel));
  EXPECT_EQ(user->hak, 2);
  EXPECT_EQ(user->level, 0);
  EXPECT_TRUE(ws->isListDone);
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Hak"), 2);

  ws->RestartLevel();
  engine->Advance(1.0);
  EXPECT_TRUE(ws->secondList);
  EXPECT_EQ(ws->currentWord, other[0]) << "the second attempt plays the five the first did not";
  EXPECT_TRUE(std::is_sorted(other.begin(), other.end()));
  std::vector<int32_t> all = first;
  all.insert(all.end(), other.begin(), other.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // The second attempt fails too: the next start draws anew.
  engine->Advance(61.0);
  EXPECT_FALSE(ws->secondList);
  EXPECT_FALSE(ws->isListDone);
  EXPECT_EQ(user->hak, 1);
}

TEST_F(ModesTest, AFreshAttemptAfterSuccessStartsTheNextLevelTwoAndAQuarterSecondsLater) {
  SignIn("Can");
  user->hak = 6;
  ws->StartLevel();
  engine->Advance(1.0);
  SolveLevel();
  ASSERT_EQ(user->level, 1);
  ASSERT_EQ(user->hak, 6);
  ws->soruSayac = 4;
  ws->ResSuccess();
  EXPECT_EQ(ws->soruSayac, 0) << "the count starts over at once";
  // A frame short of 2.25 s nothing has started; just past it the next
  // level has taken its heart.
  engine->Advance(2.25 - 1.0 / 60);
  EXPECT_EQ(user->hak, 6) << "started early";
  EXPECT_TRUE(ws->IsInvoking("StartLevel"));
  engine->Advance(2.0 / 60);
  EXPECT_EQ(user->hak, 5);
  EXPECT_FALSE(ws->IsInvoking("StartLevel"));
  EXPECT_EQ(ws->quizType, QuizType::Level);
  EXPECT_EQ(Read("Main/Scores/" + user->userId + "/Hak"), 5);
}

TEST_F(ModesTest, LevelTenOpensTheDuelsWithoutAnAdvertAndLevelElevenShowsOneLater) {
  user->hak = 5;
  user->level = 9;
  lm->reklamSayaç = 14;
  ws->StartLevel();
  engine->Advance(1.0);
  ASSERT_EQ(ws->soruSayisi, 10);
  SolveLevel();
  EXPECT_EQ(user->level, 10);
  EXPECT_EQ(lm->reklamSayaç, 24);
  EXPECT_FALSE(ws->IsInvoking("ShowAd")) << "level 10 runs CreateRoom instead of the advert";
  EXPECT_FALSE(IsActive(lm->duelButon2));

  ws->StartLevel();
  engine->Advance(1.0);
  SolveLevel();
  EXPECT_EQ(user->level, 11);
  // The completion ran 0.1 s ago at most; the advert step waits 0.75 s.
  EXPECT_TRUE(ws->IsInvoking("ShowAd"));
  engine->Advance(0.8);
  EXPECT_FALSE(ws->IsInvoking("ShowAd"));
  EXPECT_TRUE(lm->IsInvoking("ShowintAd2"));
}

TEST_F(ModesTest, LevelHundredShowsTheFinalSuccess) {
  user->hak = 5;
  struct Case {
    int level;
    bool son;
  } cases[] = {{99, true}, {100, false}};
  for (auto c : cases) {
    user->level = c.level;
    ws->StartLevel();
    engine->Advance(1.0);
    SolveLevel();
    EXPECT_EQ(user->level, c.level + 1);
    EXPECT_TRUE(IsActive(ws->başarıPanel));
    EXPECT_EQ(IsActive(ws->basariSon), c.son) << c.level;
    EXPECT_EQ(IsActive(ws->basariDevam), !c.son) << c.level;
    EXPECT_FALSE(IsActive(ws->failedPanel));
  }
}

TEST_F(ModesTest, LevelFiveRemovesTheMarathonLock) {
  user->hak = 5;
  user->level = 4;
  ASSERT_TRUE(lm->maratButon2->activeSelf());
  ws->StartLevel();
  engine->Advance(1.0);
  SolveLevel();
  EXPECT_FALSE(lm->maratButon2->activeSelf());
  EXPECT_TRUE(lm->duelButon2->activeSelf());
}

struct MarathonCase {
  int todayR, maraton;
  bool daily, best;
};

class MarathonEnd : public ModesTest, public ::testing::WithParamInterface<MarathonCase> {};

TEST_P(MarathonEnd, TwelveWordsWriteOnlyWhatTheyBeat) {
  SignIn("Can");
  const auto c = GetParam();
  user->hak = 4;
  user->todayR = c.todayR;
  user->maraton = c.maraton;
  const std::string uid = user->userId;
  database->Ref("Main/Dailies").Remove();
  database->Ref("Main/Scores/" + uid + "/Maraton").Remove();
  ws->StartMarathon(1.0f);
  EXPECT_EQ(user->hak, 3);
  engine->Advance(1.5);
  for (int i = 0; i < 12; ++i) {
    Run("solve\n");
    engine->Advance(2.3);
  }
  ASSERT_EQ(ws->soruSayisi, 12);
  engine->Advance(120);  // the clock runs out
  EXPECT_TRUE(IsActive(ws->marathonPanel));
  EXPECT_FALSE(IsActive(ws->quizPanel));
  EXPECT_EQ(user->todayR, c.daily ? 12 : c.todayR);
  EXPECT_EQ(user->maraton, c.best ? 12 : c.maraton);
  db::Value day = Read("Main/Dailies/01-03-2024/" + uid);
  db::Value best = Read("Main/Scores/" + uid + "/Maraton");
  if (c.daily)
    EXPECT_EQ(day, (db::Value{{"Name", "Can"}, {"Profile", 15}, {"Today", 12}}));
  else
    EXPECT_TRUE(day.is_null());
  if (c.best)
    EXPECT_EQ(best, 12);
  else
    EXPECT_TRUE(best.is_null());
  EXPECT_EQ(GetText(ObjRef(engine->FindIncludingInactive("marathonPanel/puant"))), "12 Kelime");
  EXPECT_EQ(lm->reklamSayaç, 12);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarathonEnd,
                         ::testing::Values(MarathonCase{15, 10, false, true}, MarathonCase{5, 20, true, false},
                                           MarathonCase{12, 12, false, false}));

TEST_F(ModesTest, MarathonHeadersCountTheWords) {
  user->hak = 2;
  ws->StartMarathon(1.0f);
  engine->Advance(1.0);
  EXPECT_EQ(ws->anim->current, "QuizMarGiris");
  engine->Advance(0.6);
  EXPECT_EQ(ws->kategorii->text, "    <color=lime>1</color>. Kelime");
  EXPECT_EQ(ws->kat2->text.rfind("Anlamı: <color=yellow> ", 0), 0u);
  Run("solve\n");
  engine->Advance(2.9);
  EXPECT_EQ(ws->anim->current, "QuizMarRes");
  EXPECT_EQ(ws->kategorii->text, "    <color=lime>2</color>. Kelime");
  EXPECT_FALSE(IsActive(ws->katGO));
}

TEST_F(ModesTest, WithoutASignedInPlayerNothingIsWritten) {
  accounts->SignOut();
  engine->Advance(0.1);
  user->userId.clear();
  database->Ref("Main/Scores").Remove();
  database->Ref("Main/Dailies").Remove();
  user->hak = 5;
  ws->StartLevel();
  engine->Advance(1.0);
  SolveLevel();
  ws->StartMarathon(1.0f);
  engine->Advance(40);
  EXPECT_EQ(user->level, 1);
  EXPECT_TRUE(Read("Main/Scores").is_null());
  EXPECT_TRUE(Read("Main/Dailies").is_null());
}

TEST_F(ModesTest, TheRecordAfterALevelAFailureAndAMarathon) {
  SignIn("Nur");
  const std::string uid = user->userId;
  user->hak = 5;
  ws->StartLevel();
  engine->Advance(1.0);
  SolveLevel();
  ws->StartLevel();
  engine->Advance(62);  // level 2 runs out
  ws->StartMarathon(1.0f);
  engine->Advance(1.5);
  Run("solve\n");
  engine->Advance(2.3);
  Run("solve\n");
  engine->Advance(60);
  EXPECT_EQ(Read("Main/Scores/" + uid), (db::Value{{"Hak", 3}, {"Level", 1}, {"Maraton", 2}}));
  EXPECT_EQ(Read("Main/Dailies/01-03-2024/" + uid), (db::Value{{"Name", "Nur"}, {"Profile", 15}, {"Today", 2}}));
  EXPECT_EQ(user->hak, 3);
}

}  // namespace
}  // namespace hf
