#include "duel/oyun_sonu_duel.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/strings.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "duel/board.hpp"
#include "duel/bot.hpp"
#include "duel/duel_result_rules.hpp"
#include "duel/lobby.hpp"
#include "duel/room_record.hpp"
#include "platform/database/value.hpp"
#include "duel/transaction.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"
#include "puzzle/zaman_sayac.hpp"

namespace hf {
namespace {

constexpr engine::Color kWinColour{0, 1, 0, 1};
constexpr engine::Color kDrawColour{1, 0.92156863f, 0.015686275f, 1};
constexpr engine::Color kLossColour{1, 0, 0, 1};

// The opponent's results wait at most this long.
constexpr double kOpponentLimit = 100;
constexpr double kOpponentShown = 2;
// A rematch asked waits as long as the invitation it sends.
constexpr double kRematchAnswerSeconds = Lobby::kInviteAnswerSeconds;

void SetTextColour(const ObjRef& obj, const std::string& text, engine::Color c) {
  SetText(obj, text);
  if (engine::Text* t = TextOf(obj)) t->color = c;
}

}  // namespace

OyunSonuDuel::OyunSonuDuel() { RegisterOperations(); }

OyunSonuDuel::OyunSonuDuel(const OyunSonuDuel& o) : ComponentOf(o) {
  // Only these two references are carried over. The singletons are looked up again by Take, and
  // lang starts at -1, so a copy picks its language when it is first enabled.
  so = o.so;
  qm = o.qm;
  // The registered lambdas capture this, so a copy needs its own set, bound to itself.
  RegisterOperations();
}

void OyunSonuDuel::RegisterOperations() {
  Operation("Infos", [this] { Infos(); });
  Operation("RakibiBekle", [this](const engine::Args& a) {
    int32_t s = 0;
    // The argument arrives as text; a missing or non-numeric one gives a wait of 0.
    if (!a.empty()) s = std::atoi(a[0].c_str());
    RakibiBekle(s);
  });
  Operation("OpResult", [this] { OpResult(); });
  Operation("InfosOp", [this] { InfosOp(); });
  Operation("OpOffline", [this] { OpOffline(); });
  Operation("OyunSonu", [this] { OyunSonu(); });
  Operation("Temizle", [this] { Temizle(); });
  Operation("LaterCloseListen", [this] { LaterCloseListen(); });
  Operation("BotData", [this] { BotData(); });
  Operation("RestartDuel", [this] { RestartDuel(); });
  Operation("ResInvite", [this] { ResInvite(); });
  Operation("ResAccept", [this] { ResAccept(); });
  Operation("RestartDuell", [this] { RestartDuell(); });
  Operation("BackToLobby", [this] { BackToLobby(); });
  Operation("RestartInvited", [this] { RestartInvited(); });
  Operation("ResRejectedd", [this] { ResRejectedd(); });
  Operation("CheckScoreRecord", [this] { CheckScoreRecord(); });
  Operation("CheckDuelStreak", [this] { CheckDuelStreak(); });
}

// Fills only the pointers that are still null, so repeated calls keep what was found. Operations
// can be run by name at various moments, hence the call at the start of most steps. Apart from so,
// which falls back to the defaults, a pointer can still be null afterwards and has to be tested.
void OyunSonuDuel::Take() {
  if (!so) so = &SpawnManagerConfig::Default();
  if (!DB) DB = DBManager::Instance();
  if (!user) user = UserData::Instance();
  if (!room) room = RoomData::Instance();
  if (!qm) qm = WordScramble::main;
}

void OyunSonuDuel::RoundOver(WordScramble& puzzle) {
  DBManager* db = DBManager::Instance();
  OyunSonuDuel* screen = puzzle.oyunSonuDuel ? puzzle.oyunSonuDuel->GetComponent<OyunSonuDuel>() : nullptr;
  if (!screen) log::Info("OyunSonuDuell: no duel result screen");
  // Against a bot its results are drawn at once; a player's are waited for
  // once the own ones are posted.
  if (db && db->isBottingBool) {
    db->SetOtherInfos();
  } else {
    if (screen) screen->RakibiBekle(0);
    if (db) db->SendDuelRecords();
  }
  if (screen) screen->Infos();
}

void OyunSonuDuel::Awake() { Take(); }

void OyunSonuDuel::OnEnable() {
  Take();
  // The language is fixed at the first enable that finds a LoginManager; a later change of
  // languageIndex does not reach this screen.
  if (lang < 0 && LoginManager::instance) lang = LoginManager::instance->languageIndex;
}

bool OyunSonuDuel::English() const {
  // Index 0 is English and everything else shows Turkish. With neither lang nor a LoginManager the
  // index falls back to 1, so Turkish.
  const int32_t l = lang >= 0 ? lang : (LoginManager::instance ? LoginManager::instance->languageIndex : 1);
  return l == 0;
}

int32_t OyunSonuDuel::OwnSure() const { return qm ? qm->sureBonusu : 0; }
std::string OyunSonuDuel::OwnName() const { return user ? user->username : std::string(); }
std::string OyunSonuDuel::OtherName() const { return room ? room->_otherUsername : std::string(); }

void OyunSonuDuel::Temizle() {
  for (int i = 0; i < 5; ++i) {
    SetSprite(dogruImagesMe[i], bosSprite);
    SetSprite(dogruImagesOp[i], bosSprite);
    SetText(soruPuanMe[i], "-");
    SetText(soruPuanOp[i], "-");
  }
}

void OyunSonuDuel::Infos() {
  Take();
  const bool en = English();
  verdict_ = false;
  invitationHeard_ = false;
  rematchAskedAt_ = -1;
  SetActive(resWait, false);
  SetActive(rematchButton, true);
  // 1.
  SetActive(resRejected2, false);
  SetActive(resRejected, false);
  dogruPuani = opDogruPuani = puanin = rakibinPuani = 0;
  SetText(yarisPuanOp, "-");
  SetText(kelimeler, qm ? qm->kelimeler : std::string());
  SetActive(backButons, false);
  SetText(oPdogruPuaniText, "");
  SetText(oPsurePuaniText, "");
  SetText(oPlevelPuaniText, "");
  // 2.
  SetTextColour(noticeText, Str("duel.waiting_for_score", !en),
                engine::Color::White());
  // 3.
  Temizle();
  // 4.
  SetSprite(ProfilMe, so->Avatar(user ? user->profilePic : 0));
  SetSprite(ProfilOp, so->Avatar(room ? room->_otherUserPic : 0));
  SetText(userMe, OwnName());
  SetText(userOp, OtherName());
  // 5.
  std::vector<int32_t> mine;
  if (DB) {
    std::lock_guard lock(DB->listsLock);
    mine = DB->quizInfos;
  }
  mine.resize(std::max<size_t>(mine.size(), 5), 0);
  for (int i = 0; i < 5; ++i) {
    const int32_t p = mine[i];
    dogruPuani += p;
    SetSprite(dogruImagesMe[i], p <= 0 ? yanlis : dogru);
    SetText(soruPuanMe[i], duel::OwnQuestionText(p, en));
  }
  // 6.
  const int32_t level = user ? user->level : 0;
  SetText(dogruPuaniText, duel::PlusLine(dogruPuani, en));
  SetText(levelPuaniText, duel::PlusLine(level, en));
  SetText(surePuaniText, duel::PlusLine(OwnSure(), en));
  // 7.
  puanin = duel::Total(dogruPuani, OwnSure(), level);
  SetText(yarisPuanMe, std::to_string(puanin));
}

void OyunSonuDuel::RakibiBekle(int32_t sure) {
  Take();
  if (DB && DB->isBot != 0)
    Defer<&OyunSonuDuel::InfosOp>(this, sure);
  else
    Defer<&OyunSonuDuel::OpOffline>(this, kOpponentLimit);
  SetActive(zamanGO, true);
  SetActive(opZGO, false);
  if (zamanGO)
    if (auto* z = zamanGO->GetComponent<ZamanSayac>()) z->StartSayac(OwnSure());
  SetActive(opPanel, true);
}

void OyunSonuDuel::OpResult() {
  Take();
  CancelDeferred<&OyunSonuDuel::OpOffline>(this);
  if (DB && DB->isBot != 0)
    BotData();
  else
    Defer<&OyunSonuDuel::InfosOp>(this, kOpponentShown);
}

// Stores the bot's results in the same slots a human's are read from, so InfosOp needs no bot
// case. RakibiBekle then schedules InfosOp after a wait worked out from both sides' sure values.
void OyunSonuDuel::BotData() {
  Take();
  const duel::BotResults bot = duel::MakeBotResults(room ? room->_otherLevel : 0, duel::EngineDraw());
  if (DB) {
    std::lock_guard lock(DB->listsLock);
    DB->quizInfos.resize(std::max<size_t>(DB->quizInfos.size(), duel::kBoardSize), 0);
    for (int k = 0; k < 5; ++k) DB->quizInfos[5 + k] = bot.points[k];
    DB->opSure = bot.sure;
  }
  RakibiBekle(duel::BotFinishWait(OwnSure(), bot.sure));
}

void OyunSonuDuel::InfosOp() {
  Take();
  const bool en = English();
  // 1.
  SetActive(zamanGO, false);
  SetActive(opZGO, true);
  // 2. A half that never arrived reads as no points.
  std::vector<int32_t> all;
  int32_t opSure = 0;
  if (DB) {
    // Points and opSure are taken under one lock, so they belong to the same moment.
    std::lock_guard lock(DB->listsLock);
    all = DB->quizInfos;
    opSure = DB->opSure;
  }
  all.resize(std::max<size_t>(all.size(), duel::kBoardSize), 0);
  opDogruPuani = 0;
  for (int i = 0; i < 5; ++i) {
    const int32_t p = all[5 + i];
    opDogruPuani += p;
    SetSprite(dogruImagesOp[i], p == 0 ? yanlis : dogru);
    SetText(soruPuanOp[i], duel::OpQuestionText(p, en));
  }
  // 3.
  const int32_t opLevel = room ? room->_otherLevel : 0;
  SetText(oPdogruPuaniText, duel::PlusLine(opDogruPuani, en));
  SetText(oPsurePuaniText, duel::PlusLine(opSure, en));
  SetText(oPlevelPuaniText, duel::PlusLine(opLevel, en));
  // 4.
  rakibinPuani = duel::Total(opDogruPuani, opSure, opLevel);
  // Has to be set before OyunSonu below, which reads it for the verdict.
  SetText(yarisPuanOp, std::to_string(rakibinPuani));
  // 5.
  SetActive(opPanel, true);
  SetText(noticeText, "");
  OyunSonu();
}

void OyunSonuDuel::OpOffline() {
  Take();
  SetTextColour(noticeText, Str("duel.opponent_left", !English()), kLossColour);
  rakibinPuani = 0;
  OyunSonu();
}

void OyunSonuDuel::OyunSonu() {
  Take();
  if (!user || !DB) return;
  const bool en = English();
  verdict_ = true;
  // 1.
  if (!DB->isBottingBool) user->gameState = GameState::ResDuel;
  SetActive(backButons, true);
  // The wait is over, whichever way it ended.
  SetActive(zamanGO, false);
  // 2. Only a total above the best is a new best.
  const bool newBest = user->duelRecord < puanin;
  if (newBest) {
    user->duelRecord = puanin;
    DB->SendLevel("DuelRekor", puanin);
  }
  // 3 to 5. The statistics and the feed line go out once per duel, whatever
  // reached the verdict first (a win by default, an earlier report).
  const duel::Verdict v = duel::Decide(puanin, rakibinPuani);
  const bool booked = DB->BookDuel(v);
  switch (v) {
    case duel::Verdict::Win:
      if (win) win->Play();
      SetTextColour(noticeText, Str("duel.won", !en), kWinColour);
      if (booked) {
        const std::string line = duel::WinLine(OwnName(), puanin, rakibinPuani, OtherName());
        DB->SendDuel(line);
        // The win is announced with its line, unless a new best score is
        // (the banner tells one thing at a time).
        if (!newBest && LoginManager::instance) LoginManager::instance->ShowNotice("1", OwnName(), line);
      }
      break;
    case duel::Verdict::Draw:
      SetTextColour(noticeText, Str("duel.draw", !en), kDrawColour);
      break;
    case duel::Verdict::Loss:
      if (lost) lost->Play();
      SetTextColour(noticeText, Str("duel.lost", !en), kLossColour);
      if (booked && DB->isBot != 0) DB->SendDuel(duel::BotWinLine(OtherName(), rakibinPuani, puanin, OwnName()));
      break;
  }
  // 6.
  DB->CloseListenOPRoom();
  Defer<&OyunSonuDuel::LaterCloseListen>(this, 1);
}

void OyunSonuDuel::InvitationHeard() {
  if (IsDeferred<&OyunSonuDuel::LaterCloseListen>(this)) invitationHeard_ = true;
}

void OyunSonuDuel::LaterCloseListen() {
  Take();
  const bool invited = invitationHeard_;
  invitationHeard_ = false;
  if (!DB || !room) return;
  if (invited) {
    // The other player asked for a rematch before this reset went out: its
    // invitation stays in the own room, waiting for the answer. Only the
    // board is fresh for the duel it may start, and not even that once the
    // answer has started it (both games read the board at the start).
    if (LoginManager* lm = LoginManager::instance; lm && lm->DuelStartUnderWay()) return;
    if (!DB->rootsOpen || !duel::IsRoomKey(room->myRoomid)) return;
    const std::vector<int32_t> board = duel::DrawFreshBoard(duel::EngineDraw());
    {
      std::lock_guard lock(DB->listsLock);
      DB->quizInfos = board;
    }
    DB->appDatabase.Child("Rooms").Child(room->myRoomid).Child("Board").Set(duel::BoardValue(board));
    return;
  }
  if (room->roomId == room->myRoomid)
    DB->UpdateRoom();
  else
    DB->MakeRoomAvailable(0);
}

bool OyunSonuDuel::Shown() const { return gameObject() && gameObject()->activeInHierarchy(); }

OyunSonuDuel* OyunSonuDuel::Up() {
  OyunSonuDuel* r = engine::engine().FindObjectOfType<OyunSonuDuel>(true);
  return r && r->Shown() ? r : nullptr;
}

int32_t OyunSonuDuel::OwnRoomStateWhileAsking() const {
  if (!room) return 5;
  return duel::RematchStands(room->myRoomid, rematchRoom_.empty() ? room->_otherUserId : rematchRoom_) ? 5 : 0;
}

OyunSonuDuel::Crossing OyunSonuDuel::CrossedInvitation(const std::string& from, const std::string& name) {
  Take();
  if (!AskingRematch() || !room || !DB) return Crossing::None;
  // Anybody else's invitation waits for no answer while the rematch does,
  // also one that names the opponent's room without being the opponent's.
  if (from != rematchRoom_ || name != rematchName_) return Crossing::Wipe;
  if (duel::RematchStands(room->myRoomid, from)) return Crossing::Wipe;
  // The own request gives way: its wait ends without a view (the start takes
  // the screen's place), its give-up and its listener on the other room go.
  // The other game wipes the own invitation from its room.
  rematchAskedAt_ = -1;
  DB->CloseListenOPRoom();
  CancelDeferred<&DBManager::CancelInvite>(DB);
  CancelDeferred<&OyunSonuDuel::ResRejectedd>(this);
  return Crossing::Accept;
}

bool OyunSonuDuel::Rematch() {
  Take();
  if (!DB || DB->isBottingBool) return false;
  // One request at a time: a second press while one waits asks nothing more.
  if (AskingRematch()) return true;
  ResInvite();
  return true;
}

bool OyunSonuDuel::AskingRematch() const { return rematchAskedAt_ >= 0 && IsActive(resWait); }

int32_t OyunSonuDuel::RematchSecondsLeft() const {
  if (rematchAskedAt_ < 0) return 0;
  const double left = std::max(0.0, kRematchAnswerSeconds - (engine::engine().time().time - rematchAskedAt_));
  return static_cast<int32_t>(std::ceil(left - 1e-9));
}

void OyunSonuDuel::EndRematchWait() {
  Take();
  rematchAskedAt_ = -1;
  if (DB) {
    DB->CloseListenOPRoom();
    CancelDeferred<&DBManager::CancelInvite>(DB);
    if (room) room->roomId = room->myRoomid;
    DB->MakeRoomAvailable(0);
  }
  CancelDeferred<&OyunSonuDuel::ResRejectedd>(this);
  SetActive(resWait, false);
  SetActive(rematchButton, true);
}

void OyunSonuDuel::RematchDeclined(bool answered) {
  EndRematchWait();
  // The view says which way the wait ended.
  SetActive(answered ? resRejected : resRejected2, false);
  SetActive(answered ? resRejected2 : resRejected, true);
}

void OyunSonuDuel::WithdrawRematch() {
  if (rematchAskedAt_ < 0) return;
  EndRematchWait();
}

bool OyunSonuDuel::WaitingForOpponent() const {
  return Shown() && !verdict_ && (IsDeferred<&OyunSonuDuel::OpOffline>(this) || IsDeferred<&OyunSonuDuel::InfosOp>(this));
}

void OyunSonuDuel::StopWaiting() {
  Take();
  if (!WaitingForOpponent()) return;
  CancelDeferred<&OyunSonuDuel::OpOffline>(this);
  CancelDeferred<&OyunSonuDuel::InfosOp>(this);
  SetActive(zamanGO, false);
  if (user) user->gameState = GameState::MainScene;
  if (DB) {
    // Results that come later are not asked for: the duel is over here.
    DB->isOpResultGot = true;
    if (DB->isBottingBool) {
      // Nobody waits on the other side: the loss booked at the start stands
      // and the own room opens again.
      DB->CloseDuelBooking();
      LaterCloseListen();
    } else {
      // As a running duel is left: the other player wins by default, the own
      // room opens again with a fresh board.
      DB->DuelLeftOnline();
    }
  }
  // The notice stands over the result, which stays as it was left beneath
  // the shade; the notice's control goes on to the main menu.
  if (LoginManager* lm = LoginManager::instance) {
    SetActive(lm->bgUyariPanel, true);
    SetActive(lm->duelLostPanel, true);
    if (lm->bgUyariPanel) lm->bgUyariPanel->SetAsLastSibling();
    if (lm->duelLostPanel) lm->duelLostPanel->SetAsLastSibling();
  }
}

void OyunSonuDuel::ResInvite() {
  Take();
  if (!DB || !room || !user) return;
  // A rematch is a duel: without its two hearts the hearts panel opens.
  if (!user->CanPayDuel()) {
    if (LoginManager::instance) SetActive(LoginManager::instance->HakPanel, true);
    return;
  }
  // The last duel's room reset comes first, as for the lobby's rematch.
  if (IsDeferred<&OyunSonuDuel::LaterCloseListen>(this)) {
    CancelDeferred<&OyunSonuDuel::LaterCloseListen>(this);
    LaterCloseListen();
  }
  for (auto* o : {&resRejected, &resRejected2, &resInvite}) SetActive(*o, false);
  SetActive(resWait, true);
  // No second request while this one waits.
  SetActive(rematchButton, false);
  rematchAskedAt_ = engine::engine().time().time;
  rematchRoom_ = room->_otherUserId;
  rematchName_ = room->_otherUsername;
  room->roomId = room->_otherUserId;
  room->playerId = "PlayerB";
  DB->DuelAgainst(0);
  // The invitation's own give-up ends the wait (no answer) after its 10 s.
  DB->SendInvite(room->_otherUserId, 0);
}

void OyunSonuDuel::ResRejectedd() {
  SetActive(resRejected, true);
  SetActive(resRejected2, true);
}

void OyunSonuDuel::RestartInvited() {
  if (!IsActive(resInvite)) SetActive(resInvite, true);
  Defer<&OyunSonuDuel::ResRejectedd>(this, 10);
}

void OyunSonuDuel::ResAccept() {
  Take();
  if (DB) DB->DuelAgainst(0);
  if (DB) DB->SetReady("false");
}

void OyunSonuDuel::RestartDuel() {
  Take();
  puanin = 0;
  // Writes State 1 to the own room. ListenRoom passes over that report while PlayerA is still the
  // player's own name.
  if (DB) DB->MakeRoomAvailable(1);
}

void OyunSonuDuel::RestartDuell() {
  rematchAskedAt_ = -1;
  StopAllRoutines();
  CancelDeferred<&OyunSonuDuel::ResRejectedd>(this);
  if (!transaction && LoginManager::instance) transaction = LoginManager::instance->transPanel;
  SetActive(transaction, true);
  if (transaction)
    if (auto* t = transaction->GetComponentInChildren<Transaction>(true)) t->DuelStart();
  for (auto* o : {&resInvite, &resWait, &resRejected, &resRejected2}) SetActive(*o, false);
  gameObject()->SetActive(false);
}

void OyunSonuDuel::BackToLobby() {
  Take();
  // From here on, the roomId == myRoomid tests treat the player as the owner again.
  if (room) room->roomId = room->myRoomid;
}

void OyunSonuDuel::Update() {
  SetActive(hakButon, user && user->hak <= 0);
  if (AskingRematch())
    SetText(resWaitText, Str("duel.waiting_for_the_opponent", !English()) + " " +
                             Str("duel.seconds_left", !English(), {std::to_string(RematchSecondsLeft())}));
}

void OyunSonuDuel::Inspect(engine::Inspector& out) const {
  out.Field("puanin", puanin);
  out.Field("rakibinPuani", rakibinPuani);
  out.Field("dogruPuani", dogruPuani);
  out.Field("opDogruPuani", opDogruPuani);
  out.Field("lang", lang);
}

}  // namespace hf
