// The script's database steps: each path may name "{Component.field}", the
// field's value now, so a script can reach the records of the account it
// signed in as.
#include "../support/game_fixture.hpp"
#include "core/database_automation.hpp"
#include "platform/engine/automation.hpp"

#include <sstream>

namespace hf::core {
namespace {

class DatabaseAutomationTest : public testing::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    steps = std::make_unique<DatabaseAutomation>(*database);
    automation = std::make_unique<engine::Automation>(*engine, out, err);
    steps->Register(*automation);
    SignIn("u7", "Ada");
  }
  void TearDown() override {
    steps->RemoveListeners();
    automation.reset();
    steps.reset();
    GameFixture::TearDown();
  }
  int Run(const std::string& script) {
    std::istringstream in(script);
    return automation->Run(in);
  }
  std::ostringstream out, err;
  std::unique_ptr<DatabaseAutomation> steps;
  std::unique_ptr<engine::Automation> automation;
};

struct StepCase {
  const char* script;
  const char* path;   // where the step wrote, the field filled in
  const char* value;  // what is there afterwards (JSON)
  friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.script; }
};

class DatabaseStepTest : public DatabaseAutomationTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(DatabaseStepTest, FillsInTheFieldsNamedInThePath) {
  const StepCase& c = GetParam();
  Write("Main/Scores/u7", {{"Level", 3}, {"Name", "Ada"}});
  ASSERT_EQ(Run(c.script), 0) << c.script << ": " << err.str();
  EXPECT_EQ(Read(c.path), db::Value::parse(c.value)) << c.script;
  EXPECT_TRUE(Read("Main/Scores/{UserData.userId}").is_null()) << "nothing is written under the placeholder";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DatabaseStepTest,
    ::testing::Values(
        StepCase{"expect db Main/Scores/{UserData.userId}/Level 3\n", "Main/Scores/u7/Level", "3"},
        StepCase{"dbupdate Main/Scores/{UserData.userId} {\"Level\":4}\n", "Main/Scores/u7",
                 R"({"Level":4,"Name":"Ada"})"},
        StepCase{"dbupdate Main/Scores/u7 {\"Name\":\"{UserData.username}\",\"Level\":5}\n", "Main/Scores/u7",
                 R"({"Level":5,"Name":"Ada"})"},
        StepCase{"dbtry Main/Scores/{UserData.userId}/Level 6\n"
                 "expect written Main/Scores/{UserData.userId}/Level true\n"
                 "expect writeerror Main/Scores/{UserData.userId}/Level \"\"\n",
                 "Main/Scores/u7/Level", "6"}));

// A refusal or a field that is not there is the script's clear error or the
// write's recorded refusal; nothing is written.
TEST_F(DatabaseAutomationTest, AnUnknownFieldInADbtryPathEndsTheScriptAndWritesNothing) {
  EXPECT_EQ(Run("dbtry Main/Scores/{UserData.nosuch}/Level 6\n"), 1);
  EXPECT_NE(err.str().find("dbtry: no field {UserData.nosuch}"), std::string::npos) << err.str();
  EXPECT_TRUE(Read("Main").is_null());
}

}  // namespace
}  // namespace hf::core
