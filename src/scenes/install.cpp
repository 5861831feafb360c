#include "scenes/install.hpp"

#include "account/install.hpp"
#include "duel/install.hpp"
#include "levels/install.hpp"
#include "social/install.hpp"
#include "ui/install.hpp"

namespace hf {

void InstallSubsystems() {
  static bool done = false;
  if (done) return;
  done = true;
  InstallLevels();
  InstallSocial();
  InstallAccount();
  InstallDuel();
  InstallUi();
}

}  // namespace hf
