#include "scenes/game.hpp"
#include "build_paths.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>

#include "core/core_automation.hpp"
#include "core/database_automation.hpp"
#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "account/save_kull.hpp"
#include "platform/ads/built_in_ads.hpp"
#include "platform/auth/embedded_accounts.hpp"
#include "platform/auth/network_accounts.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/network_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/files.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"
#include "platform/net/server_link.hpp"
#include "puzzle/puzzle_automation.hpp"
#include "review/review_automation.hpp"
#include "ui/prompts.hpp"
#include "scenes/ad_overlay.hpp"
#include "scenes/save_notice.hpp"
#include "scenes/main_scene.hpp"
#include "scenes/opening_scene.hpp"
#include "ui/background_music.hpp"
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

fs::path Game::FindMusicDir() {
  std::vector<fs::path> candidates;
  if (const char* env = std::getenv("HARFIYEN_MUSIC"); env && *env) candidates.emplace_back(env);
  const fs::path exe = ExecutableDir();
  if (!exe.empty()) candidates.push_back(exe / "../share/harfiyen/music");
  // A program in its build tree plays what the build rendered.
  std::error_code ec;
  const fs::path buildTree = fs::weakly_canonical(HARFIYEN_BINARY_DIR, ec);
  const fs::path exeDir = exe.empty() ? fs::path() : fs::weakly_canonical(exe, ec);
  if (exe.empty() || std::mismatch(buildTree.begin(), buildTree.end(), exeDir.begin(), exeDir.end()).first ==
                         buildTree.end())
    candidates.push_back(fs::path(HARFIYEN_BINARY_DIR) / "music");
  for (const fs::path& c : candidates)
    if (fs::is_directory(c, ec)) return fs::weakly_canonical(c, ec);
  return {};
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
  // One game per data folder: the lock comes before anything in the folder is
  // read. Then what a write killed midway left behind can go.
  std::string why;
  folderLock_ = engine::FolderLock::Take(data, &why);
  if (!folderLock_) throw StartError("Harfiyen cannot start: " + why + ".");
  if (const int stale = engine::RemoveStaleTemporaryFiles(
          data, {SaveFile::kFileName, keystore::FileKeyStore::kFileName}))
    log::Info("removed " + std::to_string(stale) + " temporary file(s) left by an interrupted write");
  if (online()) {
    StartNetworkServices();
  } else {
    StartEmbeddedServices();
  }
  ads_ = std::make_unique<ads::BuiltInAds>(e.Queue());
  ads_->SetEnabled(!options_.noAds);
  services() = {database_.get(), accounts_.get(), ads_.get()};
  LoginManager::dataFolder = data;
  BackgroundMusic::folder = FindMusicDir();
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
  // A store running in memory only would make a throwaway account and write
  // it over the save file: the game does not start without its files.
  for (const std::string& reason : {database->MemoryOnlyReason(), accounts->MemoryOnlyReason()}) {
    if (!reason.empty())
      throw StartError("Harfiyen cannot start: " + reason +
                       ". Nothing was changed; move the file away to start afresh.");
  }
  embeddedDatabase_ = database.get();
  embeddedAccounts_ = accounts.get();
  database_ = std::move(database);
  accounts_ = std::move(accounts);
  // On this device the build itself is the publisher (a server publishes
  // its own version).
  SeedPublishedVersion();
}

void Game::StartNetworkServices() {
  // The services of harfiyen-server, over one link. The sign-in is kept in
  // the data folder per server address.
  net::ServerUrl url;
  if (const std::string error = net::ParseServerUrl(options_.server, &url); !error.empty()) {
    log::Error("--server " + options_.server + ": " + error + "; playing on this device");
    options_.server.clear();
    StartEmbeddedServices();
    return;
  }
  link_ = std::make_unique<net::ServerLink>(url);
  // The start-up's offline panel and the account screens' offline messages
  // follow the link: the server is this game's internet.
  engine::Engine* e = engine_.get();
  link_->AddStateHandler([e](bool connected) {
    e->Queue().Post([e, connected] {
      e->internetReachability = connected ? engine::Reachability::ViaLocalArea : engine::Reachability::NotReachable;
    });
  });
  database_ = std::make_unique<db::NetworkDatabase>(engine_->Queue(), *link_);
  accounts_ = std::make_unique<auth::NetworkAccounts>(*link_, engine_->DataFolder());
  link_->Start();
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
  if (scriptDatabase_) scriptDatabase_->RemoveListeners();
  // However the game ends, its room goes with it (a killed game's room is
  // cleaned out by the next day's listings).
  if (LoginManager::instance) QuitGame::LeaveGame();
  database_->Shutdown(kShutdown);
  accounts_->Shutdown(kShutdown);
  engine_->Shutdown();
  services() = {};
  LoginManager::dataFolder.clear();
  BackgroundMusic::folder.clear();
  ConnectionCheck::mainScene = kMainSceneTr;
  ads_.reset();
  embeddedAccounts_ = nullptr;
  embeddedDatabase_ = nullptr;
  accounts_.reset();
  database_.reset();
  link_.reset();
  UserData::ResetForTests();
  DBManager::ResetForTests();
  RoomData::ResetForTests();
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
  if (link_) {
    // The start-up decides at once whether the server can be reached: give
    // the first connection a moment.
    constexpr std::chrono::seconds kFirstConnection{5};
    const bool up = link_->WaitConnected(kFirstConnection);
    engine_->internetReachability = up ? engine::Reachability::ViaLocalArea : engine::Reachability::NotReachable;
    if (!up) log::Warning("the server " + options_.server + " cannot be reached: " + link_->LastProblem());
  }
  ads_->Initialize();
  scenes::BuildAdOverlay(*engine_, ads_.get());
  // The player is told while changes wait to be saved (a full disk).
  scenes::BuildSaveNotice(*engine_, [db = embeddedDatabase_] { return db ? db->SaveProblem() : std::string(); });
  engine_->LoadScene(kOpeningScene);
}

void Game::RegisterAutomation(engine::Automation& automation) {
  // `focus false|true`: the application loses or regains the focus (a phone
  // call, another app), as the platform reports it.
  automation.RegisterCommand("focus", [](const std::string& arg) -> std::optional<std::string> {
    if (arg != "true" && arg != "false") return "focus needs true or false";
    engine::engine().SetFocus(arg == "true");
    return std::nullopt;
  });
  // Each subsystem's own commands.
  if (!scriptDatabase_) scriptDatabase_ = std::make_unique<core::DatabaseAutomation>(*database_);
  scriptDatabase_->Register(automation);
  core::RegisterAutomation(automation);
  review::RegisterAutomation(automation);
  puzzle::RegisterAutomation(automation);
}

}  // namespace hf
