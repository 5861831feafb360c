// What the account side adds to the database component: the player
// record's reads and writes, the name index, and what a sign-in or the end
// of a session leads to.
#include "account/install.hpp"

#include <memory>
#include <string>

#include "account/account_flows.hpp"
#include "account/name_index.hpp"
#include "account/player_record_store.hpp"
#include "core/db_manager.hpp"
#include "core/installers.hpp"
#include "core/login_manager.hpp"

namespace hf {

void InstallAccount() {
  Installers<DBManager>::Add([](DBManager& db) {
    db.playerRecordsPart = std::make_unique<PlayerRecordStore>(db);
    db.nameIndexPart = std::make_unique<NameIndex>(db);
    // account/player_record_store.cpp
    db.Operation("GetUserInformation", [&db] { db.GetUserInformation(); });
    db.Operation("ProfilResmiGuncelle", [&db] { db.ProfilResmiGuncelle(); });
    db.Operation("SendDuelScore", [&db] { db.SendDuelScore(); });
    db.Operation("DeleteAccount", [&db] { db.DeleteAccount(); });
    // account/name_index.cpp
    db.Operation("UserCheck", [&db](const engine::Args& a) { db.UserCheck(a.empty() ? std::string() : a[0]); });
    db.Operation("UserNotExists", [&db] { db.UserNotExists(); });
    db.Operation("AddUSer", [&db] { db.AddUSer(); });
    db.Operation("test", [&db] { db.test(); });
    db.events.signedIn = [&db] { db.GetUserInformation(); };
    // The player signs in again with the saved credentials, not as a new guest.
    db.events.sessionEnded = [] {
      if (LoginManager::instance) LoginManager::instance->NewUser();
    };
  });
  Installers<LoginManager>::Add([](LoginManager& lm) { lm.accountsPart = std::make_unique<AccountFlows>(lm); });
}

}  // namespace hf
