#include "duel/invite_manager.hpp"

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "duel/transaction.hpp"
#include "platform/engine/ui.hpp"
#include "puzzle/word_scramble.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"

namespace hf {

InviteManager::InviteManager() {
  Operation("AcceptInvite", [this] { AcceptInvite(); });
  Operation("RejectInvite", [this] { RejectInvite(); });
  Operation("TimeUp", [this] { TimeUp(); });
  Operation("Details", [this] { Details(); });
}

// A card made from a template is a new card: fresh answer, own operations.
InviteManager::InviteManager(const InviteManager& other) : InviteManager() {
  // The answer and otherUserId are left out and keep their defaults. The delegated constructor
  // registers operations that capture the new card, not the template.
  so = other.so;
  username = other.username;
  points = other.points;
  info = other.info;
  profile = other.profile;
}

void InviteManager::Awake() {
  if (engine::GameObject* g = gameObject()) {
    // The card's own elements (a copy points at the template's otherwise).
    if (auto* x = g->FindDeep("username")) username = x;
    if (auto* x = g->FindDeep("points")) points = x;
    if (auto* x = g->FindDeep("info")) info = x;
    if (auto* x = g->FindDeep("profile")) profile = x;
    g->tag = Transaction::kCardTag;
    engine::Ref<InviteManager> self(this);
    if (engine::GameObject* b = g->FindDeep("AcceptCard"))
      if (auto* button = b->GetComponent<engine::Button>()) {
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self] {
          if (self) self->AcceptInvite();
        });
      }
    if (engine::GameObject* b = g->FindDeep("RejectCard"))
      if (auto* button = b->GetComponent<engine::Button>()) {
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self] {
          if (self) self->RejectInvite();
        });
      }
  }
  // 1.
  if (!so) so = &SpawnManagerConfig::Default();
  DB = DBManager::Instance();
  RD = RoomData::Instance();
  Defer<&InviteManager::Details>(this, 1.0);
  Defer<&InviteManager::TimeUp>(this, 10.0);
}

void InviteManager::Details() {
  if (!RD) return;
  SetSprite(profile, so->Avatar(RD->_otherUserPic));
  SetText(username, RD->_otherUsername);
  SetText(points, "(" + std::to_string(RD->_otherScore) + ")");
  const bool english = LoginManager::instance && LoginManager::instance->languageIndex == 0;
  SetText(info, Str("duel.wants_to_join", !english));
}

void InviteManager::AcceptInvite() {
  UserData* user = UserData::Instance();
  if (!user || !user->CanPayDuel()) {
    if (LoginManager::instance) SetActive(LoginManager::instance->HakPanel, true);
    RejectInvite();
    return;
  }
  isAccepted = true;
  // The game being played gives way to the duel: its clock and pending steps
  // stop (the heart it took stays spent, as when it is left).
  if (WordScramble* p = WordScramble::main.get(); p && p->quizType != QuizType::Duel) {
    p->FinishPendingSolve();
    p->StopAllRoutines();
    p->CancelInvoke();
    p->updt = false;
  }
  if (DB) DB->DuelAgainst(0);
  if (DB) DB->AcceptInvite(true);
  if (RD && RD->roomId == RD->myRoomid) RD->playerId = "PlayerA";
}

void InviteManager::RejectInvite() {
  isAccepted = false;
  if (DB) DB->AcceptInvite(false);
  // Drops the pending timers before the card goes, so TimeUp cannot answer a second time.
  CancelInvoke();
  if (gameObject()) engine::engine().Destroy(gameObject());
}

void InviteManager::TimeUp() {
  if (!isAccepted) RejectInvite();
}

void InviteManager::Inspect(engine::Inspector& out) const {
  out.Field("isAccepted", isAccepted);
  out.Field("otherUserId", otherUserId);
}

}  // namespace hf
