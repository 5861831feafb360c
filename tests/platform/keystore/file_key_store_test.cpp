// The file key store: made once with owner-only access, kept across
// instances, never replaced when it is damaged, and its problems logged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"

namespace hf::keystore {
namespace {

namespace fs = std::filesystem;

class FileKeyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::SetQuiet(true);
    log::Clear();
    dir_ = fs::temp_directory_path() /
           ("hf_keystore_" + std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path KeyPath() const { return dir_ / FileKeyStore::kFileName; }

  static mode_t Mode(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void WriteFile(const fs::path& p, const std::string& bytes, mode_t mode) {
    std::ofstream(p, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
  }

  fs::path dir_;
};

TEST_F(FileKeyStoreTest, CreatesAnOwnerOnlyKeyOnceAndKeepsIt) {
  const mode_t old = ::umask(0);  // even a permissive umask gives 0600
  FileKeyStore store(KeyPath());
  auto first = store.GetOrCreate();
  ::umask(old);
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::file_size(KeyPath()), kKeyBytes);
  EXPECT_EQ(Mode(KeyPath()), 0600u);
  EXPECT_EQ(Contents(KeyPath()), std::string(reinterpret_cast<const char*>(first->bytes().data()), kKeyBytes));
  EXPECT_TRUE(log::Contains(log::Level::Info, "created"));

  auto again = store.GetOrCreate();
  auto other = FileKeyStore(KeyPath()).Get();
  ASSERT_TRUE(again && other);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(*other, *first);
  EXPECT_EQ(log::Count(log::Level::Info, "created"), 1);

  // Nothing but the key is left in the folder.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    ++entries;
    EXPECT_EQ(e.path().filename(), FileKeyStore::kFileName);
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(FileKeyStoreTest, GetNeverCreates) {
  FileKeyStore store(KeyPath());
  EXPECT_FALSE(store.Get());
  EXPECT_FALSE(fs::exists(KeyPath()));
  EXPECT_FALSE(log::Contains(log::Level::Warning, ""));
}

TEST_F(FileKeyStoreTest, EachInstallationGetsItsOwnRandomKey) {
  auto a = FileKeyStore(dir_ / "a" / "k").GetOrCreate();  // the folder is made too
  auto b = FileKeyStore(dir_ / "b" / "k").GetOrCreate();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(*a == *b);
  EXPECT_FALSE(*a == Key());
}

TEST_F(FileKeyStoreTest, AWrongSizeFileIsReportedAndNeverReplaced) {
  for (std::size_t size : {std::size_t{0}, kKeyBytes - 1, kKeyBytes + 1}) {
    SCOPED_TRACE(size);
    log::Clear();
    const std::string bytes(size, '\x5A');
    WriteFile(KeyPath(), bytes, 0600);
    FileKeyStore store(KeyPath());
    EXPECT_FALSE(store.Get());
    EXPECT_FALSE(store.GetOrCreate());
    EXPECT_TRUE(log::Contains(log::Level::Warning, "holds " + std::to_string(size) + " bytes instead of 32"));
    EXPECT_EQ(Contents(KeyPath()), bytes);
  }
}

TEST_F(FileKeyStoreTest, AFileOthersCanReadIsUsedRestrictedAndReported) {
  const std::string bytes(kKeyBytes, '\x11');
  for (mode_t mode : {mode_t{0644}, mode_t{0660}, mode_t{0604}}) {
    SCOPED_TRACE(mode);
    log::Clear();
    WriteFile(KeyPath(), bytes, mode);
    auto key = FileKeyStore(KeyPath()).GetOrCreate();
    ASSERT_TRUE(key);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->bytes().data()), kKeyBytes), bytes);
    EXPECT_TRUE(log::Contains(log::Level::Warning, "accessible to other users"));
    EXPECT_EQ(Mode(KeyPath()), 0600u);
  }
}

TEST_F(FileKeyStoreTest, WhatIsNotAKeyFileIsRefused) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& key, const fs::path& dir);
    const char* warning;
  } cases[] = {
      {"a symbolic link",
       [](const fs::path& key, const fs::path& dir) {
         std::ofstream(dir / "target", std::ios::binary) << std::string(kKeyBytes, 'k');
         fs::create_symlink(dir / "target", key);
       },
       "cannot be opened"},
      {"a directory", [](const fs::path& key, const fs::path&) { fs::create_directory(key); },
       "not a regular file"},
      // Opened without a writer, a pipe would block for ever.
      {"a named pipe", [](const fs::path& key, const fs::path&) { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log::Clear();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(KeyPath(), dir_);
    EXPECT_FALSE(FileKeyStore(KeyPath()).GetOrCreate());
    EXPECT_TRUE(log::Contains(log::Level::Warning, c.warning));
  }
}

TEST_F(FileKeyStoreTest, AKeyThatCannotBeKeptIsReported) {
  // The data folder's place is taken by a plain file.
  std::ofstream(dir_ / "notadir") << "x";
  FileKeyStore store(dir_ / "notadir" / "k");
  EXPECT_FALSE(store.GetOrCreate());
  EXPECT_TRUE(log::Contains(log::Level::Warning, "cannot be"));
}

}  // namespace
}  // namespace hf::keystore
