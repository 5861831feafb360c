// The saved password's protected form.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "account/password_protect.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"
#include "../support/temp_folder.hpp"

namespace hf {
namespace {

class PasswordProtectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetQuiet(true);
    log::Clear();
  }
  std::filesystem::path KeyPath() const { return folder_.path() / keystore::FileKeyStore::kFileName; }

  testing::TempFolder folder_;
  keystore::FileKeyStore keys_{KeyPath()};
};

TEST_F(PasswordProtectTest, RoundTripsAndHidesThePassword) {
  // Each but the 16-letter one holds a character base64 never uses, so a hit
  // could only be a leak.
  for (const std::string& password :
       std::vector<std::string>{"x!", "Gizli-Şifre 123", "aB3dE5gH7jK9mN1p", std::string(500, 'z')}) {
    SCOPED_TRACE(password);
    auto sealed = ProtectPassword(password, keys_);
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(IsProtected(*sealed));
    EXPECT_TRUE(sealed->starts_with("hfp1:"));
    EXPECT_EQ(sealed->find(password), std::string::npos);
    UnprotectedPassword back = UnprotectPassword(*sealed, keys_);
    EXPECT_EQ(back.password, password);
    EXPECT_FALSE(back.wasPlain);
    EXPECT_FALSE(back.failed);
    EXPECT_FALSE(log::Contains(log::Level::Info, password));
    EXPECT_FALSE(log::Contains(log::Level::Warning, password));
  }
  EXPECT_TRUE(std::filesystem::exists(KeyPath()));
}

TEST_F(PasswordProtectTest, EachProtectionUsesAFreshNonce) {
  auto a = ProtectPassword("same", keys_);
  auto b = ProtectPassword("same", keys_);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST_F(PasswordProtectTest, APlainValueIsTakenAndFlagged) {
  struct Case {
    const char* stored;
    bool wasPlain;
  } cases[] = {{"plain-pw", true}, {"hfp1", true}, {"HFP1:abc", true}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    UnprotectedPassword p = UnprotectPassword(c.stored, keys_);
    EXPECT_EQ(p.password, c.stored);
    EXPECT_EQ(p.wasPlain, c.wasPlain);
    EXPECT_FALSE(p.failed);
  }
  EXPECT_FALSE(std::filesystem::exists(KeyPath()));  // reading plain values needs no key
}

TEST_F(PasswordProtectTest, WhatCannotBeUnprotectedReadsAsEmpty) {
  auto sealed = ProtectPassword("secret-one", keys_);
  ASSERT_TRUE(sealed);
  std::string flipped = *sealed;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string stored;
  } cases[] = {
      {"marker only", "hfp1:"},
      {"not base64", "hfp1:***"},
      {"too short for a nonce", "hfp1:AAAA"},
      {"a changed byte", flipped},
      {"cut short", sealed->substr(0, sealed->size() - 4)},
      {"trailing garbage", *sealed + "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log::Clear();
    UnprotectedPassword p = UnprotectPassword(c.stored, keys_);
    EXPECT_EQ(p.password, "");
    EXPECT_TRUE(p.failed);
    EXPECT_FALSE(p.wasPlain);
    EXPECT_TRUE(log::Contains(log::Level::Warning, "cannot be unprotected"));
  }
}

TEST_F(PasswordProtectTest, ALostOrForeignKeyGivesAnEmptyPassword) {
  auto sealed = ProtectPassword("secret-two", keys_);
  ASSERT_TRUE(sealed);

  testing::TempFolder elsewhere;
  keystore::FileKeyStore otherKeys(elsewhere.path() / "k");
  ASSERT_TRUE(otherKeys.GetOrCreate());
  UnprotectedPassword foreign = UnprotectPassword(*sealed, otherKeys);
  EXPECT_TRUE(foreign.failed);
  EXPECT_EQ(foreign.password, "");

  std::filesystem::remove(KeyPath());
  log::Clear();
  UnprotectedPassword lost = UnprotectPassword(*sealed, keys_);
  EXPECT_TRUE(lost.failed);
  EXPECT_EQ(lost.password, "");
  EXPECT_TRUE(log::Contains(log::Level::Warning, "no key"));
  EXPECT_FALSE(std::filesystem::exists(KeyPath()));  // reading never makes a key
}

TEST_F(PasswordProtectTest, NoUsableKeyMeansNoProtectedForm) {
  std::filesystem::create_directory(KeyPath());  // the key's place is taken
  EXPECT_FALSE(ProtectPassword("pw", keys_));
}

}  // namespace
}  // namespace hf
