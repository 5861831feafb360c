// The string tables: both languages hold every key, and every key a screen asks
// for is in them.
#include "core/strings.hpp"
#include "build_paths.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/log.hpp"

namespace hf {
namespace {

TEST(Strings, BothLanguagesHoldTheSameKeysInTheSameOrder) {
  const auto& tr = StringTable(true);
  const auto& en = StringTable(false);
  ASSERT_FALSE(tr.empty());
  for (std::size_t i = 0; i < std::max(tr.size(), en.size()); ++i) {
    const std::string trKey = i < tr.size() ? tr[i].first : "(none)";
    const std::string enKey = i < en.size() ? en[i].first : "(none)";
    EXPECT_EQ(trKey, enKey) << "line " << i + 1 << " of the tables";
  }
  for (bool turkish : {true, false}) {
    std::set<std::string> keys;
    for (const auto& [key, text] : StringTable(turkish)) {
      EXPECT_TRUE(keys.insert(key).second) << "key twice: " << key;
      EXPECT_FALSE(text.empty()) << key << (turkish ? " (Turkish)" : " (English)");
      EXPECT_EQ(text.find("  "), std::string::npos) << key << ": a double space";
      EXPECT_NE(text.front(), ' ') << key;
      EXPECT_NE(text.back(), ' ') << key;
    }
  }
}

// The glossary: one word for one thing in each language. Each row is a word that
// the tables must not use, and what they say instead.
TEST(Strings, TextsFollowTheGlossary) {
  struct Avoid {
    bool turkish;
    const char* word;
    const char* instead;
  } avoid[] = {
      {true, "Can al", "Hak Al"},          {true, "Canlar", "Haklar"},
      {true, "canlar", "haklar"},          {true, "Kalp", "Hak"},
      {true, "Rövanş", "Yeniden Oyna"},    {true, "Ana menü", "Ana Menü"},
      {true, "Tekrar dene", "Tekrar Dene"}, {true, "Profilim", "Profilin"},
      {true, "koşu", "maraton"},           {true, "Tekrardan", "Tekrar turundan"},
      {true, "yiyecek", "the levels' own topics"},
      {true, "Çaylak", "the rank titles"}, {true, "kontrol edin", "kontrol et"},
      {true, "ınız", "the player is 'sen'"}, {false, "Go on", "Keep Playing"},
      {false, "Main menu", "Main Menu"},   {false, "Try again", "Try Again"},
      {false, "Get hearts", "Get Hearts"}, {false, "food", "the levels' own topics"},
  };
  for (const Avoid& a : avoid) {
    for (const auto& [key, text] : StringTable(a.turkish)) {
      EXPECT_EQ(text.find(a.word), std::string::npos)
          << key << " says '" << a.word << "'; the glossary says " << a.instead;
    }
  }
}

// The two table files put each key on the same line, so that they read side by
// side (diff -y, or two panes) line for line.
TEST(Strings, TheTwoTableFilesLineUp) {
  const auto dir = std::filesystem::path(HARFIYEN_SOURCE_DIR) / "src" / "core";
  auto keyLines = [&](const char* file) {
    std::ifstream in(dir / file);
    std::vector<std::string> keys;
    std::string line;
    while (std::getline(in, line)) {
      const bool row = line.rfind("S(\"", 0) == 0;
      keys.push_back(row ? line.substr(3, line.find('"', 3) - 3) : (line.empty() ? "" : "//"));
    }
    return keys;
  };
  const auto tr = keyLines("strings_tr.inc");
  const auto en = keyLines("strings_en.inc");
  ASSERT_EQ(tr.size(), en.size());
  for (std::size_t i = 0; i < tr.size(); ++i) EXPECT_EQ(tr[i], en[i]) << "line " << i + 1;
}

TEST(Strings, AKeyGivesItsLanguagesText) {
  EXPECT_EQ(Str("settings.title", true), "Ayarlar");
  EXPECT_EQ(Str("settings.title", false), "Settings");
}

TEST(Strings, AnUnknownKeyShowsItselfAndIsLogged) {
  log::Clear();
  EXPECT_EQ(Str("no.such.key", true), "no.such.key");
  EXPECT_EQ(Str("no.such.key", true), "no.such.key");
  EXPECT_TRUE(log::Contains(log::Level::Error, "no Turkish text for \"no.such.key\""));
}

// Every text key written in a source that reads the tables is a key of the
// tables, or the stem of some ("promo.marathon" for "promo.marathon.title").
TEST(Strings, EveryKeyTheScreensAskForIsInTheTables) {
  std::set<std::string> keys;
  for (const auto& [key, text] : StringTable(true)) keys.insert(key);
  const std::regex literal(R"re("([a-z_]+(?:\.[a-z_0-9]+)+)")re");
  int sources = 0, asked = 0;
  const auto src = std::filesystem::path(HARFIYEN_SOURCE_DIR) / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = text.str();
    if (code.find("#include \"core/strings.hpp\"") == std::string::npos) continue;
    if (entry.path().filename() == "strings.cpp") continue;
    ++sources;
    for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
      const std::string key = (*it)[1];
      ++asked;
      const auto stem = keys.lower_bound(key + ".");
      const bool isStem = stem != keys.end() && stem->rfind(key + ".", 0) == 0;
      EXPECT_TRUE(keys.count(key) == 1 || isStem)
          << entry.path().filename().string() << " asks for \"" << key << "\", which the tables lack";
    }
  }
  EXPECT_GE(sources, 2);
  EXPECT_GE(asked, 20);
}

}  // namespace
}  // namespace hf
