// The names scripts reach the game by: every operation a whole-program
// script calls is registered on its component in the main scene, and a
// misspelt one is a clear error that stops the script.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "../support/main_scene_fixture.hpp"

namespace hf::testing {
namespace {

// Every "Component.Operation" after a `call` in the scripts of tests/e2e.
std::set<std::string> ScriptedOperations() {
  std::set<std::string> names;
  const std::regex call(R"(^\s*(?:expect\s+)?call\s+([A-Za-z]\w*\.\w+))");
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(HARFIYEN_SOURCE_DIR) / "tests/e2e")) {
    if (entry.path().extension() != ".script") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, call)) names.insert(m[1]);
    }
  }
  return names;
}

class OperationNamesTest : public MainSceneFixture {};

TEST_F(OperationNamesTest, EveryOperationTheScriptsCallIsRegisteredOnItsComponent) {
  Start();
  const std::set<std::string> names = ScriptedOperations();
  ASSERT_GE(names.size(), 10u) << "the scripts of tests/e2e were not found";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const auto dot = name.find('.');
    engine::Component* c = engine->FindComponentByName(name.substr(0, dot));
    ASSERT_NE(c, nullptr) << "no component " << name.substr(0, dot) << " in the main scene";
    EXPECT_TRUE(c->HasOperation(name.substr(dot + 1)));
  }
}

TEST_F(OperationNamesTest, AMisspeltOperationOrComponentIsAClearErrorAndRunsNothing) {
  Start();
  const struct {
    const char* line;
    const char* error;
  } rows[] = {
      {"call DBManager.SendTitel", "DBManager has no operation SendTitel"},
      {"call LoginManager.muzikayar", "LoginManager has no operation muzikayar"},
      {"call DBManagr.SendTitle", "no component DBManagr"},
      {"call DBManager", "call needs Component.Operation"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const std::optional<std::string> error = automation->RunLine(row.line);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, row.error);
  }
}

}  // namespace
}  // namespace hf::testing
