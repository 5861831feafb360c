#include "scenes/game.hpp"

#include <unistd.h>

#include "core/user_data.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/puzzle_automation.hpp"
#include "scenes/main_scene.hpp"
#include "scenes/opening_scene.hpp"

namespace hf {
namespace fs = std::filesystem;

namespace {
fs::path ExecutableDir() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p.parent_path();
}
}  // namespace

fs::path Game::FindContentDir(const fs::path& hint) {
  std::vector<fs::path> candidates;
  if (!hint.empty()) candidates.push_back(hint);
  if (const char* env = std::getenv("HARFIYEN_CONTENT"); env && *env) candidates.emplace_back(env);
  fs::path exe = ExecutableDir();
  if (!exe.empty()) {
    candidates.push_back(exe / "content");
    candidates.push_back(exe / "../share/harfiyen/content");
  }
  candidates.push_back(fs::path(HARFIYEN_SOURCE_DIR) / "content");
  for (auto& c : candidates) {
    std::error_code ec;
    if (fs::is_directory(c / "questions", ec)) return c;
  }
  return candidates.back();
}

Game::Game(GameOptions options) : options_(std::move(options)), engine_(std::make_unique<engine::Engine>()) {
  auto& e = *engine_;
  if (options_.seed) e.Seed(*options_.seed);
  fs::path content = FindContentDir(options_.contentDir);
  e.SetResourceFolders({content / "questions", content});
  e.SetDataFolder(options_.dataDir.empty() ? engine::Engine::DefaultDataFolder() : options_.dataDir);
  e.openerEnabled = !options_.headless;

  e.RegisterScene(kOpeningScene, [](engine::Engine& en) { scenes::BuildOpeningScene(en); });
  e.RegisterScene(kMainSceneTr, [](engine::Engine& en) { scenes::BuildMainScene(en, true); });
  e.RegisterScene(kMainSceneEn, [](engine::Engine& en) { scenes::BuildMainScene(en, false); });
}

Game::~Game() {
  engine_->Shutdown();
  UserData::ResetForTests();
}

engine::Engine& Game::engine() { return *engine_; }

void Game::Start() { engine_->LoadScene(kOpeningScene); }

void Game::RegisterAutomation(engine::Automation& automation) {
  automation.RegisterValue("state", [](const std::string&) -> engine::Automation::Value {
    UserData* u = UserData::Instance();
    if (!u) return {"", "no player state"};
    return {engine::InspectJson(*u), ""};
  });
  puzzle::RegisterAutomation(automation);
}

}  // namespace hf
