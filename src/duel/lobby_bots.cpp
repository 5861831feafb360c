// The lobby's bot opponents and its rematch: bot rooms added to a quiet
// lobby, a bot's answer to an invitation decided on this device, and a
// rematch against the last opponent.
#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "duel/board.hpp"
#include "duel/bot.hpp"
#include "duel/lobby.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "duel/transaction.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf {

void Lobby::RegisterBotOperations() {
  Operation("BotEkle", [this] { BotEkle(); });
  Operation("OpenInviteBot", [this] { OpenInviteBot(); });
  Operation("BotAccept", [this] { BotAccept(); });
  Operation("BotReject", [this] { BotReject(); });
  Operation("ResLater", [this] { ResLater(); });
  Operation("RestartDuel", [this] { RestartDuel(); });
  Operation("RestartDuel2", [this] { RestartDuel2(); });
}

void Lobby::BotEkle() {
  Take();
  if (t2 > duel::kMaxOpenRoomsForBots || !DB || !so) return;
  for (size_t a : duel::DrawBotsFor(*so, user ? user->level : 0, duel::EngineDraw()))
    DB->CreateRoomBot(so->botids[a], so->botids[a], so->botpropics[a], so->botlevels[a]);
}

void Lobby::OpenInviteBot() {
  Take();
  if (!DB || !room || !user) return;
  // 1, 2. The bot's answer is decided here and now.
  const int32_t d = duel::BotAnswerDelay(duel::EngineDraw());
  const bool accepts = duel::DrawBotAnswer(user->level, room->_otherLevel, duel::EngineDraw());
  // 3. A bot that plays leaves the list.
  DB->BotState(room->_otherUsername, accepts ? 1 : 0);
  // 4.
  Invoke(accepts ? "BotAccept" : "BotReject", d);
  // 5. The duel runs in the own room.
  DB->isBottingBool = true;
  DB->MakeRoomAvailable(5);
  room->roomId = room->myRoomid;
}

void Lobby::BotAccept() {
  Take();
  if (DB) DB->AcceptInvite(true);
}

void Lobby::BotReject() {
  Take();
  if (DB) DB->MakeRoomAvailable(0);
  SetActive(main, false);
  SetActive(ret, true);
}

void Lobby::ResLater() {
  Take();
  // A rematch is a duel like any other: it needs its two hearts.
  if (!user || !user->CanPayDuel()) {
    HakYok();
    return;
  }
  // The last duel's room reset, still pending on the result screen, comes
  // first: a later one would open the room while the rematch has it busy.
  if (auto* result = engine::engine().FindObjectOfType<OyunSonuDuel>(true);
      result && IsDeferred<&OyunSonuDuel::LaterCloseListen>(result)) {
    CancelDeferred<&OyunSonuDuel::LaterCloseListen>(result);
    result->LaterCloseListen();
  }
  Defer<&Lobby::RestartDuel>(this, 0.5);
}

void Lobby::RestartDuel() {
  Take();
  if (!DB || !room) return;
  SetText(maint1, room->_otherUsername);
  SetText(levelT, Str("levels.level_n", !English(), {std::to_string(room->_otherLevel)}));
  SetSprite(inviteIcon, so->Avatar(room->_otherUserPic));
  SetActive(main, true);
  SetActive(kabul, false);
  SetActive(ret, false);
  SetText(t3, Str("duel.restart_sent", !English()));
  SetActive(invitePanel, true);
  if (DB->isBottingBool) {
    DB->MakeRoomAvailable(5);
    // No board is loaded for a bot rematch: it plays a fresh one, never the
    // last duel's points.
    DB->UpdateRoomBot();
    room->roomId = room->myRoomid;
    Defer<&Lobby::RestartDuel2>(this, engine::engine().RandomRange(2.f, 5.f));
  } else {
    room->roomId = room->_otherUserId;
    room->playerId = "PlayerB";
    DB->DuelAgainst(0);
    DB->SendInvite(room->_otherUserId, 1);
  }
}

void Lobby::RestartDuel2() {
  Take();
  if (user) user->gameState = GameState::Transaction;
  if (!transaction && LoginManager::instance) transaction = LoginManager::instance->transPanel;
  SetActive(transaction, true);
  if (transaction)
    if (auto* t = transaction->GetComponentInChildren<Transaction>(true)) t->DuelStart();
  if (LoginManager::instance) SetActive(LoginManager::instance->lobbyPanel, false);
}

}  // namespace hf
