// The game on its data folder: one game per folder, and no start on stores
// that cannot be opened (nothing in the folder is changed then).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../support/temp_folder.hpp"
#include "account/save_kull.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "scenes/game.hpp"

namespace hf {
namespace {

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class GameStartTest : public ::testing::Test {
 protected:
  void SetUp() override { log::SetQuiet(true); }

  GameOptions Options() {
    GameOptions o;
    o.headless = true;
    o.dataDir = folder.path();
    o.seed = 3;
    return o;
  }

  // A first run: the guest account is made and saved; the game quits.
  void FirstRun() {
    Game game(Options());
    game.Start();
    game.engine().Advance(4);
    ASSERT_TRUE(SaveFile::Read(SaveFile::In(folder.path())).has_value());
  }

  testing::TempFolder folder;
};

TEST_F(GameStartTest, ASecondGameOnTheSameFolderDoesNotStartAndChangesNothing) {
  FirstRun();
  const std::string save = Bytes(SaveFile::In(folder.path()));
  Game first(Options());
  first.Start();
  first.engine().Advance(1);
  try {
    Game second(Options());
    FAIL() << "a second game started on a folder in use";
  } catch (const StartError& e) {
    EXPECT_NE(std::string(e.what()).find("is in use by another Harfiyen game"), std::string::npos) << e.what();
  }
  first.engine().Advance(3);
  EXPECT_EQ(Bytes(SaveFile::In(folder.path())), save) << "the save file keeps the account it names";
}

TEST_F(GameStartTest, TheFolderIsFreeAgainOnceTheGameEnds) {
  { Game game(Options()); }
  EXPECT_NO_THROW(Game again(Options()));
}

TEST_F(GameStartTest, AStoreThatCannotBeOpenedStopsTheStartAndKeepsTheSaveFile) {
  FirstRun();
  for (const char* store : {"accounts.sqlite3", "database.sqlite3"}) {
    SCOPED_TRACE(store);
    const auto file = folder.path() / store;
    const std::string kept = Bytes(file);
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, '\x33'); }
    const std::string save = Bytes(SaveFile::In(folder.path()));
    try {
      Game game(Options());
      game.Start();
      game.engine().Advance(4);
      ADD_FAILURE() << "the game started on a damaged store";
    } catch (const StartError& e) {
      EXPECT_NE(std::string(e.what()).find(store), std::string::npos) << e.what();
    }
    EXPECT_EQ(Bytes(SaveFile::In(folder.path())), save) << "the save file still names the real account";
    EXPECT_EQ(Bytes(file), std::string(4096, '\x33')) << "the damaged file is left as it was";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << kept; }
  }
}

}  // namespace
}  // namespace hf
