#include "social/profile.hpp"

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/ui.hpp"

namespace hf {
namespace {

// The title follows the level; the first-computation mode neither announces
// it nor writes the level.
void RecomputeTitle() {
  if (UserData* user = UserData::Instance()) user->CheckSeviye(true);
}

// Reports the player online through the controller once the user name is
// known. False: not yet, ask again.
bool ReportOnline() {
  UserData* user = UserData::Instance();
  LoginManager* lm = LoginManager::instance;
  if (!user || user->username.empty()) return false;
  if (lm && lm->HasOperation(OperationName<&LoginManager::SendOnline>()))
    lm->RunOperation(OperationName<&LoginManager::SendOnline>());
  return true;
}

bool RecordIn() {
  LoginManager* lm = LoginManager::instance;
  return lm && lm->logSuccess.load();
}

}  // namespace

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

void ProfilManager::OnEnable() { Shown(); }

void ProfilManager::Shown() {
  Checkleadd();
  Fill();
  SendOnline();
}

void ProfilManager::OnDisable() {
  if (LoginManager::instance) LoginManager::instance->isProfileOn = false;
}

void ProfilManager::Fill() {
  if (!user) user = UserData::Instance();
  if (!user) return;
  levelAdded = false;
  checkLead = false;
  if (LoginManager::instance) LoginManager::instance->isProfileOn = true;
  user->gameState = GameState::MainScene;
  SetText(oyuncuAdi, user->username);
  const bool turkish = !LoginManager::instance || LoginManager::instance->languageIndex != 0;
  SetText(LevelText, Str("levels.level_n", turkish, {std::to_string(user->level)}));
  SetSprite(icon, (so ? *so : SpawnManagerConfig::Default()).Avatar(user->profilePic));
  SetText(duelP, std::to_string(user->duelPoints));
  SetText(duelR, std::to_string(user->duelRecord));
  // " Kelime" in both languages.
  SetText(maraton, Str("social.profile_words", turkish, {std::to_string(user->maraton)}));
  SetText(gunluk, Str("social.profile_words", turkish, {std::to_string(user->todayR)}));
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

void ProfilManager::Checkleadd() { RecomputeTitle(); }

void ProfilManager::SendOnline() {
  CancelDeferred<&ProfilManager::SendOnline>(this);  // one wait, however often the screen is shown
  if (!ReportOnline()) Defer<&ProfilManager::SendOnline>(this, 1.0);
}

ProfilStrip::ProfilStrip() {
  Operation("Checkleadd", [this] { Checkleadd(); });
  Operation("SendOnline", [this] { SendOnline(); });
}

void ProfilStrip::Checkleadd() { RecomputeTitle(); }

void ProfilStrip::SendOnline() {
  CancelDeferred<&ProfilStrip::SendOnline>(this);
  if (!ReportOnline()) Defer<&ProfilStrip::SendOnline>(this, 1.0);
}

void ProfilStrip::Shown() {
  recordIn_ = RecordIn();
  Checkleadd();
  SendOnline();
}

void ProfilStrip::OnEnable() { Shown(); }

void ProfilStrip::Update() {
  // The record of a returning player comes in after the first frame: its
  // level and title are what the strip shows from then on.
  if (!recordIn_ && RecordIn()) Shown();
  recordIn_ = RecordIn();
}

}  // namespace hf
