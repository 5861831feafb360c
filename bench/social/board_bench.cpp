// Opening a leaderboard over many player records: the reset, the ordered query
// of the last ten, the rows handed to the frame thread and the row texts set.
//
//   BM_OpenBoard/<records>/<board>   board 1 (level) or 2 (duel points, two keys read per row)
//
// The drawing of a board does not depend on the number of records (it is
// always ten rows); the renderer's own benchmarks cover it.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/db_manager.hpp"
#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "social/highscore_manager.hpp"

namespace {

using namespace hf;

db::Value Record(int i) {
  return {{"Name", "Player" + std::to_string(i)}, {"Profile", i % 40},       {"Level", (i * 7919) % 151},
          {"DuelPuan", i % 977 - 300},             {"DuelSayısı", i % 977},   {"DuelSeri", i % 9},
          {"DuelRekor", i % 500},                  {"Maraton", i % 120}};
}

struct World {
  explicit World(int records) {
    log::SetQuiet(true);
    UserData::ResetForTests();
    DBManager::ResetForTests();
    engine = std::make_unique<engine::Engine>();
    database = std::make_unique<db::EmbeddedDatabase>(engine->Queue(), std::filesystem::path());
    services().database = database.get();
    engine->CreateObject("LoginManager")->AddComponent<LoginManager>();
    DBManager* dbm = DBManager::Instance();
    for (int i = 0; i < 600 && !(dbm->rootsOpen && dbm->DBready); ++i) {
      database->Settle();
      engine->Frame(1.0 / 60);
    }
    db::Value all = db::Value::object();
    for (int i = 0; i < records; ++i) all["u" + std::to_string(1000000 + i)] = Record(i);
    database->Ref("Main/Scores").Set(std::move(all));
    database->Settle();
    auto* panel = engine->CreateObject("HighscorePanel");
    hm = panel->AddComponent<HighscoreManager>();
    for (int i = 0; i < 10; ++i) {
      for (auto* list : {&hm->names, &hm->scores}) {
        auto* g = engine->CreateObject("t", panel);
        g->AddComponent<engine::Text>();
        list->emplace_back(g);
      }
      auto* icon = engine->CreateObject("i", panel);
      icon->AddComponent<engine::Image>();
      engine->CreateObject("frame", icon);
      hm->profileIcons.emplace_back(icon);
    }
    engine->Frame(1.0 / 60);
  }
  ~World() {
    database->Settle();
    engine->Shutdown();
    database.reset();
    services() = {};
    engine.reset();
    UserData::ResetForTests();
    DBManager::ResetForTests();
    LoginManager::instance = nullptr;
  }
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<db::EmbeddedDatabase> database;
  HighscoreManager* hm = nullptr;
};

void BM_OpenBoard(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  const int board = static_cast<int>(state.range(1));
  for (auto _ : state) {
    w.hm->Temizle(board);
    w.database->Settle();       // the query answered
    w.engine->Frame(1.0 / 60);  // the rows taken on the frame thread
    w.hm->textsSetter();        // what the deferred display step does
    if (w.hm->players.size() != 10) state.SkipWithError("the board did not fill");
    benchmark::DoNotOptimize(GetText(w.hm->names[0]));
  }
  state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_OpenBoard)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
