#include "scenes/game.hpp"
#include "build_paths.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <regex>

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
#include "review/review_deck.hpp"
#include "ui/prompts.hpp"
#include "scenes/ad_overlay.hpp"
#include "scenes/save_notice.hpp"
#include "scenes/main_scene.hpp"
#include "scenes/opening_scene.hpp"
#include "ui/background_music.hpp"
#include "ui/settings_manager.hpp"

namespace hf {
namespace fs = std::filesystem;

// What the script's own database commands left: the last value each script
// listener heard, the outcome of each script write. Frame thread only.
struct Game::ScriptProbes {
  std::map<std::string, db::ListenerId> listeners;
  std::map<std::string, std::string> heard;  // JSON text
  std::map<std::string, bool> written;
  std::map<std::string, std::string> write_error;
};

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
  if (probes_) {
    for (const auto& [path, id] : probes_->listeners) database_->Ref(path).RemoveValueListener(id);
  }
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

namespace {

// "{Component.field}" in a script's database path or value stands for that
// field's value as it is now (a text without its quotes), so that a script
// can name the rooms and days a run makes up.
std::optional<std::string> Expand(const std::string& text, std::string& error) {
  static const std::regex placeholder(R"(\{([A-Za-z][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)\})");
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    out.append(at, (*it)[0].first);
    engine::Component* c = engine::engine().FindComponentByName((*it)[1].str());
    db::Value fields = c ? db::Value::parse(engine::InspectJson(*c), nullptr, false) : db::Value();
    const std::string field = (*it)[2].str();
    if (!fields.is_object() || !fields.contains(field)) {
      error = "no field " + (*it)[0].str();
      return std::nullopt;
    }
    out += fields[field].is_string() ? fields[field].get<std::string>() : fields[field].dump();
    at = (*it)[0].second;
  }
  out.append(at, text.cend());
  return out;
}

}  // namespace

void Game::RegisterAutomation(engine::Automation& automation) {
  automation.RegisterValue("state", [](const std::string&) -> engine::Automation::Value {
    UserData* u = UserData::Instance();
    if (!u) return {"", "no player state"};
    return {engine::InspectJson(*u), ""};
  });
  automation.RegisterValue("db", [this](const std::string& arg) -> engine::Automation::Value {
    std::string error;
    const std::optional<std::string> expanded = Expand(arg, error);
    if (!expanded) return {"", error};
    const std::string& path = *expanded;
    database_->Settle();
    std::promise<db::ReadResult> got;
    database_->Ref(path).Get([&got](const db::ReadResult& r) { got.set_value(r); });
    db::ReadResult r = got.get_future().get();
    if (!r.ok()) return {"", "db " + path + ": " + r.error};
    return {r.snapshot.GetValue().dump(), ""};
  });
  // `dbset PATH JSON`: writes a value into the embedded store (null removes
  // it), so that a script can lay out the other players' records and tables;
  // "{todaysDate}" and "{days[k]}" in PATH are this run's day keys.
  // `focus false|true`: the application loses or regains the focus (a phone
  // call, another app), as the platform reports it.
  // `days N`: N days pass on the device's calendar, as when the player comes
  // back N days later. Only the calendar moves (the review deck's "today");
  // nothing is run, the frame clock stands.
  automation.RegisterCommand("days", [](const std::string& arg) -> std::optional<std::string> {
    int n = 0;
    size_t used = 0;
    try {
      n = std::stoi(arg, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != arg.size() || n < 0 || n > 3650) return "days needs a whole number of days from 0 to 3650";
    ReviewDeck* deck = ReviewDeck::main.get();
    if (!deck) return "days: no review deck in this scene";
    deck->ShiftDays(n);
    return std::nullopt;
  });
  automation.RegisterCommand("focus", [](const std::string& arg) -> std::optional<std::string> {
    if (arg != "true" && arg != "false") return "focus needs true or false";
    engine::engine().SetFocus(arg == "true");
    return std::nullopt;
  });
  automation.RegisterCommand("dbset", [this](const std::string& arg) -> std::optional<std::string> {
    const size_t space = arg.find(' ');
    if (space == std::string::npos) return "dbset needs a path and a JSON value";
    std::string path = arg.substr(0, space);
    // "{todaysDate}" and "{days[k]}" in the path stand for this run's day keys.
    if (DBManager* dbm = DBManager::Instance(); dbm && dbm->DBready) {
      auto expand = [&path](const std::string& name, const std::string& key) {
        for (size_t at; (at = path.find(name)) != std::string::npos;) path.replace(at, name.size(), key);
      };
      expand("{todaysDate}", dbm->todaysDate);
      for (int k = 0; k < 5; ++k) expand("{days[" + std::to_string(k) + "]}", dbm->days[k]);
    }
    if (path.find('{') != std::string::npos) return "dbset " + path + ": the day keys are not known yet";
    db::Value value = db::Value::parse(arg.substr(space + 1), nullptr, false);
    if (value.is_discarded()) return "dbset " + path + ": the value is not JSON";
    if (std::string why = db::CheckPath(path); !why.empty()) return "dbset " + path + ": " + why;
    if (std::string why = db::CheckValue(value); !why.empty()) return "dbset " + path + ": " + why;
    std::promise<db::WriteResult> done;
    database_->Ref(path).Set(std::move(value), [&done](const db::WriteResult& r) { done.set_value(r); });
    db::WriteResult r = done.get_future().get();
    if (!r.ok()) return "dbset " + path + ": " + r.error;
    return std::nullopt;
  });
  // `set Component.field VALUE`: starts the player at given numbers, or sets
  // the banner's kind and texts. Only the fields listed here can be set.
  automation.RegisterCommand("set", [](const std::string& arg) -> std::optional<std::string> {
    const size_t space = arg.find(' ');
    if (space == std::string::npos) return "set needs Component.field and a JSON value";
    const std::string name = arg.substr(0, space);
    db::Value value = db::Value::parse(arg.substr(space + 1), nullptr, false);
    if (value.is_discarded()) return "set " + name + ": the value is not JSON";
    UserData* u = UserData::Instance();
    LoginManager* lm = LoginManager::instance;
    const std::pair<const char*, int32_t*> numbers[] = {
        {"UserData.level", u ? &u->level : nullptr},           {"UserData.hak", u ? &u->hak : nullptr},
        {"UserData.duelPoints", u ? &u->duelPoints : nullptr}, {"UserData.duelRecord", u ? &u->duelRecord : nullptr},
        {"UserData.duelSeri", u ? &u->duelSeri : nullptr},     {"UserData.duelSayisi", u ? &u->duelSayisi : nullptr},
        {"UserData.maraton", u ? &u->maraton : nullptr},       {"UserData.todayR", u ? &u->todayR : nullptr},
        {"UserData.profilePic", u ? &u->profilePic : nullptr}, {"LoginManager.languageIndex", lm ? &lm->languageIndex : nullptr},
    };
    for (const auto& [field, at] : numbers) {
      if (name != field) continue;
      if (!at) return "set " + name + ": the component is not live";
      if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX)
        return "set " + name + ": needs a whole number";
      *at = static_cast<int32_t>(value.get<int64_t>());
      return std::nullopt;
    }
    const std::pair<const char*, std::string*> texts[] = {
        {"LoginManager.noticeIndex", lm ? &lm->noticeIndex : nullptr},
        {"LoginManager.noticeIndex2", lm ? &lm->noticeIndex2 : nullptr},
        {"LoginManager.noticeIndex3", lm ? &lm->noticeIndex3 : nullptr},
    };
    for (const auto& [field, at] : texts) {
      if (name != field) continue;
      if (!at) return "set " + name + ": the component is not live";
      if (!value.is_string()) return "set " + name + ": needs a text";
      *at = value.get<std::string>();
      return std::nullopt;
    }
    return "set " + name + ": not a field scripts can set";
  });
  // Two games meeting through a server: `listen PATH` keeps a listener at
  // PATH and `heard PATH` is the last value it received; `dbtry PATH JSON`
  // writes as the player signed in and waits for the answer (a refusal does
  // not end the script, unlike dbset), and then `written PATH` is true or
  // false and `writeerror PATH` the refusal.
  if (!probes_) probes_ = std::make_unique<ScriptProbes>();
  ScriptProbes* probes = probes_.get();
  automation.RegisterCommand("listen", [this, probes](const std::string& path) -> std::optional<std::string> {
    if (path.empty()) return "listen needs PATH";
    if (probes->listeners.count(path)) return std::nullopt;
    probes->listeners[path] = database_->Ref(path).AddValueListener([probes, path](const db::ValueEvent& e) {
      probes->heard[path] = e.ok() ? e.snapshot.GetValue().dump() : std::string();
      if (!e.ok()) log::Error("listen " + path + ": " + e.error);
    });
    return std::nullopt;
  });
  automation.RegisterValue("heard", [probes](const std::string& path) -> engine::Automation::Value {
    auto it = probes->heard.find(path);
    if (it == probes->heard.end() || it->second.empty()) return {"", "nothing heard at " + path};
    return {it->second, ""};
  });
  automation.RegisterCommand("dbtry", [this, probes](const std::string& rest) -> std::optional<std::string> {
    const size_t cut = rest.find_first_of(" \t");
    if (cut == std::string::npos) return "dbtry needs PATH JSON";
    const std::string path = rest.substr(0, cut);
    db::Value value = db::Value::parse(rest.substr(cut + 1), nullptr, false);
    if (value.is_discarded()) return "dbtry: not JSON: " + rest.substr(cut + 1);
    auto got = std::make_shared<std::promise<db::WriteResult>>();
    auto answer = got->get_future();
    database_->Ref(path).Set(std::move(value), [got](const db::WriteResult& r) { got->set_value(r); });
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "dbtry " + path + ": no answer";
    const db::WriteResult r = answer.get();
    probes->written[path] = r.ok();
    probes->write_error[path] = r.error;
    return std::nullopt;
  });
  automation.RegisterValue("written", [probes](const std::string& path) -> engine::Automation::Value {
    auto it = probes->written.find(path);
    if (it == probes->written.end()) return {"", "no dbtry of " + path};
    return {it->second ? "true" : "false", ""};
  });
  automation.RegisterValue("writeerror", [probes](const std::string& path) -> engine::Automation::Value {
    auto it = probes->write_error.find(path);
    if (it == probes->write_error.end()) return {"", "no dbtry of " + path};
    return {db::Value(it->second).dump(), ""};
  });
  // `dbupdate PATH VALUE`: a multi-key update as another game writes it
  // (scripts play the other side of a duel this way); "{Component.field}" in
  // PATH or VALUE is that field's value now.
  automation.RegisterCommand("dbupdate", [this](const std::string& rest) -> std::optional<std::string> {
    std::string error;
    const std::optional<std::string> line = Expand(rest, error);
    if (!line) return "dbupdate: " + error;
    const size_t space = line->find_first_of(" \t");
    if (space == std::string::npos) return "dbupdate needs PATH VALUE";
    const std::string path = line->substr(0, space);
    db::Value value = db::Value::parse(line->substr(space + 1), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return "dbupdate " + path + ": the value is not a JSON object";
    if (std::string why = db::CheckPath(path); !why.empty()) return "dbupdate " + path + ": " + why;
    if (std::string why = db::CheckValue(value); !why.empty()) return "dbupdate " + path + ": " + why;
    std::promise<db::WriteResult> done;
    database_->Ref(path).UpdateChildren(std::move(value), [&done](const db::WriteResult& r) { done.set_value(r); });
    db::WriteResult r = done.get_future().get();
    if (!r.ok()) return "dbupdate " + path + ": " + r.error;
    return std::nullopt;
  });
  puzzle::RegisterAutomation(automation);
}

}  // namespace hf
