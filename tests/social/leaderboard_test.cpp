#include "../support/game_fixture.hpp"
#include "core/screen.hpp"
#include "core/spawn_manager_config.hpp"
#include "platform/engine/ui.hpp"
#include "social/board_texts.hpp"
#include "social/highscore_manager.hpp"

namespace hf {
namespace {

TEST(BoardRowTextTest, DuelPointsRowShowsWinsAndLosses) {
  struct Case {
    int64_t points, duels;
    const char* text;
  } cases[] = {
      {3, 7, "+3 <color=white>  (7 G - 4 M) </color>"},
      {0, 4, "0 <color=white>  (4 G - 4 M) </color>"},
      {-2, 6, "-2 <color=white>  (6 G - 8 M) </color>"},
      {1, 1, "+1 <color=white>  (1 G - 0 M) </color>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoardRowText(2, c.points, c.duels, true), c.text) << c.points << "/" << c.duels;
    EXPECT_EQ(BoardRowText(2, c.points, c.duels, false), c.text) << "same in Turkish";
  }
}

TEST(BoardRowTextTest, OtherBoardsInBothLanguages) {
  struct Case {
    int board;
    int64_t v;
    const char* en;
    const char* tr;
  } cases[] = {
      {1, 42, "Level  42", "Level  42"},
      {3, 5, "5 GALİBİYET", "5 GALİBİYET"},
      {4, 380, "380  Points", "380  Puan"},
      {5, 61, "61  words", "61  Kelime"},
      {6, 0, "0  words", "0  Kelime"},
      {7, 12, "12  words", "12  Kelime"},
      {5, 1, "1  word", "1  Kelime"},  // one word is not "words"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoardRowText(c.board, c.v, 0, true), c.en) << c.board;
    EXPECT_EQ(BoardRowText(c.board, c.v, 0, false), c.tr) << c.board;
  }
}

TEST(DayKeyTest, ReadsDatesAndRefusesOtherKeys) {
  // The key is day first, but DayDate is built year, month, day. That makes comparison follow the
  // calendar, where the plain strings would put "31-12-2023" after "01-01-2024".
  EXPECT_EQ(ParseDayKey("04-03-2024"), (DayDate{2024, 3, 4}));
  EXPECT_LT(*ParseDayKey("31-12-2023"), *ParseDayKey("01-01-2024"));
  // Each key breaks one rule: empty, a one-digit day, wrong separators, letters, month 13, day 0,
  // and a trailing character.
  for (const char* bad : {"", "4-03-2024", "04/03/2024", "aa-03-2024", "04-13-2024", "00-03-2024", "04-03-2024x"})
    EXPECT_FALSE(ParseDayKey(bad).has_value()) << bad;
}

// The leaderboards screen with plain text, picture and button objects.
class LeaderboardTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    // tzset makes the C library take up the changed TZ, and both calls come before anything that
    // could work out today's date.
    setenv("TZ", "UTC", 1);
    tzset();
    GameFixture::SetUp();
    StartDatabase();
    panel = engine->CreateObject("HighscorePanel");
    hm = panel->AddComponent<HighscoreManager>();
    // `kind` is passed only for its type: the new child of the panel gets a component of that
    // type, and the value itself is not used.
    auto make = [&](const std::string& name, auto kind) {
      auto* g = engine->CreateObject(name, panel);
      g->template AddComponent<decltype(kind)>();
      return ObjRef(g);
    };
    for (int i = 0; i < 10; ++i) {
      hm->names.push_back(make("names" + std::to_string(i), engine::Text{}));
      hm->scores.push_back(make("scores" + std::to_string(i), engine::Text{}));
      ObjRef icon = make("profileIcons" + std::to_string(i), engine::Image{});
      // The frame is the icon's first child, which is where FrameShown looks for it.
      engine->CreateObject("frame", icon.get());
      hm->profileIcons.push_back(icon);
    }
    hm->titleText = make("titleText", engine::Text{});
    hm->LevelB = make("LevelB", engine::Button{});
    hm->DuelB = make("DuelB", engine::Button{});
    hm->MarathonB = make("MarathonB", engine::Button{});
    for (int i = 0; i < 3; ++i) {
      hm->yanButonDuel.push_back(make("yanButonDuel" + std::to_string(i), engine::Button{}));
      hm->yanButonMar.push_back(make("yanButonMar" + std::to_string(i), engine::Button{}));
    }
    hm->yanDuelGO = make("yanDuelGO", engine::Text{});
    hm->yanMarGO = make("yanMarGO", engine::Text{});
  }

  // Opens a board and lets its query and the display step run.
  void Open(int board) {
    hm->Temizle(board);
    // Rows are displayed about one second after the opening, so 1.1 seconds gets past that step. A
    // shorter advance would leave the rows empty.
    engine->Advance(1.1);
  }
  std::string Name(int row) { return GetText(hm->names[row]); }
  std::string Score(int row) { return GetText(hm->scores[row]); }
  bool FrameShown(int row) { return hm->profileIcons[row]->children()[0]->activeSelf(); }
  std::string Picture(int row) { return ImageOf(hm->profileIcons[row])->sprite; }
  bool Interactable(const ObjRef& b) { return b->GetComponent<engine::Button>()->interactable; }

  // Writes a score record with a picture number of 3 unless the test gives one. The name is set
  // every time, so a record without a name has to be written with Write directly.
  void Player(const std::string& uid, const std::string& name, db::Value fields) {
    fields["Name"] = name;
    if (!fields.contains("Profile")) fields["Profile"] = 3;
    Write("Main/Scores/" + uid, std::move(fields));
  }

  engine::GameObject* panel = nullptr;
  HighscoreManager* hm = nullptr;
};

TEST_F(LeaderboardTest, TopTenByLevelHighestFirst) {
  // Twelve players with levels 0 to 55 in steps of 5 compete for ten rows. Row r shows player 11 -
  // r, so row 9 is P2 with level 10, and P0 and P1 drop out.
  for (int i = 0; i < 12; ++i)
    Player("p" + std::to_string(i), "P" + std::to_string(i), db::Value{{"Level", i * 5}, {"Profile", i}});
  // Must be set before the level board opens, because that is when the screen takes its language;
  // 0 is English.
  lm->languageIndex = 0;
  Open(1);
  EXPECT_EQ(GetText(hm->titleText), "Highest Level Players In The Game");
  EXPECT_EQ(Name(0), "P11");
  EXPECT_EQ(Score(0), "Level  55");
  EXPECT_EQ(Picture(0), SpawnManagerConfig::Default().Avatar(11));
  EXPECT_EQ(Name(9), "P2");
  EXPECT_EQ(Score(9), "Level  10");
  for (int r = 0; r < 10; ++r) EXPECT_TRUE(FrameShown(r)) << r;
  EXPECT_FALSE(Interactable(hm->LevelB));
  EXPECT_TRUE(Interactable(hm->DuelB));
  EXPECT_TRUE(log::Contains(log::Level::Info, "1111111"));
  EXPECT_TRUE(log::Contains(log::Level::Info, "44444444444444"));
}

TEST_F(LeaderboardTest, FewerThanTenRowsLeaveTheRestEmpty) {
  Player("a", "Ece", db::Value{{"DuelPuan", 3}, {"DuelSayısı", 7}});
  Player("b", "Can", db::Value{{"DuelPuan", -2}, {"DuelSayısı", 6}});
  Player("c", "Nur", db::Value{{"DuelPuan", 0}, {"DuelSayısı", 4}});
  Open(2);
  EXPECT_EQ(GetText(hm->titleText), "Düelloda En Başarılı Oyuncular") << "Turkish before the level board";
  EXPECT_EQ(Name(0), "Ece");
  EXPECT_EQ(Score(0), "+3 <color=white>  (7 G - 4 M) </color>");
  EXPECT_EQ(Score(1), "0 <color=white>  (4 G - 4 M) </color>");
  EXPECT_EQ(Score(2), "-2 <color=white>  (6 G - 8 M) </color>");
  for (int r = 3; r < 10; ++r) {
    EXPECT_EQ(Name(r), "") << r;
    EXPECT_EQ(Picture(r), hm->bos) << r;
    EXPECT_FALSE(FrameShown(r)) << r;
  }
  EXPECT_FALSE(Interactable(hm->DuelB));
  EXPECT_FALSE(Interactable(hm->yanButonDuel[0]));
  EXPECT_TRUE(Interactable(hm->yanButonDuel[1]));
}

TEST_F(LeaderboardTest, EqualValuesShowBothInReverseOfTheAnswer) {
  // Ties come in key order: "a" before "b", so "b" is shown first.
  Player("a", "Ece", db::Value{{"DuelSeri", 4}});
  Player("b", "Can", db::Value{{"DuelSeri", 4}});
  // The query answers in ascending order and the screen fills its rows from the end of that
  // answer, which also turns ties around.
  Open(3);
  EXPECT_EQ(Name(0), "Can");
  EXPECT_EQ(Name(1), "Ece");
  EXPECT_EQ(Score(0), "4 GALİBİYET");
  EXPECT_EQ(Score(1), "4 GALİBİYET");
}

TEST_F(LeaderboardTest, BoardLanguageIsTakenWhenTheLevelBoardOpens) {
  Player("a", "Ece", db::Value{{"DuelRekor", 380}, {"Maraton", 40}, {"Level", 3}});
  lm->languageIndex = 0;
  Open(4);
  EXPECT_EQ(GetText(hm->titleText), "Bir Düelloda Alınmış En Yüksek Puanlar");
  EXPECT_EQ(Score(0), "380  Puan") << "Turkish until the level board is opened";
  Open(1);
  Open(4);
  EXPECT_EQ(GetText(hm->titleText), "Highest Scores In A Single Duel");
  EXPECT_EQ(Score(0), "380  Points");
  Open(5);
  EXPECT_EQ(GetText(hm->titleText), "Best Players In Marathon");
  EXPECT_EQ(Score(0), "40  words");
  lm->languageIndex = 1;
  Open(5);
  EXPECT_EQ(Score(0), "40  words") << "still the language of the last level board";
  Open(1);
  Open(5);
  EXPECT_EQ(Score(0), "40  Kelime");
  EXPECT_EQ(GetText(hm->titleText), "Maratonda En Başarılı Oyuncular");
}

TEST_F(LeaderboardTest, DayBoardsRankTodayAndYesterday) {
  Write("Main/Dailies/" + dbm->todaysDate + "/a", db::Value{{"Name", "Ece"}, {"Profile", 2}, {"Today", 9}});
  Write("Main/Dailies/" + dbm->todaysDate + "/b", db::Value{{"Name", "Can"}, {"Profile", 4}, {"Today", 14}});
  Open(6);
  EXPECT_EQ(hm->parent, "Dailies/" + dbm->todaysDate);
  EXPECT_EQ(GetText(hm->titleText), "Maratonda Bugünün En Başarılı Oyuncuları");
  EXPECT_EQ(Name(0), "Can");
  EXPECT_EQ(Score(0), "14  Kelime");
  EXPECT_FALSE(Interactable(hm->yanButonMar[1]));

  // No table for yesterday: an empty board with its title.
  Open(7);
  EXPECT_EQ(hm->parent, "Dailies/" + dbm->days[0]);
  EXPECT_EQ(GetText(hm->titleText), "Maratonda Dünün En Başarılı Oyuncuları");
  for (int r = 0; r < 10; ++r) EXPECT_EQ(Name(r), "") << r;
  EXPECT_TRUE(Interactable(hm->yanButonMar[1]));
  EXPECT_FALSE(Interactable(hm->yanButonMar[2]));

  Write("Main/Dailies/" + dbm->days[0] + "/a", db::Value{{"Name", "Ece"}, {"Profile", 2}, {"Today", 21}});
  Open(7);
  EXPECT_EQ(Name(0), "Ece");
  EXPECT_EQ(Score(0), "21  Kelime");
}

// Highest first, the order would be b, d, a, c, as text sorts after numbers. Records b and c are
// skipped without leaving a gap, so Nur moves up to row 0 and Ece to row 1, and each skipped
// record is named in a warning.
TEST_F(LeaderboardTest, ADamagedRecordLosesOnlyItsOwnRow) {
  Player("a", "Ece", db::Value{{"Level", 10}});
  Player("b", "Can", db::Value{{"Level", "high"}});        // not a number: ordered after the numbers
  Write("Main/Scores/c", db::Value{{"Level", 7}, {"Profile", 1}});  // no name
  Player("d", "Nur", db::Value{{"Level", 30}});
  Open(1);
  EXPECT_EQ(Name(0), "Nur");
  EXPECT_EQ(Name(1), "Ece");
  EXPECT_EQ(Name(2), "");
  EXPECT_TRUE(log::Contains(log::Level::Warning, "record c"));
  EXPECT_TRUE(log::Contains(log::Level::Warning, "record b"));
}

TEST_F(LeaderboardTest, AFailedQueryShowsAnEmptyBoardWithItsTitle) {
  Player("a", "Ece", db::Value{{"Level", 10}});
  // Fails the next read of the score records, which is the one the opening below makes. The title
  // must appear even though no answer comes.
  database->FailNext("Main/Scores", db::Operation::Read);
  lm->languageIndex = 0;
  Open(1);
  EXPECT_EQ(GetText(hm->titleText), "Highest Level Players In The Game");
  EXPECT_EQ(Name(0), "");
  EXPECT_TRUE(log::Contains(log::Level::Info, "faulted"));
}

TEST_F(LeaderboardTest, ALateAnswerToAnEarlierOpeningIsDiscarded) {
  Player("a", "Ece", db::Value{{"Level", 10}, {"DuelPuan", 5}, {"DuelSayısı", 5}});
  Player("b", "Can", db::Value{{"Level", 20}});
  // Holding is on only while the duel board's query is made, so its answer alone is kept back and
  // the level board's comes through normally.
  database->HoldCompletions(true);
  hm->Temizle(2);  // the duel board's answer is held back
  engine->Advance(0.3);
  database->HoldCompletions(false);
  hm->Temizle(1);
  engine->Advance(0.3);
  database->ReleaseHeld();  // the duel board's answer arrives after the level board's
  engine->Advance(1.0);
  // `players` is in the answer's ascending order, level 10 before 20, and the rows show it
  // reversed. Had the late duel answer been accepted, its names would have been mixed into this
  // list.
  EXPECT_EQ(hm->players, (std::vector<std::string>{"Ece", "Can"}));
  EXPECT_EQ(Name(0), "Can");
  EXPECT_EQ(Score(0), "Level  20");
  EXPECT_EQ(Score(1), "Level  10");
  EXPECT_EQ(Name(2), "");
}

TEST_F(LeaderboardTest, RowsLaterThanOneSecondWaitForTheNextOpening) {
  Player("a", "Ece", db::Value{{"Level", 10}});
  database->HoldCompletions(true);
  hm->Temizle(1);
  // The display step passes at one second with no answer yet, so it has nothing to show.
  engine->Advance(1.2);
  database->HoldCompletions(false);
  database->ReleaseHeld();
  engine->Advance(0.5);
  EXPECT_EQ(hm->players, std::vector<std::string>{"Ece"}) << "collected";
  EXPECT_EQ(Name(0), "") << "but not shown";
  // A new opening clears the collected list and queries again, this time with the answer in time
  // for the display step.
  Open(1);
  EXPECT_EQ(Name(0), "Ece");
}

TEST_F(LeaderboardTest, ResetOnlyForAnyOtherNumber) {
  Player("a", "Ece", db::Value{{"Level", 10}});
  Open(1);
  // Switched on by hand so that the check below proves the reset hides it.
  SetActive(hm->yanDuelGO, true);
  // Numbers that belong to no board, here 0 and 8, still clear the rows, the collected players and
  // the button states, but load nothing.
  hm->Temizle(0);
  EXPECT_EQ(Name(0), "");
  EXPECT_EQ(Picture(0), hm->bos);
  EXPECT_FALSE(FrameShown(0));
  EXPECT_FALSE(IsActive(hm->yanDuelGO));
  EXPECT_TRUE(Interactable(hm->LevelB));
  EXPECT_TRUE(hm->players.empty());
  hm->Temizle(8);
  // Waits past the display step to show that no rows turn up later.
  engine->Advance(1.1);
  EXPECT_EQ(Name(0), "");
}

// ---------------------------------------------------------------- the database component's part

class YesterdayLeadTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    GameFixture::SetUp();
    StartDatabase();
  }
  // Copies the list while holding its lock, so a test compares a stable snapshot and does not
  // touch the shared list afterwards.
  std::vector<std::string> Leads() {
    std::lock_guard lock(dbm->listsLock);
    return dbm->leads;
  }
};

TEST_F(YesterdayLeadTest, FindsEachDaysBestAndRemovesOnlyOldTables) {
  // The rest of the test relies on these dates. 2024 is a leap year, so the day before 1 March is
  // 29 February, and days[4] is five days back, 25 February.
  ASSERT_EQ(dbm->todaysDate, "01-03-2024");
  ASSERT_EQ(dbm->days[0], "29-02-2024");
  ASSERT_EQ(dbm->days[4], "25-02-2024");
  auto entry = [](const char* name, int today) { return db::Value{{"Name", name}, {"Profile", 1}, {"Today", today}}; };
  Write("Main/Dailies/01-03-2024/a", entry("Ece", 3));
  Write("Main/Dailies/29-02-2024/a", entry("Ece", 8));
  Write("Main/Dailies/29-02-2024/b", entry("Can", 12));
  Write("Main/Dailies/28-02-2024/a", entry("Nur", 5));
  Write("Main/Dailies/27-02-2024/a", entry("Ada", 1));
  Write("Main/Dailies/26-02-2024/a", entry("Efe", 2));
  Write("Main/Dailies/25-02-2024/a", entry("Ela", 30));
  Write("Main/Dailies/20-02-2024/a", entry("Old", 99));   // ten days back
  Write("Main/Dailies/02-03-2024/a", entry("Tom", 4));    // a later date (another time zone)
  Write("Main/Dailies/junk/a", entry("Bad", 1));          // not a day key
  // The answers and removals arrive while the engine advances, so the results can be read only
  // after that.
  dbm->YesterdayLead();
  engine->Advance(0.2);
  // Entry i belongs to days[i], yesterday first. For 29 February Can's 12 beats Ece's 8, and
  // today's table gives no entry.
  EXPECT_EQ(Leads(), (std::vector<std::string>{"<color=lime>Can</color> (12)", "<color=lime>Nur</color> (5)",
                                               "<color=lime>Ada</color> (1)", "<color=lime>Efe</color> (2)",
                                               "<color=lime>Ela</color> (30)"}));
  // Removed are the table older than the five days and the key that is not a date. The oldest of
  // the five days, today and the later date all stay.
  db::Value dailies = Read("Main/Dailies");
  EXPECT_FALSE(dailies.contains("20-02-2024"));
  EXPECT_FALSE(dailies.contains("junk"));
  for (const char* kept : {"01-03-2024", "29-02-2024", "28-02-2024", "27-02-2024", "26-02-2024", "25-02-2024",
                           "02-03-2024"})
    EXPECT_TRUE(dailies.contains(kept)) << kept;
}

// An entry without a name cannot lead its day, but one without a picture number can, as Nur's
// shows. Days with nothing usable keep an empty string, so the positions still match the days.
TEST_F(YesterdayLeadTest, DaysWithoutATableOrWithADamagedEntryStayEmpty) {
  Write("Main/Dailies/29-02-2024/a", db::Value{{"Profile", 1}, {"Today", 7}});  // no name
  Write("Main/Dailies/28-02-2024/a", db::Value{{"Name", "Nur"}, {"Today", 5}});
  dbm->YesterdayLead();
  engine->Advance(0.2);
  EXPECT_EQ(Leads(), (std::vector<std::string>{"", "<color=lime>Nur</color> (5)", "", "", ""}));

  // Only a read is set to fail, so the Write that follows still stores the old table, and the
  // failure waits for YesterdayLead.
  database->FailNext("Main/Dailies", db::Operation::Read);
  Write("Main/Dailies/20-02-2024/a", db::Value{{"Name", "Old"}, {"Today", 1}});
  dbm->YesterdayLead();
  engine->Advance(0.2);
  EXPECT_TRUE(log::Contains(log::Level::Info, "faulted"));
  EXPECT_TRUE(Read("Main/Dailies").contains("20-02-2024")) << "nothing removed after a failed read";
  // The leaders found by the first run survive the failed second one.
  EXPECT_EQ(Leads()[1], "<color=lime>Nur</color> (5)");
}

// Each missing duel key is added as 0, while present values are kept, even the negative -3 and the
// existing 0. Record a lacks one key, b all four and c none.
TEST_F(YesterdayLeadTest, MaintenanceFillsMissingDuelKeysOnly) {
  Write("Main/Scores/a", db::Value{{"Name", "Ece"}, {"DuelPuan", 4}, {"DuelSayısı", 9}, {"DuelSeri", 2}});
  Write("Main/Scores/b", db::Value{{"Name", "Can"}});
  Write("Main/Scores/c", db::Value{{"Name", "Nur"}, {"DuelPuan", -3}, {"DuelRekor", 310}, {"DuelSayısı", 5},
                                   {"DuelSeri", 0}});
  Write("Main/Scores/d", "not a record");
  dbm->Temizlik3();
  engine->Advance(0.2);
  EXPECT_EQ(Read("Main/Scores/a"), (db::Value{{"Name", "Ece"}, {"DuelPuan", 4}, {"DuelRekor", 0},
                                              {"DuelSayısı", 9}, {"DuelSeri", 2}}));
  EXPECT_EQ(Read("Main/Scores/b"), (db::Value{{"Name", "Can"}, {"DuelPuan", 0}, {"DuelRekor", 0},
                                              {"DuelSayısı", 0}, {"DuelSeri", 0}}));
  EXPECT_EQ(Read("Main/Scores/c"), (db::Value{{"Name", "Nur"}, {"DuelPuan", -3}, {"DuelRekor", 310},
                                              {"DuelSayısı", 5}, {"DuelSeri", 0}}));
  // A value that is not an object is left as it was and reported, and it does not stop the other
  // records from being filled.
  EXPECT_EQ(Read("Main/Scores/d"), "not a record");
  EXPECT_TRUE(log::Contains(log::Level::Warning, "Player record d"));
}

}  // namespace
}  // namespace hf
