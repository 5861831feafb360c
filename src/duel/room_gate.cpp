// The controller's side of the duel room: the gate in front of the room's
// creation, the focus changes that remove and re-create it, and the
// controller's named duel operations.
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"
#include "platform/engine/log.hpp"

namespace hf {

void LoginManager::RegisterRoomOperations() {
  Operation("SendOnline", [this] { SendOnline(); });
  Operation("OpenListenRoom", [this] { OpenListenRoom(); });
  Operation("CloseListenRoom", [this] { CloseListenRoom(); });
  Operation("CheckQuizOn", [this] { CheckQuizOn(); });
  Operation("VsAc", [this] { VsAc(); });
  Operation("Lobby", [this] { Lobby(); });
  Operation("InviteReceived", [this] { InviteReceived(); });
  Operation("InviteEnd", [this] { InviteEnd(); });
  Operation("AnswerInvite", [this](const engine::Args& a) { AnswerInvite(!a.empty() && (a[0] == "true" || a[0] == "1")); });
  Operation("DuelInviteRejected", [this] { DuelInviteRejected(); });
  Operation("CancelInvite", [this] { CancelInvite(); });
  Operation("DuelStarting", [this] { DuelStarting(); });
  Operation("SetStatus", [this](const engine::Args& a) { SetStatus(!a.empty() && (a[0] == "true" || a[0] == "1")); });
  Operation("CheckAvailable", [this] { CheckAvailable(); });
  Operation("MakeAvailable", [this] { MakeAvailable(); });
  Operation("RejectAllinvites", [this] { RejectAllinvites(); });
}

bool LoginManager::UpdateLockCovers() {
  const int level = user ? user->level : 0;
  if (level < 10) {
    if (level < 5) {
      SetActive(duelButon2, true);
      SetActive(maratButon2, true);
    } else {
      SetActive(maratButon2, false);
    }
    return false;
  }
  SetActive(duelButon2, false);
  SetActive(maratButon2, false);
  return true;
}

void LoginManager::CreateRoom() {
  // 1. and 2.
  if (!UpdateLockCovers()) return;
  // 3. A signed-in player gets a room with a new board. Its "tarih" is the
  // server's day: until the day is known the room waits, since a room
  // without today's date is cleaned out by the next lobby listing.
  if (LoginStatus == 1 && DB) {
    if (!DB->DBready.load(std::memory_order_acquire)) {
      log::Info("CreateRoom: waiting for the server's date");
      CancelDeferred<&LoginManager::CreateRoom>(this);  // one wait, however often it is asked for
      Defer<&LoginManager::CreateRoom>(this, 1.0);
      return;
    }
    DB->DrawRoomBoard();
    isFocusOn = true;
    DB->CreateRoom();
  }
  // 4. Invitations switched off: the new room goes busy.
  Defer<&LoginManager::CheckAvailable>(this, 1.0);
}

void LoginManager::SendOnline() { CreateRoom(); }

void LoginManager::OpenListenRoom() {
  if (DB) DB->OpenListenRoom();
}

void LoginManager::CloseListenRoom() {
  if (DB) DB->CloseListenRoom();
}

void LoginManager::CheckQuizOn() {
  SetActive(quizLeftPanel, true);
  SetActive(bgUyariPanel, true);
  if (user) user->gameState = GameState::MainScene;
}

void LoginManager::OnApplicationFocus(bool focus) {
  if (!isFocusOn || !user || user->level < 10) return;
  if (focus) {
    CreateRoom();
    if (IsActive(lobbyPanel) && DB) DB->OpenListenLobby();
    if (user->gameState == GameState::QuizLevel) CheckQuizOn();
    return;
  }
  if (DB) {
    DB->CloseListenRoom();
    DB->CloseListenOPRoom();
    DB->CloseListenLobby();
  }
  if (user->gameState == GameState::QuizDuel) {
    // Leaving the running duel (the results' side) removes the room itself.
    if (!RunShared(OperationName<&DBManager::DuelLeft>())) log::Warning("duel step DuelLeft is not available");
    user->gameState = GameState::MainScene;
  } else if (DB) {
    if (RoomData* room = RoomData::Instance()) DB->RemoveRoomSpecific(room->myRoomid);
  }
}

}  // namespace hf
