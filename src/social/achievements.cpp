#include "social/achievements.hpp"

#include <algorithm>

#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/ui.hpp"

namespace hf {
namespace social {

int32_t Achievement::Points() const {
  if (goal <= 0) return 0;
  const int64_t v = std::clamp<int64_t>(value, 0, goal);
  return static_cast<int32_t>(v * 100 / goal);
}

std::array<Achievement, kAchievements> AchievementsOf(const UserData& u) {
  return {{
      {"achievements.levels", u.level, 150},
      {"achievements.title", u.seviyeKat, 14},
      {"achievements.marathon", u.maraton, 50},
      {"achievements.duels", u.duelSayisi, 100},
      {"achievements.duel_points", std::max(0, u.duelPoints), 100},
      {"achievements.duel_record", u.duelRecord, 300},
  }};
}

int32_t AchievementPoints(const UserData& u) {
  int32_t total = 0;
  for (const Achievement& a : AchievementsOf(u)) total += a.Points();
  return total;
}

}  // namespace social

AchievesManager::AchievesManager() {
  Operation("Fill", [this] { Fill(); });
  Operation("ShowPage", [this](const engine::Args& a) { ShowPage(!a.empty() && a[0] == "1" ? 1 : 0); });
}

void AchievesManager::Awake() {
  lm = LoginManager::instance;
  user = UserData::Instance();
}

void AchievesManager::OnEnable() {
  Fill();
  ShowPage(0);
}

bool AchievesManager::Turkish() const {
  const LoginManager* l = lm ? lm : LoginManager::instance;
  return !l || l->languageIndex != 0;
}

void AchievesManager::Fill() {
  if (!user) user = UserData::Instance();
  if (!user) return;
  const bool tr = Turkish();
  const auto all = social::AchievementsOf(*user);
  const std::array<ObjRef*, social::kAchievements> texts{&s1, &s2, &s3, &s4, &s5, &s6};
  for (int i = 0; i < social::kAchievements; ++i) {
    const social::Achievement& a = all[i];
    const std::string progress = std::to_string(std::max(a.value, 0)) + " / " + std::to_string(a.goal);
    // The title shows its name beside how far up the titles it is.
    const std::string line = a.key == "achievements.title"
                                 ? Str(a.key, tr, {user->seviyeText, progress})
                                 : Str(a.key, tr, {progress});
    SetText(*texts[i], a.Reached() ? Str("achievements.reached", tr, {line}) : line);
    if (engine::GameObject* bar = bars[i].get()) {
      if (fullBar_ < 0) fullBar_ = bar->rect.sizeDelta.x;
      bar->rect.sizeDelta.x = fullBar_ * static_cast<float>(a.Points()) / 100.0f;
      bar->SetActive(a.Points() > 0);
    }
  }
  SetText(puanText, Str("achievements.points", tr, {std::to_string(social::AchievementPoints(*user))}));
  SetText(hafText, Str("achievements.game_page", tr));
  SetText(cmText, Str("achievements.duel_page", tr));
}

void AchievesManager::ShowPage(int32_t which) {
  page = which == 1 ? 1 : 0;
  SetActive(hafPage, page == 0);
  SetActive(cmPage, page == 1);
  // The chosen page's tab is the one switched off (drawn lit).
  SetInteractable(hafButton, page != 0);
  SetInteractable(cmButton, page != 1);
}

void AchievesManager::Inspect(engine::Inspector& out) const {
  out.Field("page", page);
  out.Field("points", user ? social::AchievementPoints(*user) : 0);
}

}  // namespace hf
