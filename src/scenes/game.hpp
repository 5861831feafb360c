#pragma once
// The whole game as the executables start it: the engine set up with its
// folders, clock and seed, the scenes registered, and the automation
// commands that show the game's state.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/engine/engine.hpp"

namespace hf::engine {
class Automation;
class FolderLock;
}  // namespace hf::engine
namespace hf::db {
class Database;
class EmbeddedDatabase;
}  // namespace hf::db
namespace hf::auth {
class AccountService;
class EmbeddedAccounts;
}  // namespace hf::auth
namespace hf::net {
class ServerLink;
}  // namespace hf::net
namespace hf::ads {
class BuiltInAds;
}
namespace hf::core {
class DatabaseAutomation;
}

namespace hf {

struct GameOptions {
  bool headless = false;
  std::filesystem::path dataDir;     // empty: the default private data folder
  std::filesystem::path contentDir;  // empty: found next to the program or in the source tree
  std::string lang;                  // which main scene the opening scene hands over to ("tr" or "en");
                                     // empty: the one the player chose last, Turkish at first
  bool noAds = false;
  std::optional<uint64_t> seed;
  std::string server;  // empty: embedded services; else ws://HOST:PORT or wss://HOST:PORT
  // The frame clock; unset: simulated for headless runs on the embedded
  // services, real for the window and for headless runs against a server.
  std::optional<engine::ClockKind> clock;
};

// Scene names.
inline constexpr const char* kOpeningScene = "OpeningScene";
inline constexpr const char* kMainSceneTr = "MainSceneTr";
inline constexpr const char* kMainSceneEn = "MainSceneEn";

// The game cannot start on its data folder: another game holds it, or a
// store in it cannot be opened. Nothing in the folder has been changed; the
// text says what is wrong for the player.
struct StartError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Game {
 public:
  // Throws StartError when the data folder cannot be used.
  explicit Game(GameOptions options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  engine::Engine& engine();
  const GameOptions& options() const { return options_; }
  // Loads the opening scene; it runs with the first frame.
  void Start();
  // The game's script commands: the application's own (focus) and each
  // subsystem's (state, set, db …, days, solve).
  void RegisterAutomation(engine::Automation& automation);

  // The content folder in use (question banks under questions/).
  static std::filesystem::path FindContentDir(const std::filesystem::path& hint);
  // The rendered music: $HARFIYEN_MUSIC, else beside an installed program,
  // else this build's; empty when there is none.
  static std::filesystem::path FindMusicDir();

  db::Database& database() { return *database_; }
  auth::AccountService& accounts() { return *accounts_; }
  ads::BuiltInAds& adverts() { return *ads_; }
  // The embedded services' test controls; nullptr when playing online.
  db::EmbeddedDatabase* embeddedDatabase() { return embeddedDatabase_; }
  auth::EmbeddedAccounts* embeddedAccounts() { return embeddedAccounts_; }
  bool online() const { return !options_.server.empty(); }

 private:
  void StartEmbeddedServices();
  void StartNetworkServices();
  void SeedPublishedVersion();
  void SettleServices();
  GameOptions options_;
  std::unique_ptr<engine::FolderLock> folderLock_;  // released after the stores close
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<net::ServerLink> link_;  // online only; outlives the services on it
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<auth::AccountService> accounts_;
  std::unique_ptr<ads::BuiltInAds> ads_;
  std::unique_ptr<core::DatabaseAutomation> scriptDatabase_;  // the script's database commands
  db::EmbeddedDatabase* embeddedDatabase_ = nullptr;
  auth::EmbeddedAccounts* embeddedAccounts_ = nullptr;
};

}  // namespace hf
