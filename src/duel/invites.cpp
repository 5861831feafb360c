// The controller's invitation handlers: the incoming invitation panel and
// its answers, the inviter's outcome, the duel start, the invitations
// switch, and the way into the lobby.
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/screen.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "duel/lobby.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "duel/transaction.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

hf::Lobby* LobbyOf(const ObjRef& panel) { return panel ? panel->GetComponent<hf::Lobby>() : nullptr; }

Transaction* TransactionOf(const ObjRef& panel) { return panel ? panel->GetComponent<Transaction>() : nullptr; }

// The duel result screen while it is up: a rematch is asked and answered on it.
OyunSonuDuel* ResultShown() {
  OyunSonuDuel* r = engine::engine().FindObjectOfType<OyunSonuDuel>(true);
  return r && r->Shown() ? r : nullptr;
}

}  // namespace

void LoginManager::VsAc() { Defer<&LoginManager::Lobby>(this, 0.55); }

void LoginManager::Lobby() {
  if (hf::Lobby* lobby = LobbyOf(lobbyPanel)) lobby->LobbyStart();
}

void LoginManager::InviteReceived() {
  RoomData* room = RoomData::Instance();
  if (!room) return;
  // 1.
  SetText(inviteName, room->_otherUsername);
  SetSprite(inviteSprite, (so ? *so : SpawnManagerConfig::Default()).Avatar(room->_otherUserPic));
  SetText(inviteLvl, Str("levels.level_n", languageIndex != 0, {std::to_string(room->_otherLevel)}));
  // 2. Every invitation, a rematch too, is answered on this panel.
  SetActive(invitePanel, true);
  PlayAnimation(invitePanel, "DavetKrono");
  // 3. Unanswered, the invitation is declined after 9 s.
  CancelDeferred<&LoginManager::InviteEnd>(this);
  Defer<&LoginManager::InviteEnd>(this, 9.0);
}

void LoginManager::InviteEnd() {
  SetActive(invitePanel, false);
  if (DB) DB->AcceptInvite(false);
}

void LoginManager::AnswerInvite(bool isAccepted) {
  // 1. The answer closes the prompt.
  CancelDeferred<&LoginManager::InviteEnd>(this);
  SetActive(invitePanel, false);
  if (!isAccepted) {
    // 2. Declining switches invitations off; the room itself reopens
    // through the owner's reset.
    isDuelInviteOn = false;
    SaveLogin();
    if (DB) DB->AcceptInvite(false);
    return;
  }
  // 3. Without the duel's two hearts the hearts panel opens and the
  // invitation is declined (the invitations switch stays as it is).
  if (!user || !user->CanPayDuel()) {
    SetActive(HakPanel, true);
    if (DB) DB->AcceptInvite(false);
    return;
  }
  // An invitation comes from a player, whatever the last duel was.
  if (DB) DB->DuelAgainst(0);
  if (DB) DB->AcceptInvite(true);
  if (RoomData* room = RoomData::Instance(); room && room->roomId == room->myRoomid) room->playerId = "PlayerA";
}

void LoginManager::DuelInviteRejected() {
  if (OyunSonuDuel* result = ResultShown()) {
    result->RematchDeclined();
    return;
  }
  SetActive(lobbyPanel, true);
  if (hf::Lobby* lobby = LobbyOf(lobbyPanel)) lobby->InviteRejected();
}

void LoginManager::CancelInvite() {
  if (OyunSonuDuel* result = ResultShown()) {
    result->RematchDeclined();
    return;
  }
  SetActive(lobbyPanel, true);
  if (hf::Lobby* lobby = LobbyOf(lobbyPanel)) lobby->InviteRejected();
}

bool LoginManager::DuelStartUnderWay() const {
  if (user && user->gameState == GameState::QuizDuel) return true;
  Transaction* t = TransactionOf(transPanel);
  return t && t->Starting();
}

void LoginManager::DuelStarting() {
  // 1.
  if (DB) CancelDeferred<&DBManager::CancelInvite>(DB);
  // 2.
  SetActive(lobbyPanel, false);
  SetActive(transPanel, true);
  if (OyunSonuDuel* result = ResultShown())
    result->RestartDuell();  // a rematch asked on the result screen: it goes
  else if (Transaction* t = TransactionOf(transPanel))
    t->DuelStart();
  else
    log::Warning("no duel start screen");
  // 3. The own room is busy for the duel.
  Defer<&LoginManager::MakeAvailable>(this, 0.5);
}

void LoginManager::SetStatus(bool open) {
  isDuelInviteOn = open;
  if (DB) DB->MakeRoomAvailable(open ? 0 : 5);
  SaveLogin();
}

void LoginManager::CheckAvailable() {
  if (!isDuelInviteOn) MakeAvailable();
}

void LoginManager::MakeAvailable() {
  if (DB) DB->MakeRoomAvailable(5);
}

void LoginManager::RejectAllinvites() { Defer<&LoginManager::MakeAvailable>(this, 0.5); }

}  // namespace hf
