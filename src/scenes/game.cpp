#include "scenes/game.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/ads/built_in_ads.hpp"
#include "platform/auth/embedded_accounts.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/puzzle_automation.hpp"
#include "scenes/ad_overlay.hpp"
#include "scenes/main_scene.hpp"
#include "scenes/opening_scene.hpp"
#include "ui/settings_manager.hpp"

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
  // A program still in its build tree plays the source tree's banks; an
  // installed one only ever reads its own.
  std::error_code ec;
  const fs::path buildTree = fs::weakly_canonical(HARFIYEN_BINARY_DIR, ec);
  const fs::path exeDir = exe.empty() ? fs::path() : fs::weakly_canonical(exe, ec);
  const bool inBuildTree =
      !exeDir.empty() && std::mismatch(buildTree.begin(), buildTree.end(), exeDir.begin(), exeDir.end()).first ==
                             buildTree.end();
  if (exe.empty() || inBuildTree) candidates.push_back(fs::path(HARFIYEN_SOURCE_DIR) / "content");
  for (auto& c : candidates) {
    if (fs::is_directory(c / "questions", ec)) return c;
  }
  return candidates.empty() ? fs::path("content") : candidates.back();
}

Game::Game(GameOptions options) : options_(std::move(options)), engine_(std::make_unique<engine::Engine>()) {
  auto& e = *engine_;
  if (options_.seed) e.Seed(*options_.seed);
  fs::path content = FindContentDir(options_.contentDir);
  e.SetResourceFolders({content / "questions", content});
  e.SetDataFolder(options_.dataDir.empty() ? engine::Engine::DefaultDataFolder() : options_.dataDir);
  e.openerEnabled = !options_.headless;
  // Headless runs on the embedded services keep to the simulated clock; a
  // game talking to a server cannot outrun the network.
  const bool simulated = options_.headless && (options_.clock ? *options_.clock == engine::ClockKind::Simulated
                                                               : !online());
  e.SetClock(simulated ? engine::ClockKind::Simulated : engine::ClockKind::Real);

  const fs::path data = e.DataFolder();
  if (online()) log::Warning("--server: online play is not available in this build; playing on this device");
  StartEmbeddedServices();
  ads_ = std::make_unique<ads::BuiltInAds>(e.Queue());
  ads_->SetEnabled(!options_.noAds);
  services() = {database_.get(), accounts_.get(), ads_.get()};
  LoginManager::dataFolder = data;
  const std::string lang = !options_.lang.empty() ? options_.lang : StoredLanguage(data).value_or("tr");
  ConnectionCheck::mainScene = lang == "en" ? kMainSceneEn : kMainSceneTr;
  // On the simulated clock every frame waits for the embedded services' work
  // in flight, so that scripts are deterministic; otherwise only the
  // script's `settle` waits.
  const bool everyFrame = simulated && embeddedDatabase_;
  e.AddSettleHook([this] { SettleServices(); }, everyFrame);

  e.RegisterScene(kOpeningScene, [](engine::Engine& en) { scenes::BuildOpeningScene(en); });
  e.RegisterScene(kMainSceneTr, [](engine::Engine& en) { scenes::BuildMainScene(en, true); });
  e.RegisterScene(kMainSceneEn, [](engine::Engine& en) { scenes::BuildMainScene(en, false); });
}

void Game::StartEmbeddedServices() {
  // The embedded services keep their stores in the data folder.
  const fs::path data = engine_->DataFolder();
  db::EmbeddedOptions dbOptions;
  if (options_.seed) dbOptions.push_seed = *options_.seed;
  auto database = std::make_unique<db::EmbeddedDatabase>(engine_->Queue(), data, dbOptions);
  auto accounts = std::make_unique<auth::EmbeddedAccounts>(data);
  embeddedDatabase_ = database.get();
  embeddedAccounts_ = accounts.get();
  database_ = std::move(database);
  accounts_ = std::move(accounts);
  // On this device the build itself is the publisher (a server publishes
  // its own version).
  SeedPublishedVersion();
}

void Game::SettleServices() {
  database_->Settle();
  accounts_->Settle();
  ads_->Settle();
}

Game::~Game() {
  // Nothing may complete into a destroyed component: the services finish or
  // cancel their work, the scene is torn down, then the services stop.
  constexpr std::chrono::seconds kShutdown{5};
  database_->Shutdown(kShutdown);
  accounts_->Shutdown(kShutdown);
  engine_->Shutdown();
  services() = {};
  LoginManager::dataFolder.clear();
  ConnectionCheck::mainScene = kMainSceneTr;
  ads_.reset();
  embeddedAccounts_ = nullptr;
  embeddedDatabase_ = nullptr;
  accounts_.reset();
  database_.reset();
  UserData::ResetForTests();
  DBManager::ResetForTests();
}

engine::Engine& Game::engine() { return *engine_; }

void Game::SeedPublishedVersion() {
  // A fresh store learns this build's version, so a new installation is
  // never told to update. A version already there is left as it is.
  db::Reference version = database_->Ref("Main/Settings/Versiyon");
  std::promise<db::ReadResult> got;
  version.Get([&got](const db::ReadResult& r) { got.set_value(r); });
  db::ReadResult r = got.get_future().get();
  if (!r.ok()) {
    log::Warning("the published version could not be read: " + r.error);
    return;
  }
  if (r.snapshot.Exists()) return;
  version.Set(HARFIYEN_VERSION);
  database_->Settle();
}

void Game::Start() {
  ads_->Initialize();
  scenes::BuildAdOverlay(*engine_, ads_.get());
  engine_->LoadScene(kOpeningScene);
}

void Game::RegisterAutomation(engine::Automation& automation) {
  automation.RegisterValue("state", [](const std::string&) -> engine::Automation::Value {
    UserData* u = UserData::Instance();
    if (!u) return {"", "no player state"};
    return {engine::InspectJson(*u), ""};
  });
  automation.RegisterValue("db", [this](const std::string& path) -> engine::Automation::Value {
    database_->Settle();
    std::promise<db::ReadResult> got;
    database_->Ref(path).Get([&got](const db::ReadResult& r) { got.set_value(r); });
    db::ReadResult r = got.get_future().get();
    if (!r.ok()) return {"", "db " + path + ": " + r.error};
    return {r.snapshot.GetValue().dump(), ""};
  });
  puzzle::RegisterAutomation(automation);
}

}  // namespace hf
