#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/user_data.hpp"

namespace hf {

void LoginManager::CreateRoom() {
  const int level = user ? user->level : 0;
  if (level < 10) {
    if (level < 5) {
      SetActive(duelButon2, true);
      SetActive(maratButon2, true);
    } else {
      SetActive(maratButon2, false);
    }
    return;
  }
  SetActive(duelButon2, false);
  SetActive(maratButon2, false);
  // The duel room itself is made by the duel subsystem once a signed-in
  // player's record is loaded.
}

}  // namespace hf
