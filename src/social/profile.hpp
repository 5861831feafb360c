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
  // What showing the screen does: the title recomputed, the screen filled
  // (with its heart row), the player reported online.
  void Shown();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

// The main menu's player strip: the short profile that every start shows.
// Each time it is shown, and once more when the player's record has come in
// while it is shown, it recomputes the title without announcing it and
// reports the player online (a player of level 10 or more gets a duel room),
// as the profile screen does.
class ProfilStrip : public engine::ComponentOf<ProfilStrip> {
 public:
  HF_COMPONENT_NAME(ProfilStrip)
  ProfilStrip();
  void Checkleadd();
  void SendOnline();
  void Shown();

  void OnEnable() override;
  void Update() override;

 private:
  bool recordIn_ = false;  // the record had come in when the strip last acted
};

}  // namespace hf
