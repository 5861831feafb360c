#pragma once
// The realtime-database component: every read, write and listener of the
// game's database goes through it. One instance for the whole run.
//
// One class, its fields grouped by the subsystem that owns them; member
// functions are defined in the folder of that subsystem.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
  void GetUserInformation();
  void CreateUser(const std::string& name);
  void ProfilResmiGuncelle();
  void SendLevel(const std::string& s1, int32_t s2);
  void HakGonder();
  void SendDuelScore();
  void DeleteAccount();
  // The name index: availability of a new name (answered 2 s later through
  // the controller's SignupSuccess), its entry, and the rebuild from the records.
  void UserCheck(const std::string& name);
  void UserNotExists();
  void AddUSer();
  void test();

  // ----- marathon day tables
  std::string marBest;   // under listsLock
  std::string marToday;  // under listsLock
  void SendScoreDaily();
  void GetDailyUserRecord();
  void MarathonInfo();
  void MInfo2();

  // ----- titles
  std::string newTitle;
  int32_t newTitleind = 0;
  void SendTitle();
  void SendTitle2();

  // ----- duel rooms, the lobby and invitations (src/duel/room_db.cpp,
  // lobby_db.cpp, invite_db.cpp). The own room's id is RoomData::myRoomid.
  std::optional<db::Reference> myRoomRef;  // the own-room listener's node
  std::optional<db::Reference> roomRef;    // the other-room listener's node
  std::optional<db::Reference> lobbyRef;   // the lobby listener's node
  bool isOpResultGot = false;  // the opponent's results of this duel were requested
  int32_t isBot = 0;           // "isBotting" of the chosen lobby row; non-zero: a bot
  bool isBottingBool = false;  // the current duel is against a bot
  bool isDuelOn = false;       // the duel puzzle runs
  void OpenListenRoom();
  void CloseListenRoom();
  void OpenListenOPRoom();
  void CloseListenOPRoom();
  // The value handler of both room listeners.
  void ListenRoom(const db::ValueEvent& args);
  // Replaces the own room by a new one (new id) at State 0.
  void CreateRoom();
  // Sets the own room's "State" (from level 10 on).
  void MakeRoomAvailable(int32_t ind);
  void RemoveRoom();
  void RemoveRoomSpecific(const std::string& room);
  void LobbyStart();
  // Reads "Main/Rooms" once into the lobby's room list, cleaning out
  // malformed and out-of-date rooms.
  void GetRoomList();
  void ClearRoom();
  void OpenListenLobby();
  void OpenListenLobby2();
  void CloseListenLobby();
  void ListenLobby(const db::ValueEvent& args);
  void UpdateRoomName();
  void UpdateRoompic();
  void SendInvite(const std::string& roomId, int32_t first);
  void CancelInvite();
  void AcceptInvite(bool isAccepted);
  void GetOtherUserInformation();
  // Every duel start, invited or inviting, against a player or a bot, says
  // whom it is against: `isBot` = the opponent's "isBotting" (0: a player),
  // `isBottingBool` = a bot plays. Nothing of an earlier duel carries over.
  void DuelAgainst(int32_t botting);

  // ----- duel board
  std::vector<int32_t> indexsSoru = std::vector<int32_t>(10, 0);
  std::vector<int32_t> quizInfos;  // under listsLock when handed over from a completion
  // Draws the board of a new own room into indexsSoru and quizInfos, against
  // the previous own board (src/duel/board_db.cpp). The room's "Board" is
  // then duel::BoardValue(indexsSoru).
  void DrawRoomBoard();
  int32_t opSure = 0;  // the opponent's time bonus; under listsLock
  // The exchange in the duel room "Main/Rooms/" + RoomData::roomId
  // (src/duel/board_exchange_db.cpp).
  void SetJsons();         // loads the duel board into quizInfos
  void SendDuelRecords();  // posts the own points and time bonus
  void ReadySend();
  void SetReady(const std::string& booll);
  void SetOtherInfos();  // fetches the opponent's half; the result screen shows it
  void UpdateRoom();     // the room open again with a fresh board
  void UpdateRoomDetails();
  void SetJsons2();
  void UpdateRoomBot();
  void ChangeRoomJsons();
  void SetResult(const std::string& winner);
  // Bot rooms.
  void CreateRoomBot(const std::string& botid, const std::string& botname, int32_t botind, int32_t botlevel);
  void BotState(const std::string& name, int32_t state);
  // Leaving a running duel.
  void DuelLeft();
  void DuelLeft2();
  void DuelLeftOnline();
  void DuelLeftOnline2();
  void RegisterDuelResultOperations();

  // ----- duel results, statistics and the duel feed (src/duel/duel_result_db.cpp)
  // Books the running duel's verdict into the statistics and the player
  // record, once per duel: a win by default, repeated reports and the result
  // screen's own verdict change them only the first time. A duel is told
  // apart by the account and the duel count its start raised. True when
  // booked now.
  bool BookDuel(duel::Verdict v);
  // The running duel needs no booking any more (the player left it: the
  // loss booked at its start stands).
  void CloseDuelBooking();
  bool DuelBooked() const;
  int32_t bookedDuel = -1;  // the duel count of the last duel booked
  std::string bookedUser;   // and its account
  // Adds a line to the duel feed "Main/Events/Duels" (slot "0" the newest).
  void SendDuel(const std::string& duel);

  // ----- leaderboards, titles and feeds
  std::vector<std::string> leads = std::vector<std::string>(5);
  std::vector<std::string> duels = std::vector<std::string>(5);
  std::vector<std::string> titles = std::vector<std::string>(5);
  std::vector<int32_t> titlesNo = std::vector<int32_t>(5, 0);
  std::vector<std::string> onlines;
  // Fills `leads` with the best marathon player of each of the five previous
  // days and removes the day tables older than those.
  void YesterdayLead();
  // Maintenance: gives every player record the four duel keys the duel
  // boards are ordered by ("DuelPuan", "DuelRekor", "DuelSayısı", "DuelSeri").
  void Temizlik3();
  // Reads the title feed into `titles`/`titlesNo`, then the duel feed
  // (GetCurrentAch2) into `duels`, then the yesterday leaders.
  void GetCurrentAch();
  void GetCurrentAch2();
  // Sets the game record of kind `ind` under "Main/Events/GameRecords".
  void SendRecord(int32_t ind, int32_t record);

  // ----- login banner
  std::atomic<bool> noticeOn{false};  // true while the banner is up
  std::optional<db::Query> noticeRef;  // a listener on it, if one was attached
  db::ListenerId noticeListener = 0;
  // Removes the listener on noticeRef, if any; called when the game quits.
  void CloseListenNotices();

  // The named operations of the duel rooms, lobby and invitations.
  void RegisterRoomOperations();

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
  // Numbers the name checks, so that a late answer to an earlier check is
  // not taken for the current one.
  std::atomic<uint64_t> nameCheck_{0};
  std::atomic<bool> titleReadPending_{false};
  db::ListenerId myRoomListener_ = 0;
  db::ListenerId roomListener_ = 0;
  db::ListenerId lobbyListener_ = 0;
};

}  // namespace hf
