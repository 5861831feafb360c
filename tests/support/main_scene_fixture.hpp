#pragma once
// The main scene on the embedded services, with the database and the account
// store in a data folder of the test's own, so that a test can end a run and
// start the next one on the same folder, as a player quitting and coming back.
#include <gtest/gtest.h>
#include "build_paths.hpp"

#include "db_read.hpp"

#include <future>
#include <memory>
#include <sstream>

#include "temp_folder.hpp"
#include "account/first_login.hpp"
#include "core/auth_manager.hpp"
#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "core/room_data.hpp"
#include "platform/auth/embedded_accounts.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "puzzle/puzzle_automation.hpp"
#include "scenes/main_scene.hpp"

namespace hf::testing {

class MainSceneFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    log::Clear();
    Open();
  }

  void TearDown() override { Close(); }

  // A run of the game on the data folder: services, scenes, no scene loaded yet.
  void Open() {
    UserData::ResetForTests();
    DBManager::ResetForTests();
    RoomData::ResetForTests();
    LoginManager::instance = nullptr;
    engine::AudioMixer::Main().Reset();
    engine = std::make_unique<engine::Engine>();
    engine->Seed(seed++);
    engine->SetResourceFolders({std::filesystem::path(HARFIYEN_SOURCE_DIR) / "content/questions"});
    engine->SetDataFolder(folder.path());
    db::EmbeddedOptions opts;
    opts.clock = [] { return int64_t{1709294400000}; };  // 01-03-2024 12:00 UTC
    opts.push_seed = 1;
    database = std::make_unique<db::EmbeddedDatabase>(engine->Queue(), folder.path(), opts);
    accounts = std::make_unique<auth::EmbeddedAccounts>(folder.path(), auth::AccountsOptions::CheapHashForTests());
    services() = {database.get(), accounts.get(), nullptr};
    LoginManager::dataFolder = folder.path();
    engine->AddSettleHook([this] {
      database->Settle();
      accounts->Settle();
    });
    automation = std::make_unique<engine::Automation>(*engine, out, err);
    puzzle::RegisterAutomation(*automation);
    engine->RegisterScene("MainSceneTr", [](engine::Engine& e) { scenes::BuildMainScene(e, true); });
    engine->RegisterScene("MainSceneEn", [](engine::Engine& e) { scenes::BuildMainScene(e, false); });
  }

  // The run ends: everything settles and goes; the data folder stays.
  void Close() {
    if (!engine) return;
    database->Settle();
    accounts->Settle();
    engine->Shutdown();
    services() = {};
    LoginManager::dataFolder.clear();
    automation.reset();
    accounts.reset();
    database.reset();
    engine.reset();
    UserData::ResetForTests();
    DBManager::ResetForTests();
    RoomData::ResetForTests();
    LoginManager::instance = nullptr;
  }

  // Loads a main scene and runs `seconds` of game time.
  void Start(const std::string& scene = "MainSceneTr", double seconds = 3) {
    engine->LoadScene(scene);
    engine->Advance(seconds);
    Take();
  }

  void Restart(const std::string& scene = "MainSceneTr") {
    Close();
    Open();
    Start(scene);
  }

  // Whether the object at `path` is on screen, and the text it shows ("" when
  // there is no such object or it has no text).
  bool Shown(const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    return g && g->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) {
    engine::GameObject* g = engine->FindIncludingInactive(path);
    auto* t = g ? g->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "";
  }

  // The live components after a scene load.
  void Take() {
    user = UserData::Instance();
    dbm = DBManager::Instance();
    am = AuthManager::Instance();
    lm = LoginManager::instance;
    ASSERT_NE(lm, nullptr);
    handler = lm->firstLog ? lm->firstLog->GetComponent<firstLogHandler>() : nullptr;
    ASSERT_NE(handler, nullptr);
  }

  void Advance(double seconds) { engine->Advance(seconds); }

  // Script lines, each must succeed.
  void Run(const std::string& lines) {
    std::istringstream in(lines);
    err.str("");
    ASSERT_EQ(automation->Run(in), 0) << err.str();
  }

  // Types into an input field as a player would (whether shown or not).
  void Type(const engine::Ref<engine::GameObject>& field, const std::string& text) {
    ASSERT_TRUE(field);
    field->GetComponent<engine::InputField>()->SetTextAsTyped(text);
  }

  std::string Field(const engine::Ref<engine::GameObject>& field) { return field->GetComponent<engine::InputField>()->text; }

  db::Value Read(const std::string& path) {
    return ReadNow(*database, path);
  }

  void Write(const std::string& path, db::Value v) {
    database->Ref(path).Set(std::move(v));
    database->Settle();
  }

  // An account made at the service directly, as another device would make it.
  std::string MakeAccount(const std::string& email, const std::string& password) {
    std::promise<auth::AuthResult> got;
    accounts->CreateAccount(email, password, [&](const auth::AuthResult& r) { got.set_value(r); });
    auth::AuthResult r = got.get_future().get();
    EXPECT_TRUE(r.ok()) << r.error;
    return r.user ? r.user->user_id : std::string();
  }

  // Whether the service takes this pair (the current account is not changed).
  bool ServiceAccepts(const std::string& email, const std::string& password) {
    const std::string uid = accounts->CurrentUserId();
    std::promise<auth::AuthResult> got;
    accounts->Reauthenticate({email, password}, [&](const auth::AuthResult& r) { got.set_value(r); });
    auth::AuthResult r = got.get_future().get();
    EXPECT_EQ(accounts->CurrentUserId(), uid);
    return r.ok();
  }

  std::string CurrentUid() { return accounts->CurrentUserId(); }

  bool WarningShown() { return handler->uyariGOs[2] && handler->uyariGOs[2]->activeSelf(); }
  std::string WarningTextShown() { return GetText(handler->uyariText); }

  TempFolder folder;
  uint64_t seed = 7;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<db::EmbeddedDatabase> database;
  std::unique_ptr<auth::EmbeddedAccounts> accounts;
  std::ostringstream out, err;
  std::unique_ptr<engine::Automation> automation;
  UserData* user = nullptr;
  DBManager* dbm = nullptr;
  AuthManager* am = nullptr;
  LoginManager* lm = nullptr;
  firstLogHandler* handler = nullptr;
};

}  // namespace hf::testing
