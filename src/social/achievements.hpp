#pragma once
// The achievements view: six achievements with the player's progress towards
// each, on two pages, and the points they add up to. Everything it shows is
// read from the player's state, which holds the player record's figures.
//
// The six, each with its goal:
//   levels passed      `level`       of 150 (the whole campaign)
//   title reached      `seviyeKat`   of 14 (the highest title), its name shown
//   best marathon      `maraton`     of 50 words
//   duels played       `duelSayisi`  of 100
//   duel points        `duelPoints`  of 100 (points below 0 count as 0)
//   best duel score    `duelRecord`  of 300
// Points: an achievement gives one point for each whole percent of its goal
// reached, 100 once the goal is reached (a figure above the goal counts as
// the goal), so the total runs from 0 to 600.
// Pages: `hafButton` shows the game's three (levels, title, marathon) in
// `s1` .. `s3`, `cmButton` the duels' three in `s4` .. `s6`; the chosen
// page's button is the lit tab.
#include <array>
#include <cstdint>
#include <string>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class LoginManager;
class UserData;

namespace social {

struct Achievement {
  std::string key;  // the text key of its name
  int32_t value = 0;
  int32_t goal = 1;
  // The whole percent of the goal reached, 0 to 100.
  int32_t Points() const;
  bool Reached() const { return value >= goal; }
};

inline constexpr int32_t kAchievements = 6;
// The six achievements of `u`, in the order of `s1` .. `s6`.
std::array<Achievement, kAchievements> AchievementsOf(const UserData& u);
// The sum of their points.
int32_t AchievementPoints(const UserData& u);

}  // namespace social

class AchievesManager : public engine::ComponentOf<AchievesManager> {
 public:
  HF_COMPONENT_NAME(AchievesManager)
  AchievesManager();
  LoginManager* lm = nullptr;
  UserData* user = nullptr;
  ObjRef s1, s2, s3, s4, s5, s6, puanText;
  ObjRef hafButton, hafText, cmButton, cmText;
  // What each page shows: the rows of s1 .. s3 and of s4 .. s6.
  ObjRef hafPage, cmPage;
  // Each achievement's progress bar, filled to its share of the goal.
  std::array<ObjRef, social::kAchievements> bars;
  int32_t page = 0;  // 0: the game's page, 1: the duels'

  // The texts from the player's state, and the page shown.
  void Fill();
  void ShowPage(int32_t which);

  void Awake() override;
  void OnEnable() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  bool Turkish() const;
  float fullBar_ = -1;  // the bars' width when full, taken from the first fill
};

}  // namespace hf
