// The controller's side of the duel room: the gate in front of the room's
// creation, the focus changes that remove and re-create it, and the
// controller's named duel operations.
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"
#include "duel/duel_gate.hpp"
#include "platform/engine/log.hpp"

namespace hf {

void DuelGate::RegisterRoomOperations() {
  lm_.Operation("SendOnline", [this] { SendOnline(); });
  lm_.Operation("OpenListenRoom", [this] { OpenListenRoom(); });
  lm_.Operation("CloseListenRoom", [this] { CloseListenRoom(); });
  lm_.Operation("CheckQuizOn", [this] { CheckQuizOn(); });
  lm_.Operation("VsAc", [this] { lm_.VsAc(); });
  lm_.Operation("Lobby", [this] { lm_.Lobby(); });
  lm_.Operation("InviteReceived", [this] { lm_.InviteReceived(); });
  lm_.Operation("InviteEnd", [this] { lm_.InviteEnd(); });
  lm_.Operation("AnswerInvite",
                [this](const engine::Args& a) { lm_.AnswerInvite(!a.empty() && (a[0] == "true" || a[0] == "1")); });
  lm_.Operation("DuelInviteRejected", [this] { lm_.DuelInviteRejected(); });
  lm_.Operation("CancelInvite", [this] { lm_.CancelInvite(); });
  lm_.Operation("DuelStarting", [this] { lm_.DuelStarting(); });
  lm_.Operation("SetStatus",
                [this](const engine::Args& a) { lm_.SetStatus(!a.empty() && (a[0] == "true" || a[0] == "1")); });
  lm_.Operation("CheckAvailable", [this] { lm_.CheckAvailable(); });
  lm_.Operation("MakeAvailable", [this] { lm_.MakeAvailable(); });
  lm_.Operation("RejectAllinvites", [this] { lm_.RejectAllinvites(); });
}

bool DuelGate::UpdateLockCovers() {
  const int level = lm_.user ? lm_.user->level : 0;
  if (level < 10) {
    if (level < 5) {
      SetActive(lm_.duelButon2, true);
      SetActive(lm_.maratButon2, true);
    } else {
      SetActive(lm_.maratButon2, false);
    }
    return false;
  }
  SetActive(lm_.duelButon2, false);
  SetActive(lm_.maratButon2, false);
  return true;
}

void DuelGate::CreateRoom() {
  // 1. and 2.
  if (!UpdateLockCovers()) return;
  // 3. A signed-in player gets a room with a new board. Its "tarih" is the
  // server's day: until the day is known the room waits, since a room
  // without today's date is cleaned out by the next lobby listing.
  if (lm_.LoginStatus == 1 && lm_.DB) {
    if (!lm_.DB->DBready.load(std::memory_order_acquire)) {
      log::Info("CreateRoom: waiting for the server's date");
      CancelDeferred<&LoginManager::CreateRoom>(&lm_);  // one wait, however often it is asked for
      Defer<&LoginManager::CreateRoom>(&lm_, 1.0);
      return;
    }
    lm_.DB->DrawRoomBoard();
    lm_.isFocusOn = true;
    lm_.DB->CreateRoom();
  }
  // 4. Invitations switched off: the new room goes busy.
  Defer<&LoginManager::CheckAvailable>(&lm_, 1.0);
}

void DuelGate::SendOnline() { CreateRoom(); }

void DuelGate::OpenListenRoom() {
  if (lm_.DB) lm_.DB->OpenListenRoom();
}

void DuelGate::CloseListenRoom() {
  if (lm_.DB) lm_.DB->CloseListenRoom();
}

void DuelGate::CheckQuizOn() {
  SetActive(lm_.quizLeftPanel, true);
  SetActive(lm_.bgUyariPanel, true);
  if (lm_.user) lm_.user->gameState = GameState::MainScene;
}

void DuelGate::OnApplicationFocus(bool focus) {
  if (!lm_.isFocusOn || !lm_.user || lm_.user->level < 10) return;
  if (focus) {
    CreateRoom();
    if (IsActive(lm_.lobbyPanel) && lm_.DB) lm_.DB->OpenListenLobby();
    if (lm_.user->gameState == GameState::QuizLevel) CheckQuizOn();
    return;
  }
  if (lm_.DB) {
    lm_.DB->CloseListenRoom();
    lm_.DB->CloseListenOPRoom();
    lm_.DB->CloseListenLobby();
  }
  if (lm_.user->gameState == GameState::QuizDuel) {
    // Leaving the running duel (the results' side) removes the room itself.
    if (!lm_.RunShared(OperationName<&DBManager::DuelLeft>())) log::Warning("duel step DuelLeft is not available");
    lm_.user->gameState = GameState::MainScene;
  } else if (lm_.DB) {
    if (RoomData* room = RoomData::Instance()) lm_.DB->RemoveRoomSpecific(room->myRoomid);
  }
}

}  // namespace hf
