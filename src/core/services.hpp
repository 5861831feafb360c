#pragma once
// The hosted services the game talks to, as the executable (or a test) set
// them up for this run. Components reach them here; nothing owns them here.
namespace hf::db {
class Database;
}
namespace hf::auth {
class AccountService;
}
namespace hf::ads {
class AdService;
}

namespace hf {

struct Services {
  db::Database* database = nullptr;
  auth::AccountService* accounts = nullptr;
  ads::AdService* ads = nullptr;
};

// The services of this run (all empty until set).
Services& services();

}  // namespace hf
