#pragma once
// The main scene's hub: the controller's start (adverts, screen fitting, the
// save file, the sign-in and news checks), its frame loop, the version check
// and the small screen actions. The application controller's Awake, Start,
// Update, OnDestroy and start-up members forward here; it sits above every
// subsystem whose operations it gathers.
#include <cstdint>
#include <string>

#include "core/controller_parts.hpp"

namespace hf {

class LoginManager;

class MainHub final : public parts::Hub {
 public:
  explicit MainHub(LoginManager& lm) : lm_(lm) {}
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void SetScreen() override;
  void Update() override;
  void LoginCheck() override;
  void StartingInfos() override;
  void UpdateCheck() override;
  void UpdateChecking() override;
  void StartingLoggedAnim() override;
  void PauseTime() override;
  void test() override;

 private:
  LoginManager& lm_;
};

}  // namespace hf
