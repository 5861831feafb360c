#include "../support/game_fixture.hpp"
#include "core/screen.hpp"
#include "core/spawn_manager_config.hpp"
#include "platform/engine/ui.hpp"
#include "social/news.hpp"
#include "social/profile.hpp"

namespace hf {
namespace {

class NewsTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    GameFixture::SetUp();
    // The database is started before the sign-in, the reverse of the marathon tests, so no test
    // user is set while the roots and day keys are being prepared.
    StartDatabase();
    SignIn("u1", "Ali");
  }

  template <class C>
  ObjRef Make(const std::string& name, engine::GameObject* parent) {
    auto* g = engine->CreateObject(name, parent);
    g->AddComponent<C>();
    return ObjRef(g);
  }
  bool Interactable(const ObjRef& b) { return b->GetComponent<engine::Button>()->interactable; }

  // Builds five rows, one for each day kept in the feed lists. The four vectors run in parallel:
  // index i in each belongs to the same row, so they must grow together.
  EventHandler* MakeRows() {
    auto* g = engine->CreateObject("NewsRows");
    auto* eh = g->AddComponent<EventHandler>();
    for (int i = 0; i < 5; ++i) {
      eh->days.push_back(Make<engine::Text>("days" + std::to_string(i), g));
      eh->leads.push_back(Make<engine::Text>("leads" + std::to_string(i), g));
      eh->duels.push_back(Make<engine::Text>("duels" + std::to_string(i), g));
      eh->titles.push_back(Make<engine::Text>("titles" + std::to_string(i), g));
    }
    return eh;
  }

  // Adding the component already fills its headlines in the current language, so a test that
  // checks them sets languageIndex before calling this. The view objects are wired afterwards and
  // must be in place before a view is opened.
  NoticeEvents* MakeViews() {
    auto* g = engine->CreateObject("NewsPanel");
    auto* ne = g->AddComponent<NoticeEvents>();
    ne->infoText = Make<engine::Text>("infoText", g);
    ne->duelPanel = engine->CreateObject("duelPanel", g);
    ne->recordPanel = engine->CreateObject("recordPanel", g);
    ne->duelButton = Make<engine::Button>("duelButton", g);
    ne->recordButton = Make<engine::Button>("recordButton", g);
    for (int i = 0; i < 5; ++i) {
      ne->images.push_back(Make<engine::Image>("images" + std::to_string(i), g));
      ne->texts.push_back(Make<engine::Text>("texts" + std::to_string(i), g));
      ne->records.push_back(Make<engine::Text>("records" + std::to_string(i), g));
    }
    return ne;
  }

  // The banner starts hidden, so a later active state proves that a notice raised it. Handing the
  // object to the login manager is what lets Notice find and show it.
  LoginNoticeHolder* MakeBanner() {
    auto* g = engine->CreateObject("üstBilgiGO");
    auto* h = g->AddComponent<LoginNoticeHolder>();
    h->üstBilgiImage = Make<engine::Image>("üstBilgiImage", g);
    h->üstBilgi1 = Make<engine::Text>("üstBilgi1", g);
    h->üstBilgi2 = Make<engine::Text>("üstBilgi2", g);
    h->üstBilgi3 = Make<engine::Text>("üstBilgi3", g);
    g->SetActive(false);
    lm->üstBilgiGO = g;
    return h;
  }

  // Takes the list by reference so that the copying happens under the lock; a by-value parameter
  // would be copied by the caller before the lock is held. The result is complete before the guard
  // is released.
  std::vector<std::string> Copy(const std::vector<std::string>& v) {
    std::lock_guard lock(dbm->listsLock);
    return v;
  }
};

// ---------------------------------------------------------------- the start-up chain

TEST_F(NewsTest, StartUpChainReadsBothFeedsAndTheLeaders) {
  // A slot's text and title number share an index, s0 with i0. Slots missing from the feed must
  // come out as an empty text and 0, so the lists keep five elements.
  Write("Main/Events/Titles2", db::Value{{"s0", "<color=lime>Ece</color> ->"}, {"i0", 4},
                                         {"s1", "<color=lime>Can</color> ->"}, {"i1", 1}});
  // The key is the slot, not a running count: with 1 absent, the line under 2 must stay at index 2
  // and not move up.
  Write("Main/Events/Duels", db::Value{{"0", "newest duel"}, {"2", "older duel"}});
  // days[0] is yesterday, 29-02-2024 with the fixture's clock, so this entry belongs to the newest
  // leader line and not to today's table.
  Write("Main/Dailies/" + dbm->days[0] + "/a", db::Value{{"Name", "Nur"}, {"Profile", 1}, {"Today", 17}});
  // The controller runs its check 2 s after it is created, and again each second until the day keys are known.
  engine->Advance(3.0);
  EXPECT_EQ(Copy(dbm->titles), (std::vector<std::string>{"<color=lime>Ece</color> ->", "<color=lime>Can</color> ->",
                                                         "", "", ""}));
  EXPECT_EQ(dbm->titlesNo, (std::vector<int32_t>{4, 1, 0, 0, 0}));
  EXPECT_EQ(Copy(dbm->duels), (std::vector<std::string>{"newest duel", "", "older duel", "", ""}));
  EXPECT_EQ(Copy(dbm->leads)[0], "<color=lime>Nur</color> (17)");
  EXPECT_TRUE(log::Contains(log::Level::Info, "s4i4"));
}

TEST_F(NewsTest, AFailedFeedReadKeepsTheCopyAndTheChainGoesOn) {
  Write("Main/Events/Titles2", db::Value{{"s0", "x"}, {"i0", 2}});
  Write("Main/Events/Duels", db::Value{{"0", "duel line"}});
  {
    // The inner scope frees listsLock before the reads start and before Copy takes it again.
    // "held" differs from both the stored "x" and an empty text, so the check tells a kept copy
    // from an overwritten or cleared one.
    std::lock_guard lock(dbm->listsLock);
    dbm->titles[0] = "held";
  }
  database->FailNext("Main/Events/Titles2", db::Operation::Read);
  dbm->GetCurrentAch();
  engine->Advance(0.2);
  EXPECT_EQ(Copy(dbm->titles)[0], "held");
  EXPECT_TRUE(log::Contains(log::Level::Info, "faulted"));
  EXPECT_EQ(Copy(dbm->duels)[0], "duel line") << "the duel feed is still read";
}

TEST_F(NewsTest, GameRecordsAreWrittenUnderTheKindOnlyWithAUserId) {
  dbm->SendRecord(3, 41);
  engine->Advance(0.1);
  EXPECT_EQ(Read("Main/Events/GameRecords"), (db::Value{{"Holders", {{"3", "Ali"}}}, {"Records", {{"3", 41}}}}));
  // Only the id is cleared; the name is still Ali, so it is the missing id that stops the write.
  // Records still holds kind 3 from the first call, which gives the lookup of 4 a table to search.
  user->userId.clear();
  dbm->SendRecord(4, 9);
  engine->Advance(0.1);
  EXPECT_FALSE(Read("Main/Events/GameRecords/Records").contains("4"));
}

TEST_F(NewsTest, ClosingTheNoticeListenerWithNoneAttached) {
  dbm->CloseListenNotices();
  EXPECT_FALSE(dbm->noticeRef.has_value());
  EXPECT_TRUE(log::Contains(log::Level::Info, "ListenClosed!!"));
}

// ---------------------------------------------------------------- rows

TEST_F(NewsTest, RowsWithNoFeedsShowTheDayLabelsAndNothingElse) {
  EventHandler* eh = MakeRows();
  lm->languageIndex = 0;
  eh->StartingInfos();
  EXPECT_EQ(GetText(eh->days[0]), "Yesterday:");
  for (int i = 1; i < 5; ++i) EXPECT_EQ(GetText(eh->days[i]), dbm->days[i] + ":") << i;
  EXPECT_EQ(GetText(eh->days[1]), "28-02-2024:");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(GetText(eh->titles[i]), "") << i << ": an empty slot names no title";
    EXPECT_EQ(GetText(eh->leads[i]), "") << i;
    EXPECT_EQ(GetText(eh->duels[i]), "") << i;
  }
  lm->languageIndex = 1;
  eh->StartingInfos();
  EXPECT_EQ(GetText(eh->days[0]), "Dünün En İyisi:");
  EXPECT_EQ(GetText(eh->days[4]), "25-02-2024:");
}

TEST_F(NewsTest, RowsShowTheCopiesWithEnglishTitleNames) {
  {
    std::lock_guard lock(dbm->listsLock);
    dbm->titles = {"<color=lime>Ece</color> ->", "<color=lime>Can</color> ->", "", "", "<color=lime>Bad</color> ->"};
    dbm->titlesNo = {1, 14, 0, 0, 15};
    dbm->duels = {"d0", "d1", "", "", ""};
    dbm->leads = {"<color=lime>Nur</color> (17)", "", "", "", ""};
  }
  EventHandler* eh = MakeRows();
  lm->languageIndex = 1;
  eh->StartingInfos();
  EXPECT_EQ(GetText(eh->titles[0]), "<color=lime>Ece</color> -><color=cyan> Beginner </color>");
  EXPECT_EQ(GetText(eh->titles[1]), "<color=lime>Can</color> -><color=cyan> Litterateur </color>");
  EXPECT_EQ(GetText(eh->titles[4]), "<color=lime>Bad</color> -><color=cyan>  </color>") << "index out of range";
  EXPECT_EQ(GetText(eh->titles[2]), "") << "a slot with no name shows no title among filled ones";
  EXPECT_EQ(GetText(eh->titles[3]), "");
  EXPECT_EQ(GetText(eh->duels[1]), "d1");
  EXPECT_EQ(GetText(eh->leads[0]), "<color=lime>Nur</color> (17)");
}

// ---------------------------------------------------------------- views

TEST_F(NewsTest, HeadlinesFollowTheLanguage) {
  lm->languageIndex = 0;
  NoticeEvents* en = MakeViews();
  ASSERT_EQ(en->ilkText.size(), 10u);
  EXPECT_EQ(en->ilkText[0], "New Duel:   ");
  EXPECT_EQ(en->ilkText[8], "Today's New Highscore:   ");
  lm->languageIndex = 1;
  NoticeEvents* tr = MakeViews();
  EXPECT_EQ(tr->ilkText[6], "Yeni Seviye:  ");
  EXPECT_EQ(tr->ilkText[9], "<color=yellow>Doğru Cevap Serisi: </color>");
}

TEST_F(NewsTest, OpeningShowsTheDuelsViewASecondLater) {
  NoticeEvents* ne = MakeViews();
  lm->languageIndex = 0;
  // The view appears one second after the call. The checks at 0.9 s and 1.1 s bracket that moment,
  // and the button of the view on show is the one that cannot be pressed.
  ne->MainStart();
  engine->Advance(0.9);
  EXPECT_NE(GetText(ne->infoText), "Recent events occurred in our game");
  engine->Advance(0.2);
  EXPECT_EQ(GetText(ne->infoText), "Recent events occurred in our game");
  EXPECT_TRUE(IsActive(ne->duelPanel));
  EXPECT_FALSE(IsActive(ne->recordPanel));
  EXPECT_FALSE(Interactable(ne->duelButton));
  EXPECT_TRUE(Interactable(ne->recordButton));
  lm->languageIndex = 1;
  ne->RecordsPanel();
  engine->Advance(1.1);
  EXPECT_EQ(GetText(ne->infoText), "Oyunumuzda elde edilmiş rekorlar");
  EXPECT_FALSE(IsActive(ne->duelPanel));
  EXPECT_TRUE(IsActive(ne->recordPanel));
  EXPECT_TRUE(Interactable(ne->duelButton));
  EXPECT_FALSE(Interactable(ne->recordButton));
  ne->DuelsPanel();
  engine->Advance(1.1);
  EXPECT_EQ(GetText(ne->infoText), "Oyunumuzda yaşanan son gelişmeler");
}

TEST_F(NewsTest, DuelsThenRecordsWithinASecondEndOnTheRecordsView) {
  NoticeEvents* ne = MakeViews();
  lm->languageIndex = 0;
  // A later request does not cancel the earlier one. The duels step is due at 1.0 s and the
  // records step, asked for at 0.5 s, at 1.5 s; the checks at 1.1 s and 1.6 s fall just after
  // each.
  ne->DuelsPanel();
  engine->Advance(0.5);
  ne->RecordsPanel();
  engine->Advance(0.6);  // the duels view's step has run
  EXPECT_EQ(GetText(ne->infoText), "Recent events occurred in our game");
  engine->Advance(0.5);  // then the records view's
  EXPECT_EQ(GetText(ne->infoText), "Record-holders in our game");
  EXPECT_FALSE(IsActive(ne->duelPanel));
  EXPECT_TRUE(IsActive(ne->recordPanel));
  EXPECT_FALSE(Interactable(ne->duelButton)) << "as the duels view's step left it";
  EXPECT_TRUE(Interactable(ne->recordButton));
}

TEST_F(NewsTest, RecordsViewListsTheBestOfEachBoard) {
  Write("Main/Scores/a", db::Value{{"Name", "Ece"}, {"Profile", 4}, {"Level", 40}, {"DuelPuan", 3},
                                   {"DuelSayısı", 7}, {"DuelSeri", 2}, {"DuelRekor", 300}, {"Maraton", 12}});
  Write("Main/Scores/b", db::Value{{"Name", "Can"}, {"Profile", 9}, {"Level", 12}, {"DuelPuan", 1},
                                   {"DuelSayısı", 1}, {"DuelSeri", 6}, {"DuelRekor", 420}, {"Maraton", 55}});
  NoticeEvents* ne = MakeViews();
  lm->languageIndex = 0;
  ne->LoadRecords();
  engine->Advance(0.2);
  EXPECT_EQ(GetText(ne->texts[0]), "Highest Level Player:");
  EXPECT_EQ(GetText(ne->records[0]), "<color=lime>Ece</color>   Level  40");
  EXPECT_EQ(ImageOf(ne->images[0])->sprite, SpawnManagerConfig::Default().Avatar(4));
  EXPECT_EQ(GetText(ne->records[1]), "<color=lime>Ece</color>   +3 <color=white>  (7 G - 4 M) </color>");
  EXPECT_EQ(GetText(ne->records[2]), "<color=lime>Can</color>   6 GALİBİYET");
  EXPECT_EQ(GetText(ne->texts[3]), "Highest Score In A Duel:");
  EXPECT_EQ(GetText(ne->records[3]), "<color=lime>Can</color>   420  Points");
  EXPECT_EQ(GetText(ne->records[4]), "<color=lime>Can</color>   55  words");
  lm->languageIndex = 1;
  ne->LoadRecords();
  engine->Advance(0.2);
  EXPECT_EQ(GetText(ne->texts[4]), "Günlük Yarış Puan Rekoru:");
  EXPECT_EQ(GetText(ne->records[4]), "<color=lime>Can</color>   55  Kelime");
}

// ---------------------------------------------------------------- banner

TEST_F(NewsTest, BannerTextsOfEachKindInBothLanguages) {
  LoginNoticeHolder* h = MakeBanner();
  // For kinds 1 and 7 the label carries noticeIndex3 and the greeting names noticeIndex2. For the
  // others the greeting carries noticeIndex3 and the label names the board, except kind 9, whose
  // label is empty.
  struct Case {
    const char* kind;
    int language;
    int icon;
    const char* title;
    const char* label;
    const char* greeting;
  } cases[] = {
      {"1", 0, 0, "New\nDuel", "Ali 320 - 180 Ece", "Congratulations Ali"},
      {"1", 1, 0, "Yeni\nDüello", "Ali 320 - 180 Ece", "Tebrikler Ali"},
      {"2", 1, 1, "Oyun\nRekoru", "En Yüksek Düello Puanı:", "Tebrikler Ali 320 - 180 Ece"},
      {"3", 0, 1, "Game\nRecord", "Highest Duel Win Streak:", "Congratulations Ali 320 - 180 Ece"},
      {"7", 0, 2, "New\nLevel", "Ali 320 - 180 Ece", "Congratulations Ali"},
      {"7", 1, 2, "Yeni\nSeviye", "Ali 320 - 180 Ece", "Tebrikler Ali"},
      {"8", 1, 1, "Oyun\nRekoru", "Günlük Yarış Puan Rekoru:", "Tebrikler Ali 320 - 180 Ece"},
      {"9", 0, 2, "Game\nRecord", "", "Congratulations Ali 320 - 180 Ece"},
      {"10", 1, 1, "Oyun\nRekoru", "Doğru Cevap Serisi:", "Tebrikler Ali 320 - 180 Ece"},
  };
  for (const Case& c : cases) {
    lm->languageIndex = c.language;
    lm->noticeIndex = c.kind;
    lm->noticeIndex2 = "Ali";
    lm->noticeIndex3 = "Ali 320 - 180 Ece";
    h->NoticeStart();
    EXPECT_EQ(ImageOf(h->üstBilgiImage)->sprite, h->icons[c.icon]) << c.kind;
    EXPECT_EQ(GetText(h->üstBilgi1), c.title) << c.kind;
    EXPECT_EQ(GetText(h->üstBilgi2), c.label) << c.kind;
    EXPECT_EQ(GetText(h->üstBilgi3), c.greeting) << c.kind;
  }
  // A kind outside the table keeps what was shown last.
  for (const char* other : {"0", "11", ""}) {
    // The expected label is that of kind 10, the last row of the table above, so this loop depends
    // on that row staying last.
    lm->noticeIndex = other;
    h->NoticeStart();
    EXPECT_EQ(GetText(h->üstBilgi2), "Doğru Cevap Serisi:") << other;
  }
}

TEST_F(NewsTest, ASecondNoticeWithinFiveSecondsKeepsTheFirst) {
  LoginNoticeHolder* h = MakeBanner();
  lm->languageIndex = 0;
  lm->noticeIndex = "4";
  lm->noticeIndex3 = "Ali (410)";
  lm->Notice();
  EXPECT_TRUE(dbm->noticeOn);
  EXPECT_TRUE(IsActive(lm->üstBilgiGO));
  EXPECT_EQ(GetText(h->üstBilgi2), "Highest Score In A Duel:");
  engine->Advance(2.0);
  lm->noticeIndex = "3";
  lm->noticeIndex3 = "Ali (6)";
  // While noticeOn is set, a further call neither redraws the banner nor extends it. The banner is
  // still up at 4.9 s and gone at 5.1 s, counted from the first call; closing also puts
  // noticeIndex back to 0.
  lm->Notice();
  EXPECT_EQ(GetText(h->üstBilgi2), "Highest Score In A Duel:") << "the first content stays";
  engine->Advance(2.9);
  EXPECT_TRUE(IsActive(lm->üstBilgiGO));
  engine->Advance(0.2);  // 5 s after the first call
  EXPECT_FALSE(IsActive(lm->üstBilgiGO));
  EXPECT_FALSE(dbm->noticeOn);
  EXPECT_EQ(lm->noticeIndex, "0");
}

// The banner raised by the player's own numbers in play.
TEST_F(NewsTest, BeatingOwnNumbersInPlayRaisesTheBanner) {
  LoginNoticeHolder* h = MakeBanner();
  engine->CreateObject("watcher")->AddComponent<RecordWatcher>();
  lm->languageIndex = 0;
  user->maraton = 20;
  user->todayR = 5;
  user->duelRecord = 300;
  user->gameState = GameState::MainScene;
  // Gives the watcher frames outside play in which to take 20, 5 and 300 as the numbers to beat.
  Frames(2);

  // A record loaded outside play is taken silently.
  user->duelRecord = 350;
  // 350 becomes the new number to beat without a notice, so the 410 set in play below is measured
  // against it.
  Frames(2);
  EXPECT_FALSE(IsActive(lm->üstBilgiGO));

  struct Case {
    // Runs between two frames, so the watcher sees everything it sets at once. That matters for
    // kind 8: maraton and todayR both rise to 25, and the all-time record must win over the day's
    // best. With todayR at 9, still below maraton's 20, only kind 9 applies.
    std::function<void()> change;
    const char* kind;
    const char* label;
    const char* greeting;
  } cases[] = {
      {[&] { user->todayR = 9; }, "9", "", "Congratulations Ali (9)"},
      {[&] { user->maraton = 25, user->todayR = 25; }, "8", "Highest Score In Daily Quizzes:",
       "Congratulations Ali (25)"},
      {[&] { user->duelRecord = 410; }, "4", "Highest Score In A Duel:", "Congratulations Ali (410)"},
      {[&] { user->duelSeri = 3; }, "3", "Highest Duel Win Streak:", "Congratulations Ali (3)"},
      {[&] {
         // The banner's label for kind 7 is the title text itself, so the number and the text
         // change together.
         user->seviyeKat = 1;
         user->seviyeText = "Beginner";
       },
       "7", "Beginner", "Congratulations Ali"},
  };
  for (const Case& c : cases) {
    user->gameState = GameState::QuizLevel;
    c.change();
    Frames(1);
    EXPECT_TRUE(IsActive(lm->üstBilgiGO)) << c.kind;
    EXPECT_EQ(lm->noticeIndex, c.kind);
    EXPECT_EQ(GetText(h->üstBilgi2), c.label) << c.kind;
    EXPECT_EQ(GetText(h->üstBilgi3), c.greeting) << c.kind;
    // Outlasts the banner's five seconds; a notice raised while it is still up would keep the old
    // content and the next case would fail.
    engine->Advance(5.1);
    EXPECT_FALSE(IsActive(lm->üstBilgiGO)) << c.kind;
  }
  // A lower number is no record.
  user->gameState = GameState::QuizLevel;
  user->maraton = 3;
  Frames(2);
  EXPECT_FALSE(IsActive(lm->üstBilgiGO));
}

// ---------------------------------------------------------------- profile

TEST_F(NewsTest, ProfileShowsThePlayersNumbersAndHearts) {
  auto* g = engine->CreateObject("ProfilePanel");
  // Activation is what fills the panel, so it stays inactive until the texts, images and user
  // numbers are in place. No frame runs after SetActive(true): the values must be there at once.
  g->SetActive(false);
  auto* pm = g->AddComponent<ProfilManager>();
  for (auto* f : {&pm->oyuncuAdi, &pm->LevelText, &pm->duelP, &pm->duelR, &pm->maraton, &pm->gunluk, &pm->seviyeText})
    *f = Make<engine::Text>("t", g);
  pm->icon = Make<engine::Image>("icon", g);
  for (int i = 0; i < 10; ++i) pm->haks.push_back(Make<engine::Image>("haks" + std::to_string(i), g));
  lm->languageIndex = 0;
  user->level = 23;
  user->profilePic = 6;
  user->duelPoints = -4;
  user->duelRecord = 380;
  user->maraton = 42;
  user->todayR = 7;
  user->hak = 3;
  user->seviyeText = "Elementary";
  user->gameState = GameState::Lobby;
  g->SetActive(true);
  EXPECT_EQ(GetText(pm->oyuncuAdi), "Ali");
  EXPECT_EQ(GetText(pm->LevelText), "Level 23");
  EXPECT_EQ(GetText(pm->duelP), "-4");
  EXPECT_EQ(GetText(pm->duelR), "380");
  EXPECT_EQ(GetText(pm->maraton), "42 Kelime");
  EXPECT_EQ(GetText(pm->gunluk), "7 Kelime");
  EXPECT_EQ(GetText(pm->seviyeText), "Elementary");
  EXPECT_EQ(ImageOf(pm->icon)->sprite, SpawnManagerConfig::Default().Avatar(6));
  EXPECT_TRUE(lm->isProfileOn);
  EXPECT_EQ(user->gameState, GameState::MainScene);
  for (int i = 0; i < 10; ++i) {
    // Hearts below hak are red and the rest black, all opaque. With hak 3, indices 0 to 2 have red
    // at 1 and indices 3 to 9 have it at 0.
    const engine::Color c = ImageOf(pm->haks[i])->color;
    EXPECT_EQ(c.r, i < 3 ? 1.f : 0.f) << i;
    EXPECT_EQ(c.g, 0.f) << i;
    EXPECT_EQ(c.a, 1.f) << i;
  }
  user->hak = 10;
  // Recolours the hearts without reopening the panel; 10 is the full count and must reach the last
  // index, 9.
  pm->HakList();
  EXPECT_EQ(ImageOf(pm->haks[9])->color.r, 1.f);
  g->SetActive(false);
  EXPECT_FALSE(lm->isProfileOn);
}

TEST_F(NewsTest, ProfileRecomputesTheTitleSilently) {
  auto* pm = engine->CreateObject("ProfilePanel")->AddComponent<ProfilManager>();
  user->level = 11;
  pm->Checkleadd();
  EXPECT_EQ(user->seviyeText, "Beginner");
  // Leaves time for a delayed write to be issued, so the null reads below mean that none was made.
  engine->Advance(1.0);
  EXPECT_TRUE(Read("Main/Events/Titles2").is_null()) << "not announced";
  EXPECT_TRUE(Read("Main/Scores/u1/Level").is_null()) << "the level is not written";
}

TEST_F(NewsTest, ProfileReportsOnlineOnceTheNameIsKnown) {
  auto* pm = engine->CreateObject("ProfilePanel")->AddComponent<ProfilManager>();
  int reported = 0;
  // Puts a counter behind the operation name that the panel reports through. With no name the call
  // keeps itself scheduled; once the name is set, the next try reports once and the repeating
  // ends.
  lm->Operation("SendOnline", [&reported] { ++reported; });
  user->username.clear();
  pm->SendOnline();
  engine->Advance(2.5);
  EXPECT_EQ(reported, 0);
  EXPECT_TRUE(pm->IsInvoking("SendOnline"));
  user->username = "Ali";
  engine->Advance(1.0);
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(pm->IsInvoking("SendOnline"));
}

}  // namespace
}  // namespace hf
