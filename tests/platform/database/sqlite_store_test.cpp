// How the embedded stores open their files: the database's node file and the
// account store both go through Connection::OpenStore.
#include "platform/database/sqlite.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "../../support/temp_folder.hpp"

namespace hf::sqlite {
namespace {

Connection::Schema Notes(int version = 2) {
  Connection::Schema s;
  s.version = version;
  s.tables = {"CREATE TABLE IF NOT EXISTS notes(k TEXT PRIMARY KEY NOT NULL, v TEXT NOT NULL)"};
  return s;
}

std::string One(Connection& db, const std::string& pragma) { return db.Pragma(pragma).value_or("?"); }

TEST(OpenStoreTest, AFreshFileGetsItsTablesTheLogAndTheVersionAndOpensAgain) {
  testing::TempFolder folder;
  const auto file = folder.path() / "deeper" / "store.sqlite3";  // the folder is made
  Connection::Schema schema = Notes();
  schema.secure_delete = true;
  std::string error;
  {
    auto db = Connection::OpenStore(file, schema, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(One(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(One(*db, "PRAGMA locking_mode"), "exclusive");
    EXPECT_EQ(One(*db, "PRAGMA synchronous"), "2");  // FULL
    EXPECT_EQ(One(*db, "PRAGMA secure_delete"), "1");
    EXPECT_EQ(One(*db, "PRAGMA user_version"), "2");
    EXPECT_TRUE(db->Exec("INSERT INTO notes(k, v) VALUES('a', 'b')"));
  }
  auto again = Connection::OpenStore(file, Notes(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(One(*again, "SELECT v FROM notes WHERE k = 'a'"), "b");
}

// Each file that cannot be a store is refused with the reason, naming the
// file, and is left as it was.
TEST(OpenStoreTest, WhatCannotBeAStoreIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&, std::unique_ptr<Connection>& held)> make;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"a newer version's file",
       [](const std::filesystem::path& f, std::unique_ptr<Connection>&) {
         std::string e;
         auto db = Connection::OpenStore(f, Notes(3), &e);
         ASSERT_TRUE(db) << e;
       },
       "was written by a newer version (schema 3)"},
      {"no database at all",
       [](const std::filesystem::path& f, std::unique_ptr<Connection>&) {
         std::ofstream(f, std::ios::binary) << std::string(4096, 'x');
       },
       "is not a usable database"},
      {"a file another store holds",
       [](const std::filesystem::path& f, std::unique_ptr<Connection>& held) {
         std::string e;
         held = Connection::OpenStore(f, Notes(), &e);
         ASSERT_TRUE(held) << e;
       },
       "is in use by another process"},
      {"a folder in the file's place",
       [](const std::filesystem::path& f, std::unique_ptr<Connection>&) { std::filesystem::create_directories(f); },
       "cannot open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const auto file = folder.path() / "store.sqlite3";
    std::unique_ptr<Connection> held;
    c.make(file, held);
    std::string error;
    EXPECT_EQ(Connection::OpenStore(file, Notes(), &error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace hf::sqlite
