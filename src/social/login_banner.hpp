#pragma once
// The controller's login banner: shown for five seconds with its kind and two
// texts, unless one is up already. The application controller's banner members
// forward here.
#include <cstdint>
#include <string>

#include "core/controller_parts.hpp"

namespace hf {

class LoginManager;

class LoginBanner final : public parts::Banner {
 public:
  explicit LoginBanner(LoginManager& lm) : lm_(lm) {}
  void Notice() override;
  void NoticeOff() override;
  void ShowNotice(const std::string& kind, const std::string& second, const std::string& third) override;

 private:
  LoginManager& lm_;
};

}  // namespace hf
