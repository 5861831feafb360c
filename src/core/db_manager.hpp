#pragma once
// The realtime-database component: every read, write and listener of the
// game's database goes through it. One instance for the whole run.
//
// A facade: the fields the game, its scripts and its tests know it by,
// grouped by the subsystem that owns them; each member function says where
// its work lives, in the part of that subsystem (core/db_parts.hpp), which
// the subsystem puts in place as the component is made. The start-up (roots,
// server time, day keys, version) is core's own (core/db_start.cpp).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/db_parts.hpp"
#include "core/singleton.hpp"
#include "platform/auth/account_service.hpp"
#include "platform/database/database.hpp"

namespace hf {
namespace engine {
class FrameQueue;
}
namespace duel {
enum class Verdict : int;
}

class DBManager : public Singleton<DBManager> {
 public:
  HF_COMPONENT_NAME(DBManager)
  DBManager();

  // ----- start-up and dates
  db::Reference appDatabase;   // "Main"
  db::Reference timeDatabase;  // "TimeSetter"
  bool started = false;        // the first run has been made
  bool rootsOpen = false;       // appDatabase and timeDatabase are set
  // The server time and the day keys made from it: read on the database's
  // thread, handed to the frame thread, and only touched there.
  int64_t tarih = 0;               // server time, ms since the epoch
  std::string todaysDate;          // "dd-MM-yyyy"
  std::vector<std::string> days = std::vector<std::string>(5);  // the five previous days, yesterday first
  std::atomic<bool> DBready{false};  // set with them
  std::string currentVersion;  // under listsLock
  std::atomic<bool> isUserDeleted{false};

  // The first run, once per run of the game.
  void Start() override;
  engine::Routine Initialise();
  void setTimeNew();
  // Called on the frame thread once the roots are open (the account
  // service's sign-in events are followed from then on).
  std::function<void()> onRootsOpen;
  // The account service's sign-in event: loads the record of a newly
  // signed-in account. Handed to the frame thread when the service raises it.
  void AuthStateChanged();
  std::optional<auth::Account> userx;  // the last current account seen
  // "dd-MM-yyyy" of the local date `daysBack` days before `millis`.
  static std::string DayKey(int64_t millis, int daysBack);

  // ----- what the start-up and the rank tell the subsystems above core
  // (each is set by the installer of the subsystem that acts on it; unset,
  // nobody is told)
  struct Events {
    std::function<void()> signedIn;      // a newly signed-in account: its record loads
    std::function<void()> sessionEnded;  // the service ended the session of the account
    std::function<void()> daysKnown;     // the server time and day keys are set
    std::function<void()> newTitle;      // newTitle/newTitleind announce a new rank title
    std::function<void(int32_t level)> levelChanged;  // the level to write to the player record
  } events;

  // ----- player record and name index
  std::string yeniisim;
  std::atomic<bool> isRegistirationOK{false};

  // Loads the signed-in player's record into the player state.
  void GetUserInformation();                          // account/player_record_store.cpp
  void CreateUser(const std::string& name);           // account/player_record_store.cpp
  void ProfilResmiGuncelle();                         // account/player_record_store.cpp
  void SendLevel(const std::string& s1, int32_t s2);  // levels/level_records.cpp
  void HakGonder();                                   // levels/level_records.cpp
  void SendDuelScore();                               // account/player_record_store.cpp
  void DeleteAccount();                               // account/player_record_store.cpp
  // The name index: availability of a new name (answered 2 s later through
  // the controller's SignupSuccess), its entry, and the rebuild from the records.
  void UserCheck(const std::string& name);  // account/name_index.cpp
  void UserNotExists();                     // account/name_index.cpp
  void AddUSer();                           // account/name_index.cpp
  void test();                              // account/name_index.cpp

  // ----- marathon day tables
  std::string marBest;   // under listsLock
  std::string marToday;  // under listsLock
  void SendScoreDaily();      // social/marathon_table_store.cpp
  void GetDailyUserRecord();  // social/marathon_table_store.cpp
  void MarathonInfo();        // social/marathon_table_store.cpp
  void MInfo2();              // social/marathon_table_store.cpp

  // ----- titles
  std::string newTitle;
  int32_t newTitleind = 0;
  void SendTitle();   // social/title_feed.cpp
  void SendTitle2();  // social/title_feed.cpp

  // ----- duel rooms, the lobby and invitations (duel/room_store.cpp,
  // lobby_store.cpp, invite_store.cpp). The own room's id is RoomData::myRoomid.
  std::optional<db::Reference> myRoomRef;  // the own-room listener's node
  std::optional<db::Reference> roomRef;    // the other-room listener's node
  std::optional<db::Query> lobbyRef;       // the lobby listener's selection of the rooms
  bool isOpResultGot = false;  // the opponent's results of this duel were requested
  int32_t isBot = 0;           // "isBotting" of the chosen lobby row; non-zero: a bot
  bool isBottingBool = false;  // the current duel is against a bot
  bool isDuelOn = false;       // the duel puzzle runs
  void OpenListenRoom();       // duel/room_store.cpp
  void CloseListenRoom();      // duel/room_store.cpp
  void OpenListenOPRoom();     // duel/room_store.cpp
  void CloseListenOPRoom();    // duel/room_store.cpp
  // The value handler of both room listeners.
  void ListenRoom(const db::ValueEvent& args);  // duel/room_store.cpp
  // Replaces the own room by a new one (new id) at State 0.
  void CreateRoom();  // duel/room_store.cpp
  // Sets the own room's "State" (from level 10 on).
  void MakeRoomAvailable(int32_t ind);               // duel/room_store.cpp
  void RemoveRoom();                                 // duel/room_store.cpp
  void RemoveRoomSpecific(const std::string& room);  // duel/room_store.cpp
  void LobbyStart();                                 // duel/lobby_store.cpp
  // Reads "Main/Rooms" once into the lobby's room list, cleaning out
  // malformed and out-of-date rooms.
  void GetRoomList();                                         // duel/lobby_store.cpp
  void ClearRoom();                                           // duel/lobby_store.cpp
  void OpenListenLobby();                                     // duel/lobby_store.cpp
  void OpenListenLobby2();                                    // duel/lobby_store.cpp
  void CloseListenLobby();                                    // duel/lobby_store.cpp
  void ListenLobby(const db::ValueEvent& args);               // duel/lobby_store.cpp
  void UpdateRoomName();                                      // duel/lobby_store.cpp
  void UpdateRoompic();                                       // duel/lobby_store.cpp
  void SendInvite(const std::string& roomId, int32_t first);  // duel/invite_store.cpp
  void CancelInvite();                                        // duel/invite_store.cpp
  void AcceptInvite(bool isAccepted);                         // duel/invite_store.cpp
  void GetOtherUserInformation();                             // duel/invite_store.cpp
  // Every duel start, invited or inviting, against a player or a bot, says
  // whom it is against: `isBot` = the opponent's "isBotting" (0: a player),
  // `isBottingBool` = a bot plays. Nothing of an earlier duel carries over.
  void DuelAgainst(int32_t botting);  // duel/invite_store.cpp

  // ----- duel board
  std::vector<int32_t> indexsSoru = std::vector<int32_t>(10, 0);
  std::vector<int32_t> quizInfos;  // under listsLock when handed over from a completion
  // Draws the board of a new own room into indexsSoru and quizInfos, against
  // the previous own board (duel/board_store.cpp). The room's "Board" is
  // then duel::BoardValue(indexsSoru).
  void DrawRoomBoard();  // duel/board_store.cpp
  int32_t opSure = 0;  // the opponent's time bonus; under listsLock
  // The exchange in the duel room "Main/Rooms/" + RoomData::roomId
  // (duel/board_exchange.cpp).
  void SetJsons();         // loads the duel board into quizInfos
  void SendDuelRecords();  // posts the own points and time bonus
  void ReadySend();        // duel/board_exchange.cpp
  void SetReady(const std::string& booll);  // duel/board_exchange.cpp
  void SetOtherInfos();  // fetches the opponent's half; the result screen shows it
  void UpdateRoom();     // the room open again with a fresh board
  void UpdateRoomDetails();                   // duel/board_exchange.cpp
  void SetJsons2();                           // duel/board_exchange.cpp
  void UpdateRoomBot();                       // duel/board_exchange.cpp
  void ChangeRoomJsons();                     // duel/board_exchange.cpp
  void SetResult(const std::string& winner);  // duel/board_exchange.cpp
  // Bot rooms.
  void CreateRoomBot(const std::string& botid, const std::string& botname, int32_t botind,
                     int32_t botlevel);                   // duel/board_exchange.cpp
  void BotState(const std::string& name, int32_t state);  // duel/board_exchange.cpp
  // Leaving a running duel.
  void DuelLeft();                      // duel/duel_results.cpp
  void DuelLeft2();                     // duel/duel_results.cpp
  void DuelLeftOnline();                // duel/duel_results.cpp
  void DuelLeftOnline2();               // duel/duel_results.cpp
  void RegisterDuelResultOperations();  // duel/board_exchange.cpp

  // ----- duel results, statistics and the duel feed (duel/duel_results.cpp)
  // Books the running duel's verdict into the statistics and the player
  // record, once per duel: a win by default, repeated reports and the result
  // screen's own verdict change them only the first time. A duel is told
  // apart by the account and the duel count its start raised. True when
  // booked now.
  bool BookDuel(duel::Verdict v);  // duel/duel_results.cpp
  // The running duel needs no booking any more (the player left it: the
  // loss booked at its start stands).
  void CloseDuelBooking();  // duel/duel_results.cpp
  bool DuelBooked() const;  // duel/duel_results.cpp
  int32_t bookedDuel = -1;  // the duel count of the last duel booked
  std::string bookedUser;   // and its account
  // Adds a line to the duel feed "Main/Events/Duels" (slot "0" the newest).
  void SendDuel(const std::string& duel);  // duel/duel_results.cpp

  // ----- leaderboards, titles and feeds
  std::vector<std::string> leads = std::vector<std::string>(5);
  std::vector<std::string> duels = std::vector<std::string>(5);
  std::vector<std::string> titles = std::vector<std::string>(5);
  std::vector<int32_t> titlesNo = std::vector<int32_t>(5, 0);
  std::vector<std::string> onlines;
  // Fills `leads` with the best marathon player of each of the five previous
  // days and removes the day tables older than those.
  void YesterdayLead();  // social/leader_boards.cpp
  // Maintenance: gives every player record the four duel keys the duel
  // boards are ordered by ("DuelPuan", "DuelRekor", "DuelSayısı", "DuelSeri").
  void Temizlik3();  // social/leader_boards.cpp
  // Reads the title feed into `titles`/`titlesNo`, then the duel feed
  // (GetCurrentAch2) into `duels`, then the yesterday leaders.
  void GetCurrentAch();   // social/title_feed.cpp
  void GetCurrentAch2();  // social/title_feed.cpp
  // Sets the game record of kind `ind` under "Main/Events/GameRecords".
  void SendRecord(int32_t ind, int32_t record);  // social/title_feed.cpp

  // ----- login banner
  std::atomic<bool> noticeOn{false};  // true while the banner is up
  std::optional<db::Query> noticeRef;  // a listener on it, if one was attached
  db::ListenerId noticeListener = 0;
  // Removes the listener on noticeRef, if any; called when the game quits.
  void CloseListenNotices();  // social/title_feed.cpp

  // The named operations of the duel rooms, lobby and invitations.
  void RegisterRoomOperations();  // duel/room_store.cpp

  // ----- the parts that subsystems above core carry out (core/db_parts.hpp),
  // put in place by their installers; a member whose part is missing does nothing.
  std::unique_ptr<parts::LevelRecords> levelRecordsPart;
  std::unique_ptr<parts::MarathonTables> marathonTablesPart;
  std::unique_ptr<parts::TitleFeed> titleFeedPart;
  std::unique_ptr<parts::Leaders> leadersPart;
  std::unique_ptr<parts::NameIndex> nameIndexPart;
  std::unique_ptr<parts::PlayerRecords> playerRecordsPart;
  std::unique_ptr<parts::Rooms> roomsPart;
  std::unique_ptr<parts::LobbyRooms> lobbyRoomsPart;
  std::unique_ptr<parts::Invitations> invitationsPart;
  std::unique_ptr<parts::Boards> boardsPart;
  std::unique_ptr<parts::Exchange> exchangePart;
  std::unique_ptr<parts::Results> resultsPart;

  // Guards the lists that completions hand to the frame thread.
  mutable std::mutex listsLock;

  void Inspect(engine::Inspector& out) const override;

  // Forgets this instance and the account component's (they start and end
  // together; a fresh run in tests).
  static void ResetForTests();

  // The database service in use (nullptr: none; every operation then logs
  // and does nothing) and the frame thread's queue for hand-overs.
  db::Database* database() const;
  // The player record reference "Main/Scores/<uid>", or nothing without a user id.
  std::optional<db::Reference> PlayerRecord() const;
  // Runs `task` on the frame thread.
  void ToFrame(std::function<void()> task) const;

 protected:
  void OnSingletonDestroy() override;

 private:
  engine::FrameQueue* frames_;
  auth::SubscriptionId signInSubscription_ = 0;
  auth::AccountService* signInService_ = nullptr;
};

}  // namespace hf
