#pragma once
// The main scene as the game builds it, on the embedded services (database
// and accounts in memory), driven through the automation script so taps go
// the way a player's do.
#include <gtest/gtest.h>

#include "../support/db_read.hpp"

#include <future>
#include <sstream>

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/auth/embedded_accounts.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/puzzle_automation.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/main_scene.hpp"

namespace hf::testing {

class CampaignFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    log::Clear();
    UserData::ResetForTests();
    DBManager::ResetForTests();
    LoginManager::instance = nullptr;
    engine = std::make_unique<engine::Engine>();
    engine->Seed(11);
    engine->SetResourceFolders({std::filesystem::path(HARFIYEN_SOURCE_DIR) / "content/questions"});
    db::EmbeddedOptions opts;
    opts.clock = [] { return int64_t{1709294400000}; };  // 01-03-2024 12:00 UTC
    opts.push_seed = 1;
    database = std::make_unique<db::EmbeddedDatabase>(engine->Queue(), std::filesystem::path(), opts);
    accounts = std::make_unique<auth::EmbeddedAccounts>(std::filesystem::path(), auth::AccountsOptions::CheapHashForTests());
    services() = {database.get(), accounts.get(), nullptr};
    engine->AddSettleHook([this] {
      database->Settle();
      accounts->Settle();
    });
    automation = std::make_unique<engine::Automation>(*engine, out, err);
    puzzle::RegisterAutomation(*automation);
    engine->RegisterScene("Main", [](engine::Engine& e) { scenes::BuildMainScene(e, true); });
    engine->LoadScene("Main");
    engine->Advance(3.0);  // start-up: the database, the first guest, the save
    database->Settle();
    user = UserData::Instance();
    dbm = DBManager::Instance();
    lm = LoginManager::instance;
    ws = WordScramble::main.get();
    ASSERT_NE(lm, nullptr);
    ASSERT_NE(ws, nullptr);
    // The puzzle panel is up, as the screens show it before a start.
    ws->quizPanel->SetActive(true);
  }

  void TearDown() override {
    database->Settle();
    accounts->Settle();
    engine->Shutdown();
    services() = {};
    automation.reset();
    accounts.reset();
    database.reset();
    engine.reset();
    UserData::ResetForTests();
    DBManager::ResetForTests();
    LoginManager::instance = nullptr;
  }

  // Script lines, each must succeed.
  void Run(const std::string& lines) {
    std::istringstream in(lines);
    err.str("");
    ASSERT_EQ(automation->Run(in), 0) << err.str();
  }

  // Signs in on the account service and hands the user id to the player
  // state as the sign-in event does.
  void SignIn(const std::string& name) {
    std::promise<auth::AuthResult> got;
    accounts->CreateAccount(name + "@test.invalid", "secret-123",
                            [&](const auth::AuthResult& r) { got.set_value(r); });
    auth::AuthResult r = got.get_future().get();
    ASSERT_TRUE(r.ok()) << r.error;
    user->userId = accounts->CurrentUserId();
    user->username = name;
  }

  db::Value Read(const std::string& path) {
    return ReadNow(*database, path);
  }

  // Plays the current level's questions to the end by taps.
  void SolveLevel() {
    const int count = ws->soruSayisi;
    for (int q = 0; q < count; ++q) {
      Run("solve\n");
      engine->Advance(q + 1 < count ? 2.3 : 1.3);
    }
  }

  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<db::EmbeddedDatabase> database;
  std::unique_ptr<auth::EmbeddedAccounts> accounts;
  std::ostringstream out, err;
  std::unique_ptr<engine::Automation> automation;
  UserData* user = nullptr;
  DBManager* dbm = nullptr;
  LoginManager* lm = nullptr;
  WordScramble* ws = nullptr;
};

}  // namespace hf::testing
