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
#include "duel/duel_gate.hpp"
#include "duel/lobby.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "duel/transaction.hpp"
#include "puzzle/word_scramble.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

hf::Lobby* LobbyOf(const ObjRef& panel) { return panel ? panel->GetComponent<hf::Lobby>() : nullptr; }

Transaction* TransactionOf(const ObjRef& panel) { return panel ? panel->GetComponent<Transaction>() : nullptr; }

// A level, a marathon or a review being played.
bool PlayingAGame() {
  const WordScramble* p = WordScramble::main.get();
  return p && IsActive(p->quizPanel) && p->quizType != QuizType::Duel;
}

// The duel result screen while it is up: a rematch is asked and answered on it.
OyunSonuDuel* ResultShown() {
  OyunSonuDuel* r = engine::engine().FindObjectOfType<OyunSonuDuel>(true);
  return r && r->Shown() ? r : nullptr;
}

}  // namespace

void DuelGate::VsAc() { Defer<&LoginManager::Lobby>(&lm_, 0.55); }

void DuelGate::Lobby() {
  if (hf::Lobby* lobby = LobbyOf(lm_.lobbyPanel)) lobby->LobbyStart();
}

void DuelGate::InviteReceived() {
  RoomData* room = RoomData::Instance();
  if (!room) return;
  // With invitations switched off nothing is asked: the invitation (a
  // rematch asked by the last opponent, or one sent from a list drawn before
  // the switch went off) is declined at once, as an answer "no" would be,
  // and the room goes busy again once the owner's reset has reopened it.
  if (!lm_.isDuelInviteOn) {
    CancelDeferred<&LoginManager::InviteEnd>(&lm_);
    SetActive(lm_.invitePanel, false);
    if (lm_.DB) lm_.DB->AcceptInvite(false);
    CancelDeferred<&LoginManager::CheckAvailable>(&lm_);
    Defer<&LoginManager::CheckAvailable>(&lm_, 1.0);
    return;
  }
  // While a game is played the invitation comes as a card beside it (one at
  // a time: a newer one takes the place of the card shown); it answers no
  // by itself after its 10 s.
  if (lm_.inviteCard && PlayingAGame()) {
    CancelDeferred<&LoginManager::InviteEnd>(&lm_);
    SetActive(lm_.invitePanel, false);
    auto& e = engine::engine();
    for (engine::GameObject* card : e.FindGameObjectsWithTag(Transaction::kCardTag))
      if (card != lm_.inviteCard.get()) e.Destroy(card);
    engine::GameObject* card = e.Instantiate(*lm_.inviteCard, lm_.inviteCards ? lm_.inviteCards.get() : lm_.inviteCard->parent());
    card->name = "inviteCard";
    card->SetActive(true);
    return;
  }
  // 1.
  SetText(lm_.inviteName, room->_otherUsername);
  SetSprite(lm_.inviteSprite, (lm_.so ? *lm_.so : SpawnManagerConfig::Default()).Avatar(room->_otherUserPic));
  SetText(lm_.inviteLvl, Str("levels.level_n", lm_.languageIndex != 0, {std::to_string(room->_otherLevel)}));
  // 2. Every invitation, a rematch too, is answered on this panel.
  SetActive(lm_.invitePanel, true);
  PlayAnimation(lm_.invitePanel, "DavetKrono");
  // 3. Unanswered, the invitation is declined after 9 s.
  CancelDeferred<&LoginManager::InviteEnd>(&lm_);
  Defer<&LoginManager::InviteEnd>(&lm_, 9.0);
}

void DuelGate::InviteEnd() {
  SetActive(lm_.invitePanel, false);
  if (lm_.DB) lm_.DB->AcceptInvite(false);
}

void DuelGate::AnswerInvite(bool isAccepted) {
  // 1. The answer closes the prompt.
  CancelDeferred<&LoginManager::InviteEnd>(&lm_);
  SetActive(lm_.invitePanel, false);
  if (!isAccepted) {
    // 2. Declining switches invitations off; the room itself reopens
    // through the owner's reset.
    lm_.isDuelInviteOn = false;
    lm_.SaveLogin();
    if (lm_.DB) lm_.DB->AcceptInvite(false);
    return;
  }
  // 3. Without the duel's two hearts the hearts panel opens and the
  // invitation is declined (the invitations switch stays as it is).
  if (!lm_.user || !lm_.user->CanPayDuel()) {
    SetActive(lm_.HakPanel, true);
    if (lm_.DB) lm_.DB->AcceptInvite(false);
    return;
  }
  // An invitation comes from a player, whatever the last duel was.
  if (lm_.DB) lm_.DB->DuelAgainst(0);
  if (lm_.DB) lm_.DB->AcceptInvite(true);
  if (RoomData* room = RoomData::Instance(); room && room->roomId == room->myRoomid) room->playerId = "PlayerA";
}

void DuelGate::DuelInviteRejected() {
  if (OyunSonuDuel* result = ResultShown()) {
    result->RematchDeclined(true);
    return;
  }
  SetActive(lm_.lobbyPanel, true);
  if (hf::Lobby* lobby = LobbyOf(lm_.lobbyPanel)) lobby->InviteRejected();
}

void DuelGate::CancelInvite() {
  if (OyunSonuDuel* result = ResultShown()) {
    result->RematchDeclined(false);
    return;
  }
  SetActive(lm_.lobbyPanel, true);
  if (hf::Lobby* lobby = LobbyOf(lm_.lobbyPanel)) lobby->InviteRejected();
}

bool DuelGate::DuelStartUnderWay() const {
  if (lm_.user && lm_.user->gameState == GameState::QuizDuel) return true;
  Transaction* t = TransactionOf(lm_.transPanel);
  return t && t->Starting();
}

void DuelGate::DuelStarting() {
  // 1.
  if (lm_.DB) CancelDeferred<&DBManager::CancelInvite>(lm_.DB);
  // 2.
  SetActive(lm_.lobbyPanel, false);
  SetActive(lm_.transPanel, true);
  if (OyunSonuDuel* result = ResultShown())
    result->RestartDuell();  // a rematch asked on the result screen: it goes
  else if (Transaction* t = TransactionOf(lm_.transPanel))
    t->DuelStart();
  else
    log::Warning("no duel start screen");
  // 3. The own room is busy for the duel.
  Defer<&LoginManager::MakeAvailable>(&lm_, 0.5);
}

void DuelGate::SetStatus(bool open) {
  lm_.isDuelInviteOn = open;
  if (lm_.DB) lm_.DB->MakeRoomAvailable(open ? 0 : 5);
  lm_.SaveLogin();
}

void DuelGate::CheckAvailable() {
  if (!lm_.isDuelInviteOn) MakeAvailable();
}

void DuelGate::MakeAvailable() {
  if (lm_.DB) lm_.DB->MakeRoomAvailable(5);
}

void DuelGate::RejectAllinvites() { Defer<&LoginManager::MakeAvailable>(&lm_, 0.5); }

void LoginManager::DeclineAllInvites() {
  AnswerInvite(false);
  RejectAllinvites();
}

}  // namespace hf
