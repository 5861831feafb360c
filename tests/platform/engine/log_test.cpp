#include "platform/engine/log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace hf;

namespace {

fs::path FreshDir() {
  std::random_device rd;
  fs::path d = fs::temp_directory_path() / ("hf-log-" + std::to_string(rd()));
  fs::remove_all(d);
  return d;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(LogFile, DefaultPlaceFollowsTheStateFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/state", "/home/p", "/x/state/harfiyen/harfiyen.log"},
      {nullptr, "/home/p", "/home/p/.local/state/harfiyen/harfiyen.log"},
      {"", "/home/p", "/home/p/.local/state/harfiyen/harfiyen.log"},
      {"relative/state", "/home/p", "/home/p/.local/state/harfiyen/harfiyen.log"},
  };
  for (const auto& c : cases) {
    if (c.xdg) setenv("XDG_STATE_HOME", c.xdg, 1); else unsetenv("XDG_STATE_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(log::DefaultLogFile(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(LogFile, LinesGoToTheFileWhichIsRotated) {
  const fs::path dir = FreshDir() / "state" / "harfiyen";
  const fs::path file = dir / "harfiyen.log";
  log::SetQuiet(true);
  ASSERT_TRUE(log::LogToFile(file, 400, 2));
  for (int i = 0; i < 60; ++i) log::Info("line number " + std::to_string(i) + " of the rotation test");
  log::Warning("the last line");
  log::CloseLogFile();
  log::Info("after closing");

  const std::string current = Slurp(file);
  EXPECT_NE(current.find("[warning] the last line"), std::string::npos);
  EXPECT_EQ(current.find("after closing"), std::string::npos);
  EXPECT_LE(fs::file_size(file), 400u);
  EXPECT_TRUE(fs::exists(dir / "harfiyen.1.log"));
  EXPECT_TRUE(fs::exists(dir / "harfiyen.2.log"));
  EXPECT_FALSE(fs::exists(dir / "harfiyen.3.log"));  // only `keep` old files
  // The previous file ends where the current one begins.
  EXPECT_NE(Slurp(dir / "harfiyen.1.log").find("of the rotation test"), std::string::npos);

  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(dir.parent_path().parent_path());
}

TEST(LogFile, AFolderThatCannotBeMadeIsRefused) {
  const fs::path root = FreshDir();
  fs::create_directories(root);
  std::ofstream(root / "blocker") << "a file where the folder should be";
  EXPECT_FALSE(log::LogToFile(root / "blocker" / "harfiyen.log"));
  log::Info("still logged to the record");
  EXPECT_TRUE(log::Contains(log::Level::Info, "still logged to the record"));
  fs::remove_all(root);
}

// What a service's callback throws is logged under the name of what ran, and
// goes no further; a callback that throws nothing logs nothing.
TEST(RunSafely, WhatACallbackThrowsIsOneErrorLineNamingIt) {
  log::SetQuiet(true);
  struct Case {
    const char* name;
    std::function<void()> fn;
    std::vector<std::string> errors;
  };
  bool ran = false;
  const std::vector<Case> cases = {
      {"returns", [&] { ran = true; }, {}},
      {"throws a standard exception", [] { throw std::runtime_error("disk full"); }, {"database: a completion failed: disk full"}},
      {"throws something else", [] { throw 42; }, {"database: a completion failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::Clear();
    EXPECT_NO_THROW(log::RunSafely("database: a completion", c.fn));
    std::vector<std::string> errors;
    for (const auto& e : log::Captured())
      if (e.level == log::Level::Error) errors.push_back(e.text);
    EXPECT_EQ(errors, c.errors);
  }
  EXPECT_TRUE(ran);
  log::SetQuiet(false);
}
