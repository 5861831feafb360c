#pragma once
// A game world for component tests: an engine on the simulated clock, the
// embedded database in memory, the single instances fresh, and helpers to
// read the database synchronously.
#include <gtest/gtest.h>

#include "db_read.hpp"

#include <future>
#include <memory>

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "core/room_data.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf::testing {

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    log::Clear();
    UserData::ResetForTests();
    DBManager::ResetForTests();
    RoomData::ResetForTests();
    engine = std::make_unique<engine::Engine>();
    db::EmbeddedOptions opts;
    opts.clock = [this] { return clockMs; };
    opts.push_seed = 1;
    database = std::make_unique<db::EmbeddedDatabase>(engine->Queue(), std::filesystem::path(), opts);
    services().database = database.get();
    engine->AddSettleHook([this] { database->Settle(); });
    user = UserData::Instance();
    lm = engine->CreateObject("LoginManager")->AddComponent<LoginManager>();
    dbm = DBManager::Instance();
  }

  void TearDown() override {
    database->Settle();
    engine->Shutdown();
    database.reset();
    services() = {};
    engine.reset();
    UserData::ResetForTests();
    DBManager::ResetForTests();
    RoomData::ResetForTests();
    LoginManager::instance = nullptr;
  }

  // Runs frames until the database component has its roots and day keys.
  void StartDatabase() {
    for (int i = 0; i < 120 && !(dbm->rootsOpen && dbm->DBready); ++i) engine->Frame(1.0 / 60);
    ASSERT_TRUE(dbm->rootsOpen);
    ASSERT_TRUE(dbm->DBready);
    Frames(2);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0 / 60);
  }

  void SignIn(const std::string& uid, const std::string& name = "Ali") {
    user->userId = uid;
    user->username = name;
  }

  // The value at `path` once everything issued so far has been applied.
  db::Value Read(const std::string& path) {
    return ReadNow(*database, path);
  }

  void Write(const std::string& path, db::Value v) {
    database->Ref(path).Set(std::move(v));
    database->Settle();
  }

  int64_t clockMs = 1709294400000;  // 01-03-2024 12:00 UTC
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<db::EmbeddedDatabase> database;
  UserData* user = nullptr;
  LoginManager* lm = nullptr;
  DBManager* dbm = nullptr;
};

}  // namespace hf::testing
