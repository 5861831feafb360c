// The duel's second half against a simulated other game writing the room:
// the board exchange, the result screen's verdicts and statistics, the win
// by default, leaving, bots in the lobby and the bot rematch.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "duel/board.hpp"
#include "duel/duel_result_rules.hpp"
#include "duel_fixture.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

using testing::DuelFixture;

bool Fresh(const std::vector<int32_t>& board) {
  return board.size() == 10u && std::set<int32_t>(board.begin(), board.end()).size() == 10u &&
         std::count(board.begin(), board.end(), 0) == 0;
}

std::vector<int32_t> BoardList(DBManager* dbm) {
  std::lock_guard lock(dbm->listsLock);
  return dbm->quizInfos;
}

class DuelExchange : public DuelFixture {};

TEST_F(DuelExchange, BoardLoadPostReadyAndTheOtherHalf) {
  const std::string id = MakeOwnRoom();
  room->roomId = id;
  room->playerId = "PlayerA";
  // The board as the other game left it: its results and a stale bonus
  // past the ten entries.
  db::Value board = duel::BoardValue({11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  board["k0"] = 3;
  Write(RoomPath(id) + "/Board", board);
  dbm->SetJsons();
  Run(0.1);
  EXPECT_EQ(BoardList(dbm), (std::vector<int32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));

  // Slot A posts into s6..s10 and k5; its flag follows a second later.
  SetBoard({20, 0, 30, 15, 50});
  puzzle->sureBonusu = 31;
  dbm->SendDuelRecords();
  Run(0.5);
  db::Value rec = Read(RoomPath(id));
  EXPECT_EQ(rec["Board"]["s6"], 20);
  EXPECT_EQ(rec["Board"]["s10"], 50);
  EXPECT_EQ(rec["Board"]["k5"], 31);
  EXPECT_EQ(rec["Board"]["s1"], 11);
  EXPECT_EQ(rec["PlayerAReady"], "false");
  Run(0.6);
  EXPECT_EQ(Read(RoomPath(id))["PlayerAReady"], "true");

  // The other game (slot B) posts into s1..s5 and k0; slot A reads them.
  Update(RoomPath(id) + "/Board", duel::PostedResults("PlayerB", {10, 20, 0, 40, 25}, 12));
  dbm->SetOtherInfos();
  Run(0.1);
  {
    std::lock_guard lock(dbm->listsLock);
    EXPECT_EQ(dbm->quizInfos, (std::vector<int32_t>{20, 0, 30, 15, 50, 10, 20, 0, 40, 25}));
    EXPECT_EQ(dbm->opSure, 12);
  }

  // A slot that is neither writes no flag.
  room->playerId = "Spectator";
  dbm->SetReady("true");
  Run(0.1);
  EXPECT_EQ(Read(RoomPath(id))["PlayerBReady"], "false");
  room->playerId = "PlayerA";

  // The reset: a fresh board without the bonuses, both flags down, open.
  dbm->isOpResultGot = true;  // the results of this duel were taken
  Update(RoomPath(id), db::Value{{"PlayerBReady", "true"}, {"State", 5}});
  dbm->UpdateRoom();
  Run(0.1);
  rec = Read(RoomPath(id));
  EXPECT_FALSE(rec["Board"].contains("k0"));
  EXPECT_FALSE(rec["Board"].contains("k5"));
  EXPECT_EQ(rec["PlayerAReady"], "false");
  EXPECT_EQ(rec["PlayerBReady"], "false");
  EXPECT_EQ(rec["State"], 0);
  EXPECT_EQ(rec["PlayerA"], "Ali");
  const std::vector<int32_t> fresh = BoardList(dbm);
  EXPECT_TRUE(Fresh(fresh));
  EXPECT_EQ(duel::ReadBoard(db::Snapshot("Board", rec["Board"])), fresh);
}

TEST_F(DuelExchange, DamagedOrHostileRoomsChangeNothing) {
  const std::string id = MakeOwnRoom();
  room->roomId = id;
  room->playerId = "PlayerB";
  SetBoard({1, 2, 3, 4, 5, 0, 0, 0, 0, 0}, {}, 7);
  // A half that breaks off keeps the entries before it and the old bonus.
  Write(RoomPath(id) + "/Board", db::Value{{"s6", 10}, {"s7", "x"}, {"k5", 9}});
  dbm->SetOtherInfos();
  Run(0.1);
  {
    std::lock_guard lock(dbm->listsLock);
    EXPECT_EQ(dbm->quizInfos, (std::vector<int32_t>{1, 2, 3, 4, 5, 10, 0, 0, 0, 0}));
    EXPECT_EQ(dbm->opSure, 7);
  }
  // A room id from a record that is a path goes nowhere.
  room->roomId = "../Scores";
  dbm->UpdateRoom();
  dbm->SetReady("true");
  Run(0.1);
  EXPECT_TRUE(Read("Main/Scores").is_null());
}

TEST_F(DuelExchange, VerdictsStatisticsAndFeed) {
  struct Case {
    const char* name;
    std::vector<int32_t> own;
    int32_t sure;
    std::vector<int32_t> other;
    int32_t opSure, opLevel, isBot;
    const char* notice;
    engine::Color colour;
    int32_t points, seri;  // after the duel, from 20 and a streak of 3
    const char* feed;      // "" for no line
    int winSounds, lostSounds;
  };
  const engine::Color green{0, 1, 0, 1}, yellow{1, 0.92156863f, 0.015686275f, 1}, red{1, 0, 0, 1};
  // Own level 10. Totals: own points + bonus + 10 against theirs.
  const Case cases[] = {
      {"a win", {20, 40, 30, 20, 50}, 12, {10, 20, 30, 40, 0}, 5, 12, 0, "You Won The Duel!!", green, 21, 4,
       "<color=lime>Ali</color> 182-117 <color=red>Veli</color>", 1, 0},
      {"a draw", {20, 0, 30, 0, 50}, 0, {20, 0, 30, 0, 40}, 0, 20, 0, "Duel Ended In A Draw!!", yellow, 20, 0, "", 0,
       0},
      {"a loss to a player", {20, 0, 0, 0, 0}, 0, {20, 40, 60, 80, 100}, 40, 30, 0, "You Lost The Duel!!", red, 19,
       0, "", 0, 1},
      {"a loss to a bot", {20, 0, 0, 0, 0}, 0, {20, 40, 60, 80, 100}, 40, 30, 80, "You Lost The Duel!!", red, 19, 0,
       "<color=lime>Veli</color>  370 - 30  <color=red>Ali</color>", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("Main/Events/Duels", db::Value());
    dbm->duels = std::vector<std::string>(5);
    room->roomId = "duelroom";
    room->myRoomid = "ownroom";
    room->_otherUsername = "Veli";
    room->_otherLevel = c.opLevel;
    dbm->isBot = c.isBot;
    dbm->isBottingBool = c.isBot != 0;
    user->duelPoints = 20;
    user->duelSeri = 3;
    user->gameState = GameState::EndGame;
    PayEntry();
    const int wins = screen->win->playCount, losses = screen->lost->playCount;
    puzzle->sureBonusu = c.sure;
    SetBoard(c.own);
    screen->gameObject()->SetActive(true);
    screen->Infos();
    if (c.isBot == 0) screen->RakibiBekle(0);
    EXPECT_EQ(GetText(screen->noticeText), "Waiting for opponent's score...");
    SetBoard(c.own, c.other, c.opSure);
    screen->OpResult();
    if (c.isBot != 0) {
      // The bot's own draw is replaced by the case's half before it shows.
      SetBoard(c.own, c.other, c.opSure);
      screen->CancelInvoke("InfosOp");
      screen->Invoke("InfosOp", 0);
    }
    Run(2.1);
    EXPECT_EQ(GetText(screen->noticeText), c.notice);
    EXPECT_EQ(TextOf(screen->noticeText)->color, c.colour);
    EXPECT_EQ(user->duelPoints, c.points);
    EXPECT_EQ(user->duelSeri, c.seri);
    EXPECT_EQ(Read("Main/Scores/uid-ali")["DuelPuan"], c.points);
    EXPECT_EQ(Read("Main/Events/Duels")["0"], c.feed[0] ? db::Value(c.feed) : db::Value());
    EXPECT_EQ(screen->win->playCount - wins, c.winSounds);
    EXPECT_EQ(screen->lost->playCount - losses, c.lostSounds);
    EXPECT_TRUE(IsActive(screen->backButons));
    EXPECT_EQ(user->gameState == GameState::ResDuel, c.isBot == 0);
    screen->gameObject()->SetActive(false);
  }
}

TEST_F(DuelExchange, PointLinesAndTotalsInBothLanguages) {
  user->level = 15;
  room->_otherLevel = 11;
  puzzle->sureBonusu = 12;
  SetBoard({30, 30, 30, 30, 30});
  screen->gameObject()->SetActive(true);
  screen->Infos();
  EXPECT_EQ(GetText(screen->dogruPuaniText), "+150 Points");
  EXPECT_EQ(GetText(screen->surePuaniText), "+12 Points");
  EXPECT_EQ(GetText(screen->levelPuaniText), "+15 Points");
  EXPECT_EQ(GetText(screen->yarisPuanMe), "177");
  EXPECT_EQ(GetText(screen->yarisPuanOp), "-");
  // The language is the one the screen was first shown in.
  screen->gameObject()->SetActive(false);
  lm->languageIndex = 1;
  SetBoard({0, 10, 0, 0, 0});
  screen->gameObject()->SetActive(true);
  screen->Infos();
  EXPECT_EQ(GetText(screen->soruPuanMe[0]), "-");
  EXPECT_EQ(GetText(screen->soruPuanMe[1]), "10 Points");
  auto* fresh = engine->CreateObject("another")->AddComponent<OyunSonuDuel>();
  fresh->soruPuanMe[1] = screen->soruPuanMe[1];
  fresh->Infos();
  EXPECT_EQ(GetText(screen->soruPuanMe[1]), "10 Puan");
}

TEST_F(DuelExchange, NoResultsWithinTheLimitIsAWinAgainstNothing) {
  room->_otherUsername = "Veli";
  room->_otherLevel = 40;
  dbm->isBot = 0;
  dbm->isBottingBool = false;
  user->duelPoints = 5;
  PayEntry();
  SetBoard({20, 0, 0, 0, 0});
  screen->gameObject()->SetActive(true);
  screen->Infos();
  screen->RakibiBekle(0);
  Run(99.5);
  EXPECT_EQ(GetText(screen->noticeText), "Waiting for opponent's score...");
  Run(1);
  EXPECT_EQ(GetText(screen->noticeText), "You Won The Duel!!");
  EXPECT_EQ(GetText(screen->yarisPuanOp), "-");
  EXPECT_EQ(user->duelPoints, 6);
  // Results requested in time cancel the limit.
  PayEntry();
  screen->Infos();
  screen->RakibiBekle(0);
  Run(50);
  SetBoard({20, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, 0);
  screen->OpResult();
  Run(60);
  EXPECT_EQ(GetText(screen->noticeText), "You Lost The Duel!!");
}

TEST_F(DuelExchange, AWinByDefaultCountsOnceWhateverFollows) {
  const std::string id = MakeOwnRoom();
  room->roomId = id;
  room->_otherUsername = "Veli";
  user->duelPoints = 10;
  user->duelSeri = 2;
  PayEntry();
  user->gameState = GameState::QuizDuel;
  // The other game leaves the running duel.
  Update(RoomPath(id), db::Value{{"State", 6}, {"PlayerA", "Veli"}});
  EXPECT_TRUE(IsActive(lm->duelWinPanel));
  EXPECT_EQ(user->duelPoints, 11);
  EXPECT_EQ(user->duelSeri, 3);
  EXPECT_EQ(user->gameState, GameState::MainScene);
  Run(0.1);
  EXPECT_EQ(Read(RoomPath(id))["State"], 0);  // open again
  // The room is reported again at State 6; the screen reaches its own verdict.
  lm->duelWinPanel->SetActive(false);
  Write(RoomPath(id) + "/State", db::Value(6));
  Update(RoomPath(id), db::Value{{"PlayerBReady", "true"}});
  EXPECT_FALSE(IsActive(lm->duelWinPanel));
  screen->gameObject()->SetActive(true);
  SetBoard({0, 0, 0, 0, 0});
  screen->Infos();
  screen->OpOffline();
  EXPECT_EQ(GetText(screen->noticeText), "You Won The Duel!!");
  EXPECT_EQ(user->duelPoints, 11);
  EXPECT_EQ(user->duelSeri, 3);
  EXPECT_EQ(Read("Main/Scores/uid-ali")["DuelPuan"], 11);
  // A State 6 of the player's own name is no win.
  PayEntry();
  Update(RoomPath(id), db::Value{{"State", 6}, {"PlayerA", "Ali"}});
  EXPECT_FALSE(IsActive(lm->duelWinPanel));
  EXPECT_EQ(user->duelPoints, 10);
}

TEST_F(DuelExchange, LeavingWritesTheLeaveRemovesTheRoomAndKeepsTheLoss) {
  const std::string id = MakeOwnRoom();
  Write(RoomPath("veliroom"), db::Value{{"State", 5}, {"PlayerA", "Veli"}});
  room->roomId = "veliroom";
  user->duelPoints = 10;
  PayEntry();
  user->gameState = GameState::QuizDuel;
  puzzle->quizType = QuizType::Duel;
  dbm->DuelLeft();
  EXPECT_TRUE(IsActive(lm->duelLostPanel));
  Run(0.1);
  EXPECT_EQ(Read(RoomPath("veliroom"))["State"], 6);
  EXPECT_EQ(Read(RoomPath("veliroom"))["PlayerA"], "Ali");
  EXPECT_FALSE(Read(RoomPath(id)).is_null());
  Run(1);
  EXPECT_TRUE(Read(RoomPath(id)).is_null());
  EXPECT_FALSE(dbm->BookDuel(duel::Verdict::Win));
  EXPECT_EQ(user->duelPoints, 9);
}

TEST_F(DuelExchange, ThePuzzlesLeaveControl) {
  struct Case {
    const char* name;
    bool bot;
  };
  for (const Case& c : {Case{"against a player", false}, Case{"against a bot", true}}) {
    SCOPED_TRACE(c.name);
    const std::string id = MakeOwnRoom();
    Write(RoomPath("veliroom"), db::Value{{"State", 5}, {"PlayerA", "Veli"}});
    room->roomId = c.bot ? id : "veliroom";
    dbm->isBottingBool = c.bot;
    Update(RoomPath(id), db::Value{{"State", 5}});
    user->duelPoints = 10;
    PayEntry();
    user->gameState = GameState::QuizDuel;
    puzzle->quizType = QuizType::Duel;
    puzzle->quizPanel->SetActive(true);
    puzzle->DuelLeft();
    EXPECT_FALSE(IsActive(puzzle->quizPanel));
    Run(0.6);
    EXPECT_EQ(Read(RoomPath("veliroom"))["State"], c.bot ? 5 : 6);
    const db::Value own = Read(RoomPath(id));
    EXPECT_EQ(own["State"], 0);
    EXPECT_EQ(room->roomId, id);
    EXPECT_FALSE(dbm->BookDuel(duel::Verdict::Win));
    EXPECT_EQ(user->duelPoints, 9);
    // Outside a running duel the control does nothing.
    Write(RoomPath(id) + "/State", db::Value(5));
    puzzle->DuelLeft();
    Run(0.6);
    EXPECT_EQ(Read(RoomPath(id))["State"], 5);
  }
}

TEST_F(DuelExchange, BotsJoinAQuietLobbyOnly) {
  dbm->todaysDate = "01-03-2024";
  struct Case {
    int32_t openRooms;
    bool adds;
  };
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    Write("Main/Rooms", db::Value());
    lobby->t2 = c.openRooms;
    lobby->BotEkle();
    Run(0.1);
    const db::Value rooms = Read("Main/Rooms");
    const size_t n = rooms.is_object() ? rooms.size() : 0;
    if (!c.adds) {
      EXPECT_EQ(n, 0u);
      continue;
    }
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 3u);
    for (auto& [key, r] : rooms.items()) {
      EXPECT_EQ(r["roomid"], key);
      EXPECT_EQ(r["PlayerA"], key);
      EXPECT_EQ(r["State"], 0);
      EXPECT_EQ(Int(r["isBotting"]), Int(r["lvlA"]) + 50);
      EXPECT_EQ(r["tarih"], "01-03-2024");
      EXPECT_EQ(r.size(), 7u);
    }
  }
}

// A new duellist at level 10 finds a bot who takes the invitation in every
// quiet lobby, whatever the draws.
TEST_F(DuelExchange, AQuietLobbyAlwaysHoldsABotNearThePlayersLevel) {
  dbm->todaysDate = "01-03-2024";
  user->level = 10;
  for (int round = 0; round < 25; ++round) {
    Write("Main/Rooms", db::Value());
    lobby->t2 = 0;
    lobby->BotEkle();
    Run(0.1);
    const db::Value rooms = Read("Main/Rooms");
    ASSERT_TRUE(rooms.is_object());
    bool near = false;
    for (auto& [key, r] : rooms.items()) near = near || std::abs(Int(r["lvlA"]) - 10) <= 9;
    EXPECT_TRUE(near) << "round " << round << ": " << rooms.dump();
  }
}

TEST_F(DuelExchange, ABotDuelFromTheInvitationToTheRoomOpenAgain) {
  const std::string id = MakeOwnRoom();
  user->level = 30;
  user->hak = 5;
  Write(RoomPath("Bot30"), db::Value{{"roomid", "Bot30"}, {"PlayerA", "Bot30"}, {"picA", 4}, {"lvlA", 30},
                                     {"State", 0}, {"isBotting", 80}, {"tarih", dbm->todaysDate}});
  lm->lobbyPanel->SetActive(true);
  // The row's control, as the lobby's list draws it for the bot room.
  room->roomId = "Bot30";
  room->_otherUserId = "Bot30";
  room->playerId = "PlayerB";
  room->_otherUsername = "Bot30";
  room->_otherUserPic = 4;
  room->_otherLevel = 30;
  dbm->isBot = 80;
  lobby->OpenInvite("Bot30", 4);
  Run(0.1);
  // Level 30 against 30: the bot takes it, and its room leaves the list.
  EXPECT_EQ(Read(RoomPath("Bot30"))["State"], 1);
  EXPECT_EQ(Read(RoomPath(id))["State"], 5);
  EXPECT_EQ(room->roomId, id);
  EXPECT_TRUE(dbm->isBottingBool);
  Run(2.8);
  EXPECT_NE(Read(RoomPath(id))["State"], 3);  // not before 3 s
  Run(3.2);
  EXPECT_TRUE(start->Starting() || IsActive(lm->transPanel));
  // The start screen hands over after 5 s and the bot's room goes.
  Run(5.5);
  EXPECT_TRUE(Read(RoomPath("Bot30")).is_null());
  const std::vector<int32_t> played = BoardList(dbm);
  ASSERT_EQ(played.size(), 10u);

  // The puzzle ends: all five solved with 25 s shown.
  puzzle->quizType = QuizType::Duel;
  puzzle->duelSkor = {20, 40, 60, 80, 100};
  puzzle->duelDogruSayisi = 5;
  puzzle->zamansayaç = 25;
  puzzle->hooks = {};
  puzzle->OyunSonuDuell();
  EXPECT_EQ(puzzle->sureBonusu, 25);
  EXPECT_TRUE(IsActive(screen->gameObject()));
  EXPECT_EQ(GetText(screen->yarisPuanMe), "355");  // 300 + 25 + 30
  // The bot's made-up half shows once the countdown reaches its bonus; a
  // level-30 bot makes 75 to 150 points and a bonus of 10 to 39.
  {
    std::lock_guard lock(dbm->listsLock);
    ASSERT_EQ(dbm->quizInfos.size(), 10u);
    EXPECT_GE(dbm->opSure, 10);
    EXPECT_LE(dbm->opSure, 39);
  }
  Run(25);
  EXPECT_GE(screen->opDogruPuani, 75);
  EXPECT_LE(screen->opDogruPuani, 150);
  EXPECT_EQ(GetText(screen->yarisPuanOp), std::to_string(screen->rakibinPuani));
  EXPECT_EQ(GetText(screen->noticeText), "You Won The Duel!!");
  EXPECT_EQ(Read("Main/Events/Duels")["0"],
            "<color=lime>Ali</color> 355-" + std::to_string(screen->rakibinPuani) + " <color=red>Bot30</color>");
  EXPECT_NE(user->gameState, GameState::ResDuel);
  // A second later the own room is open again with a new board.
  Run(1.1);
  const db::Value own = Read(RoomPath(id));
  EXPECT_EQ(own["State"], 0);
  EXPECT_TRUE(Fresh(duel::ReadBoard(db::Snapshot("Board", own["Board"]))));

  // A rematch from the lobby plays a fresh board, never the points.
  lobby->ResLater();
  Run(0.6);
  EXPECT_EQ(Read(RoomPath(id))["State"], 5);
  EXPECT_TRUE(Fresh(BoardList(dbm)));
  Run(5);
  EXPECT_EQ(user->gameState, GameState::Transaction);
  EXPECT_TRUE(IsActive(lm->transPanel));
  EXPECT_FALSE(IsActive(lm->lobbyPanel));
}

TEST_F(DuelExchange, ABotFarAboveDeclines) {
  const std::string id = MakeOwnRoom();
  user->level = 10;
  lm->lobbyPanel->SetActive(true);
  Write(RoomPath("Bot120"), db::Value{{"roomid", "Bot120"}, {"PlayerA", "Bot120"}, {"picA", 2}, {"lvlA", 120},
                                      {"State", 0}, {"isBotting", 170}, {"tarih", dbm->todaysDate}});
  room->roomId = "Bot120";
  room->_otherUsername = "Bot120";
  room->_otherLevel = 120;
  dbm->isBot = 170;
  lobby->OpenInvite("Bot120", 2);
  Run(6.1);
  EXPECT_EQ(Read(RoomPath("Bot120"))["State"], 0);
  EXPECT_EQ(Read(RoomPath(id))["State"], 0);
  EXPECT_TRUE(IsActive(lobby->ret));
  EXPECT_FALSE(IsActive(lobby->main));
}

TEST_F(DuelExchange, TheHeartsControlFollowsTheHearts) {
  screen->gameObject()->SetActive(true);
  user->hak = 0;
  Frames(1);
  EXPECT_TRUE(IsActive(screen->hakButon));
  user->hak = 1;
  Frames(1);
  EXPECT_FALSE(IsActive(screen->hakButon));
}

TEST_F(DuelExchange, ANewBestWritesTheDuelRecordOnlyWhenBeaten) {
  for (int32_t best : {120, 180, 179}) {
    SCOPED_TRACE(best);
    Write("Main/Scores/uid-ali/DuelRekor", db::Value(best));
    user->duelRecord = best;
    user->level = 15;
    puzzle->sureBonusu = 14;
    SetBoard({30, 30, 30, 30, 30});
    screen->gameObject()->SetActive(true);
    screen->Infos();  // 150 + 14 + 15 = 179
    screen->OpOffline();
    Run(0.1);
    EXPECT_EQ(Read("Main/Scores/uid-ali/DuelRekor"), std::max(best, 179));
    EXPECT_EQ(user->duelRecord, std::max(best, 179));
  }
}

TEST_F(DuelExchange, APlayersDuelEndsWhenBothHavePosted) {
  // The owner (slot A) against a simulated inviter writing the same room.
  const std::string id = MakeOwnRoom();
  room->roomId = id;
  room->playerId = "PlayerA";
  room->_otherUsername = "Veli";
  room->_otherLevel = 20;
  dbm->isBot = 0;
  dbm->isBottingBool = false;
  dbm->isOpResultGot = false;
  user->duelPoints = 10;
  PayEntry();
  Write(RoomPath(id) + "/Board", duel::BoardValue({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  Update(RoomPath(id), db::Value{{"State", 5}});
  // The own end: results posted, the flag a second later, then the wait.
  puzzle->quizType = QuizType::Duel;
  puzzle->duelSkor = {20, 40, 0, 80, 100};
  puzzle->duelDogruSayisi = 4;
  puzzle->zamansayaç = 50;
  puzzle->OyunSonuDuell();
  EXPECT_EQ(puzzle->sureBonusu, 0);  // not all five solved
  Run(1.1);
  db::Value rec = Read(RoomPath(id));
  EXPECT_EQ(rec["Board"]["s6"], 20);
  EXPECT_EQ(rec["Board"]["k5"], 0);
  EXPECT_EQ(rec["PlayerAReady"], "true");
  EXPECT_EQ(GetText(screen->noticeText), "Waiting for opponent's score...");
  // The other game posts into its half, then raises its flag.
  Run(20);
  Update(RoomPath(id) + "/Board", duel::PostedResults("PlayerB", {20, 40, 60, 0, 0}, 30));
  EXPECT_FALSE(dbm->isOpResultGot);
  Update(RoomPath(id), db::Value{{"PlayerBReady", "true"}});
  EXPECT_TRUE(dbm->isOpResultGot);
  Run(1);
  EXPECT_EQ(GetText(screen->noticeText), "Waiting for opponent's score...");
  Run(1.1);
  // 240 + 0 + 10 against 120 + 30 + 20.
  EXPECT_EQ(GetText(screen->yarisPuanMe), "250");
  EXPECT_EQ(GetText(screen->yarisPuanOp), "170");
  EXPECT_EQ(GetText(screen->soruPuanOp[3]), "-");
  EXPECT_EQ(GetText(screen->noticeText), "You Won The Duel!!");
  EXPECT_EQ(user->duelPoints, 11);
  EXPECT_EQ(user->gameState, GameState::ResDuel);
  // The 100-second limit was cancelled by the results; the owner reopens the
  // room a second after the verdict.
  Run(1.1);
  rec = Read(RoomPath(id));
  EXPECT_EQ(rec["State"], 0);
  EXPECT_EQ(rec["PlayerBReady"], "false");
  EXPECT_FALSE(rec["Board"].contains("k0"));
  Run(100);
  EXPECT_EQ(GetText(screen->noticeText), "You Won The Duel!!");
  EXPECT_EQ(user->duelPoints, 11);
}

TEST_F(DuelExchange, LosingFocusDuringTheDuelLeavesIt) {
  const std::string id = MakeOwnRoom();
  Write(RoomPath("veliroom"), db::Value{{"State", 5}, {"PlayerA", "Veli"}});
  room->roomId = "veliroom";
  room->playerId = "PlayerB";
  user->duelPoints = 4;
  PayEntry();
  user->gameState = GameState::QuizDuel;
  puzzle->quizType = QuizType::Duel;
  puzzle->quizPanel->SetActive(true);
  puzzle->timeLimit = 100;
  puzzle->StartTimeLimit();  // the duel's pool runs
  lm->isFocusOn = true;
  lm->OnApplicationFocus(false);
  EXPECT_TRUE(IsActive(lm->duelLostPanel));
  EXPECT_FALSE(IsActive(puzzle->quizPanel));
  Run(0.1);
  EXPECT_EQ(Read(RoomPath("veliroom"))["State"], 6);
  EXPECT_EQ(Read(RoomPath("veliroom"))["PlayerA"], "Ali");
  Run(1);
  EXPECT_TRUE(Read(RoomPath(id)).is_null());
  // The abandoned puzzle never reaches a result: nothing is posted later.
  Run(120);
  EXPECT_FALSE(IsActive(screen->gameObject()));
  EXPECT_FALSE(Read(RoomPath("veliroom")).contains("Board"));
  EXPECT_EQ(user->duelPoints, 3);
}

TEST_F(DuelExchange, ARematchRightAfterTheVerdictKeepsTheRoomBusy) {
  const std::string id = MakeOwnRoom();
  room->roomId = id;
  room->_otherUsername = "Bot30";
  room->_otherLevel = 30;
  dbm->isBot = 80;
  dbm->isBottingBool = true;
  lm->lobbyPanel->SetActive(true);
  SetBoard({20, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0);
  screen->gameObject()->SetActive(true);
  screen->Infos();
  screen->InfosOp();  // the verdict; the room reset is due a second later
  lobby->ResLater();
  Run(0.6);
  EXPECT_EQ(Read(RoomPath(id))["State"], 5);
  Run(1);
  EXPECT_EQ(Read(RoomPath(id))["State"], 5);
  EXPECT_TRUE(Fresh(BoardList(dbm)));
}

}  // namespace
}  // namespace hf
