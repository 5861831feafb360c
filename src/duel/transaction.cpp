#include "duel/transaction.hpp"

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

Transaction::Transaction() {
  Operation("DuelStart", [this] { DuelStart(); });
  Operation("DuelStart2", [this] { DuelStart2(); });
  Operation("DuelHata", [this] { DuelHata(); });
  Operation("Oyuniptal", [this] { Oyuniptal(); });
  Operation("InviteAccepted", [this] { InviteAccepted(); });
}

// Fills only the pointers that are still null, so it can be called from any step and keeps what
// was set before. so ends up non-null; the other three may stay null, which is why their uses are
// checked.
void Transaction::Take() {
  if (!so) so = &SpawnManagerConfig::Default();
  if (!DB) DB = DBManager::Instance();
  if (!user) user = UserData::Instance();
  if (!room) room = RoomData::Instance();
}

void Transaction::DuelStart() {
  Take();
  starting_ = true;
  // 1.
  SetActive(quizPanel, false);
  SetActive(upDown, false);
  SetActive(upDown2, false);
  // 2.
  CancelDeferred<&Transaction::DuelHata>(this);
  Defer<&Transaction::DuelHata>(this, 8.0);
  SetActive(hataPanel, false);
  // 3.
  auto& e = engine::engine();
  for (engine::GameObject* card : e.FindGameObjectsWithTag(kCardTag)) e.Destroy(card);
  // 4.
  const bool english = LoginManager::instance && LoginManager::instance->languageIndex == 0;
  SetText(noticeText, Str("duel.quiz_begins", !english));
  SetActive(duelStartImage, true);
  // 5.
  if (DB) DB->isOpResultGot = false;
  // 6.
  if (LoginManager::instance) LoginManager::instance->CloseAllPanels();
  // 7.
  CancelDeferred<&Transaction::DuelStart2>(this);
  Defer<&Transaction::DuelStart2>(this, 5.0);
  // 8.
  SetText(meLevelText, Str("levels.level_n", !english, {std::to_string(user ? user->level : 0)}));
  SetText(opLevelText, Str("levels.level_n", !english, {std::to_string(room ? room->_otherLevel : 0)}));
  Update();
  if (!user) return;
  // 9. The entry: the duel counts as lost until its result says otherwise.
  user->yedekDuelSeri = user->duelSeri;
  user->duelSeri = 0;
  user->duelPoints -= 1;
  user->duelSayisi += 1;
  if (DB) DB->SendDuelScore();
  // 10. One heart now; the puzzle's start takes the second.
  user->SpendHeart();
  if (DB) DB->HakGonder();
}

void Transaction::Update() {
  if (!starting_) return;
  Take();
  if (user) {
    SetSprite(PlayerAImage, so->Avatar(user->profilePic));
    SetText(PlayerAText, user->username);
  }
  if (room) {
    SetSprite(PlayerBImage, so->Avatar(room->_otherUserPic));
    SetText(PlayerBtext, room->_otherUsername);
  }
}

void Transaction::DuelStart2() {
  Take();
  // Ends the per-frame refresh in Update; from here the puzzle owns the duel.
  starting_ = false;
  // 1. A bot's room goes once its duel begins.
  if (DB && DB->isBottingBool && room) DB->RemoveRoomSpecific(room->_otherUsername);
  // 2.
  if (DB) DB->isDuelOn = true;
  if (user) user->gameState = GameState::QuizDuel;
  SetActive(quizPanel, true);
  if (WordScramble* ws = WordScramble::main.get())
    ws->StartDuel();
  else
    log::Warning("no puzzle to start the duel on");
  // 3.
  if (gameObject()) gameObject()->SetActive(false);
}

void Transaction::DuelHata() { SetActive(hataPanel, true); }

void Transaction::Oyuniptal() { SetActive(hataPanel, false); }

void Transaction::InviteAccepted() { DuelStart(); }

void Transaction::Inspect(engine::Inspector& out) const {
  out.Field("starting", starting_);
  out.Field("duelStartImage", duelStartImage.get());
  out.Field("hataPanel", hataPanel.get());
}

}  // namespace hf
