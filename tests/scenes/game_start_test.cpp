// The game on its data folder: one game per folder, and no start on stores
// that cannot be opened (nothing in the folder is changed then).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include <sstream>
#include <thread>

#include "../support/db_read.hpp"
#include "../support/temp_folder.hpp"
#include "account/credentials.hpp"
#include "account/save_kull.hpp"
#include "core/db_manager.hpp"
#include "core/room_data.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/engine/automation.hpp"
#include "platform/auth/account_service.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"
#include "scenes/game.hpp"

namespace hf {
namespace {

// Reads the whole file unchanged; the empty second iterator marks the end of the stream. A file
// that cannot be opened gives an empty string, so comparing with known non-empty content also
// shows that the file is there.
std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class GameStartTest : public ::testing::Test {
 protected:
  void SetUp() override { log::SetQuiet(true); }

  // Each game made from these options shares the test's folder and seed, so two alive at once
  // compete for the same folder.
  GameOptions Options() {
    GameOptions o;
    o.headless = true;
    o.dataDir = folder.path();
    o.seed = 3;
    return o;
  }

  // A first run: the guest account is made and saved; the game quits.
  void FirstRun() {
    // The game is local to this function, so it has ended and let go of the folder before a test
    // builds the next one.
    Game game(Options());
    game.Start();
    game.engine().Advance(4);
    ASSERT_TRUE(SaveFile::Read(SaveFile::In(folder.path())).has_value());
  }

  // Opens the key file anew on each call, so it sees a key that a test has replaced on disk in the
  // meantime.
  std::optional<LoadedSave> Saved() {
    keystore::FileKeyStore keys(folder.path() / keystore::FileKeyStore::kFileName);
    return LoadSave(SaveFile::In(folder.path()), keys);
  }

  testing::TempFolder folder;
};

TEST_F(GameStartTest, ASecondGameOnTheSameFolderDoesNotStartAndChangesNothing) {
  FirstRun();
  const std::optional<LoadedSave> save = Saved();
  ASSERT_TRUE(save);
  Game first(Options());
  first.Start();
  first.engine().Advance(1);
  // The constructor itself must throw; the second game never reaches Start. The first stays alive
  // throughout and is run further below, to show that the refused start did not disturb it.
  try {
    Game second(Options());
    FAIL() << "a second game started on a folder in use";
  } catch (const StartError& e) {
    EXPECT_NE(std::string(e.what()).find("is in use by another Harfiyen game"), std::string::npos) << e.what();
  }
  first.engine().Advance(3);
  const std::optional<LoadedSave> after = Saved();
  ASSERT_TRUE(after);
  // The first game goes on writing its counters; the account stays.
  EXPECT_EQ(after->record.userid, save->record.userid) << "the save file keeps the account it names";
  EXPECT_EQ(after->record.savedEmail, save->record.savedEmail);
  EXPECT_EQ(after->record.savedPassword, save->record.savedPassword);
  EXPECT_EQ(after->record.savedUsername, save->record.savedUsername);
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
    // Kept so that the store can be put back at the end of the pass; otherwise the second pass
    // would run with both stores damaged and could not tell which one stopped the start.
    const std::string kept = Bytes(file);
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(4096, '\x33'); }
    const std::string save = Bytes(SaveFile::In(folder.path()));
    try {
      Game game(Options());
      game.Start();
      game.engine().Advance(4);
      // Records the failure without leaving the test, so the store is still restored below. The
      // error may come from the constructor or from Start; both lie inside the try.
      ADD_FAILURE() << "the game started on a damaged store";
    } catch (const StartError& e) {
      EXPECT_NE(std::string(e.what()).find(store), std::string::npos) << e.what();
    }
    EXPECT_EQ(Bytes(SaveFile::In(folder.path())), save) << "the save file still names the real account";
    EXPECT_EQ(Bytes(file), std::string(4096, '\x33')) << "the damaged file is left as it was";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << kept; }
  }
}

TEST_F(GameStartTest, TheGuestsCredentialsAreSavedAsSoonAsTheAccountExists) {
  // A kill at any frame after the guest account is made finds its
  // credentials in the save file.
  Game game(Options());
  game.Start();
  bool made = false;
  // At most 600 frames of 1/60 s, which is 10 s. The loop stops in the first frame that has a user
  // id and runs no further one, so a save made even one frame later would fail the test.
  for (int frame = 0; frame < 600 && !made; ++frame) {
    game.engine().Advance(1.0 / 60);
    UserData* user = UserData::Instance();
    made = user && !user->userId.empty();
  }
  ASSERT_TRUE(made) << "no guest account within 10 s";
  const std::optional<auth::Account> account = services().accounts->CurrentAccount();
  ASSERT_TRUE(account);
  const std::optional<LoadedSave> saved = Saved();
  ASSERT_TRUE(saved) << "no save file in the frame the account was made";
  ASSERT_TRUE(saved->record.savedEmail && saved->record.savedPassword);
  // The store keeps e-mails in lower case.
  std::string email = CurrentAccountSettings().Email(*saved->record.savedEmail);
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold.
  for (char& ch : email) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(email, account->email);
  EXPECT_EQ(saved->record.savedPassword->size(), static_cast<size_t>(kGuestPasswordLength));
  EXPECT_EQ(saved->record.userid, account->user_id);
}

TEST_F(GameStartTest, EveryWayOutOfTheGameRemovesTheOwnRoom) {
  FirstRun();
  const struct {
    const char* way;
    const char* script;  // after the room is open; empty: the window is closed
  } ways[] = {
      {"the back key's question", "back\nwait 0.5\nclick QuitConfirmYes\n"},
      {"the settings' quit", "click SettingsButton\nwait 0.5\nclick QuitButton\nwait 0.5\nclick QuitConfirmYes\n"},
      {"the window closed", ""},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    std::string room;
    {
      Game game(Options());
      std::ostringstream out, err;
      engine::Automation automation(game.engine(), out, err);
      game.RegisterAutomation(automation);
      game.Start();
      game.engine().Advance(4);
      UserData::Instance()->level = 12;
      // The profile screen, shown, opens the level-12 player's room.
      std::istringstream open("wait 0.2\nclick ProfileButton\nwait 1.5\nclick ProfilePanelBack\nwait 0.5\n");
      ASSERT_EQ(automation.Run(open), 0) << err.str();
      room = RoomData::Instance()->myRoomid;
      ASSERT_FALSE(room.empty());
      ASSERT_TRUE(testing::ReadNow(*game.embeddedDatabase(), "Main/Rooms/" + room).is_object());
      if (*w.script) {
        std::istringstream leave(w.script);
        ASSERT_EQ(automation.Run(leave), 0) << err.str();
        EXPECT_TRUE(game.engine().QuitRequested());
      } else {
        game.engine().Quit();  // what closing the window does
      }
    }
    Game after(Options());
    EXPECT_TRUE(testing::ReadNow(*after.embeddedDatabase(), "Main/Rooms/" + room).is_null()) << "the room is left open";
  }
}

TEST_F(GameStartTest, TemporaryFilesOfAnInterruptedWriteAreRemovedAtStart) {
  const std::vector<std::string> stale = {"zuvero2021.gd.tmp-0a1b2c3d", "save.key.tmp-deadbeef"};
  // Near misses that must survive: the save file's own name, a suffix on a name that is not the
  // game's, and a suffix without the dash and digits. Start is not called below, so the clean-up
  // has to happen in the constructor.
  const std::vector<std::string> kept = {"zuvero2021.gd", "notes.tmp-1", "save.key.tmp"};
  for (const auto& name : stale) std::ofstream(folder.path() / name) << "half";
  for (const auto& name : kept) std::ofstream(folder.path() / name) << "mine";
  { Game game(Options()); }
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(folder.path() / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(Bytes(folder.path() / name), "mine") << name;
}

TEST_F(GameStartTest, APasswordThatCannotBeUnprotectedIsWrittenBackAsItWas) {
  FirstRun();
  const std::optional<LoadedSave> before = Saved();
  ASSERT_TRUE(before && before->record.savedPassword);
  const std::string password = *before->record.savedPassword;
  ASSERT_FALSE(password.empty());
  const auto key = folder.path() / keystore::FileKeyStore::kFileName;
  const std::string goodKey = Bytes(key);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*spoil)(const std::filesystem::path& key);
  } cases[] = {
      {"a key of the wrong size", [](const std::filesystem::path& k) { std::ofstream(k, std::ios::trunc) << "short"; }},
      {"a folder", [](const std::filesystem::path& k) {
         // The file has to go first, as create_directory does not replace an existing file. The
         // same holds for the link in the next case, which points at a name that the test never
         // creates.
         std::filesystem::remove(k);
         std::filesystem::create_directory(k);
       }},
      {"a link", [](const std::filesystem::path& k) {
         std::filesystem::remove(k);
         std::filesystem::create_symlink(k.parent_path() / "elsewhere", k);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(key);
    {
      Game game(Options());
      game.Start();
      game.engine().Advance(6);  // the start writes the save file again
    }
    // remove_all copes with all three spoiled forms: a file, a folder, or a link, of which it
    // removes the link and not the target.
    std::filesystem::remove_all(key);
    { std::ofstream(key, std::ios::binary) << goodKey; }
    // The new file got default permissions, so it is narrowed to its owner before the key store
    // opens it.
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::optional<LoadedSave> after = Saved();
    ASSERT_TRUE(after && after->record.savedPassword);
    // Only the original protected bytes can give the password back under the original key, so a
    // start that dropped or replaced them would fail here.
    EXPECT_EQ(*after->record.savedPassword, password) << "the key restored opens the password again";
  }
}

// The marathon's tables (the best ever and today's best) are filled by reads
// that complete on the database's own thread while the frame thread draws
// them; both sides hold the lists' lock. No frame runs while the reads are
// out (a frame settles the services, which would order the two threads), so
// the thread checker sees a write made without the lock.
TEST_F(GameStartTest, TheMarathonTablesAreFilledUnderTheListsLock) {
  Game game(Options());
  game.Start();
  game.engine().Advance(3);
  DBManager* db = DBManager::Instance();
  ASSERT_TRUE(db && db->rootsOpen && db->DBready);
  db::Database* store = services().database;
  ASSERT_NE(store, nullptr);
  store->Ref("Main/Scores/p1").UpdateChildren(db::Value{{"Name", "Ayla"}, {"Maraton", 42}});
  store->Ref("Main/Dailies/" + db->todaysDate + "/p1").UpdateChildren(db::Value{{"Name", "Ayla"}, {"Today", 7}});
  game.engine().Advance(0.1);
  db->MarathonInfo();
  db->MInfo2();
  std::string best, today;
  for (long i = 0; i < 50'000'000 && (best.empty() || today.empty()); ++i) {
    {
      std::lock_guard lock(db->listsLock);
      best = db->marBest;
      today = db->marToday;
    }
    std::this_thread::yield();
  }
  EXPECT_NE(best.find("Ayla"), std::string::npos) << best;
  EXPECT_NE(best.find("(42"), std::string::npos) << best;
  EXPECT_NE(today.find("(7"), std::string::npos) << today;
}

}  // namespace
}  // namespace hf
