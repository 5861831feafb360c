#pragma once
// The controller's adverts, prompts and sound settings: the interstitial
// advert between games, the start-up prompts (a promotional panel, the rating
// prompt) and the stored sound levels put on the sliders. The application
// controller's members of these forward here.
#include <cstdint>
#include <string>

#include "core/controller_parts.hpp"

namespace hf {

class LoginManager;

class ControllerPrompts final : public parts::Prompts {
 public:
  explicit ControllerPrompts(LoginManager& lm) : lm_(lm) {}
  void ShowintAd() override;
  void ShowintAd2() override;
  void Complete() override;
  void RegisterPromptOperations() override;
  void StartupPrompts() override;
  void RateGame(int32_t n) override;
  void RekTick() override;
  void muzikAyar() override;

 private:
  LoginManager& lm_;
};

}  // namespace hf
