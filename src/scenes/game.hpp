#pragma once
// The whole game as the executables start it: the engine set up with its
// folders, clock and seed, the scenes registered, and the automation
// commands that show the game's state.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace hf::engine {
class Engine;
class Automation;
}  // namespace hf::engine
namespace hf::db {
class EmbeddedDatabase;
}
namespace hf::auth {
class EmbeddedAccounts;
}
namespace hf::ads {
class BuiltInAds;
}

namespace hf {

struct GameOptions {
  bool headless = false;
  std::filesystem::path dataDir;     // empty: the default private data folder
  std::filesystem::path contentDir;  // empty: found next to the program or in the source tree
  std::string lang = "tr";           // which main scene the opening scene hands over to
  bool noAds = false;
  std::optional<uint64_t> seed;
  std::string server;  // empty: embedded services
};

// Scene names.
inline constexpr const char* kOpeningScene = "OpeningScene";
inline constexpr const char* kMainSceneTr = "MainSceneTr";
inline constexpr const char* kMainSceneEn = "MainSceneEn";

class Game {
 public:
  explicit Game(GameOptions options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  engine::Engine& engine();
  const GameOptions& options() const { return options_; }
  // Loads the opening scene; it runs with the first frame.
  void Start();
  // The game's own script commands (state, db …).
  void RegisterAutomation(engine::Automation& automation);

  // The content folder in use (question banks under questions/).
  static std::filesystem::path FindContentDir(const std::filesystem::path& hint);

  db::EmbeddedDatabase& database() { return *database_; }
  auth::EmbeddedAccounts& accounts() { return *accounts_; }
  ads::BuiltInAds& adverts() { return *ads_; }

 private:
  void SeedPublishedVersion();
  GameOptions options_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<db::EmbeddedDatabase> database_;
  std::unique_ptr<auth::EmbeddedAccounts> accounts_;
  std::unique_ptr<ads::BuiltInAds> ads_;
};

}  // namespace hf
