#pragma once
// The player's profile screen: name, level, picture, duel and marathon bests,
// title and the heart row.
#include <vector>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

struct SpawnManagerConfig;
class DBManager;
class UserData;
class LoginManager;

class ProfilManager : public engine::ComponentOf<ProfilManager> {
 public:
  HF_COMPONENT_NAME(ProfilManager)
  ProfilManager();
  const SpawnManagerConfig* so = nullptr;
  DBManager* db = nullptr;
  UserData* user = nullptr;
  ObjRef oyuncuAdi, LevelText, duelP, duelR, maraton, gunluk, seviyeText;
  ObjRef icon;
  bool levelAdded = false, checkLead = false;
  std::vector<ObjRef> haks;  // 10 heart icons

  // Fills the screen from the player state.
  void Fill();
  void HakList();
  void Checkleadd();
  void SendOnline();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

// An achievements view; it shows what the screen puts on it.
class AchievesManager : public engine::ComponentOf<AchievesManager> {
 public:
  HF_COMPONENT_NAME(AchievesManager)
  LoginManager* lm = nullptr;
  UserData* user = nullptr;
  ObjRef s1, s2, s3, s4, s5, s6, puanText;
  ObjRef hafButton, hafText, cmButton, cmText;
  void Awake() override;
};

}  // namespace hf
