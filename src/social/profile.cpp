/*
 * Fills the profile screen from UserData whenever it is enabled, and tells LoginManager through
 * isProfileOn whether it is open. Awake caches the shared objects, and the methods that need
 * UserData look it up again while it is null. Fill finishes with HakList, which can also run alone
 * to recolour the hearts.
 */
#include "social/profile.hpp"

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/user_data.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

ProfilManager::ProfilManager() {
  Operation("Fill", [this] { Fill(); });
  Operation("HakList", [this] { HakList(); });
  Operation("Checkleadd", [this] { Checkleadd(); });
  Operation("SendOnline", [this] { SendOnline(); });
}

void ProfilManager::Awake() {
  if (!so) so = &SpawnManagerConfig::Default();
  db = DBManager::Instance();
  user = UserData::Instance();
}

void ProfilManager::OnEnable() { Fill(); }

void ProfilManager::OnDisable() {
  if (LoginManager::instance) LoginManager::instance->isProfileOn = false;
}

void ProfilManager::Fill() {
  if (!user) user = UserData::Instance();
  if (!user) return;
  levelAdded = false;
  checkLead = false;
  if (LoginManager::instance) LoginManager::instance->isProfileOn = true;
  // Filling has this side effect on the game state: RecordWatcher does not count MainScene as
  // play, so it raises no banner.
  user->gameState = GameState::MainScene;
  SetText(oyuncuAdi, user->username);
  SetText(LevelText, "Level " + std::to_string(user->level));
  SetSprite(icon, (so ? *so : SpawnManagerConfig::Default()).Avatar(user->profilePic));
  SetText(duelP, std::to_string(user->duelPoints));
  SetText(duelR, std::to_string(user->duelRecord));
  // " Kelime" in both languages.
  SetText(maraton, std::to_string(user->maraton) + " Kelime");
  SetText(gunluk, std::to_string(user->todayR) + " Kelime");
  SetText(seviyeText, user->seviyeText);
  HakList();
}

void ProfilManager::HakList() {
  if (!user) user = UserData::Instance();
  // With 3 hearts, icons 0 to 2 turn red and the rest black; without a user all are black.
  const int32_t count = user ? user->hak : 0;
  // Red for each heart held, black after (the heart panel's colouring).
  for (size_t i = 0; i < haks.size(); ++i)
    SetColor(haks[i], static_cast<int32_t>(i) < count ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 0, 1});
}

void ProfilManager::Checkleadd() {
  if (!user) user = UserData::Instance();
  if (user) user->CheckSeviye(true);
}

// Tries again each second until a username is known. The operation then goes to LoginManager if it
// has one registered, otherwise to DBManager; if neither has, nothing is sent.
void ProfilManager::SendOnline() {
  if (!user) user = UserData::Instance();
  if (!user || user->username.empty()) {
    Invoke("SendOnline", 1.0);
    return;
  }
  LoginManager* lm = LoginManager::instance;
  if (lm && lm->HasOperation("SendOnline"))
    lm->RunOperation("SendOnline");
  else if (db && db->HasOperation("SendOnline"))
    db->RunOperation("SendOnline");
}

void AchievesManager::Awake() {
  lm = LoginManager::instance;
  user = UserData::Instance();
}

}  // namespace hf
