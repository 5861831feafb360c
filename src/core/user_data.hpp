#pragma once
// The signed-in player's state.
#include <cstdint>
#include <string>
#include <vector>

#include "core/game_state.hpp"
#include "core/singleton.hpp"

namespace hf {

class UserData : public Singleton<UserData> {
 public:
  HF_COMPONENT_NAME(UserData)
  UserData();

  GameState gameState = GameState::Login;
  std::string userId;
  std::string username;
  int32_t level = 0;  // levels completed; the next one is level + 1
  std::string seviyeText = "Novice";
  int32_t seviyeKat = 0;
  int32_t hak = 0;
  int32_t duelPoints = 0;
  int32_t duelRecord = 0;
  int32_t duelSeri = 0;
  int32_t maraton = 0;
  int32_t todayR = 0;
  int32_t duelSayisi = 0;
  int32_t yedekDuelSeri = 0;
  int32_t profilePic = 15;
  std::vector<std::string> headerStrings;
  int32_t baslangicLevel = 0;

  // A duel takes two hearts (one as it starts, one as its questions begin):
  // a player with fewer cannot start one.
  static constexpr int32_t kDuelHearts = 2;
  bool CanPayDuel() const { return hak >= kDuelHearts; }
  // Takes one heart; the count never goes below 0.
  void SpendHeart() { hak = hak > 0 ? hak - 1 : 0; }

  // Recomputes the rank from `level`; unless `ilk`, announces a new title and
  // writes the level to the player record.
  void CheckSeviye(bool ilk);

  void Inspect(engine::Inspector& out) const override;
};

}  // namespace hf
