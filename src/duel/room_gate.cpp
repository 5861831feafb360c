#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"

namespace hf {

bool LoginManager::UpdateLockCovers() {
  const int level = user ? user->level : 0;
  if (level < 10) {
    if (level < 5) {
      SetActive(duelButon2, true);
      SetActive(maratButon2, true);
    } else {
      SetActive(maratButon2, false);
    }
    return false;
  }
  SetActive(duelButon2, false);
  SetActive(maratButon2, false);
  return true;
}

void LoginManager::CreateRoom() {
  if (!UpdateLockCovers()) return;
  // The duel room itself is made by the duel subsystem once a signed-in
  // player's record is loaded.
}

}  // namespace hf
