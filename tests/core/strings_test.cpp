// The string tables: both languages hold every key, and every key a screen asks
// for is in them.
#include "core/strings.hpp"
#include "build_paths.hpp"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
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
    const std::string trKey = i < tr.size() ? tr[i].key : "(none)";
    const std::string enKey = i < en.size() ? en[i].key : "(none)";
    EXPECT_EQ(trKey, enKey) << "line " << i + 1 << " of the tables";
    if (i < tr.size() && i < en.size()) {
      EXPECT_EQ(tr[i].quoted, en[i].quoted) << trKey << ": quoted in one language only";
    }
  }
  for (bool turkish : {true, false}) {
    std::set<std::string> keys;
    for (const StringRow& row : StringTable(turkish)) {
      EXPECT_TRUE(keys.insert(row.key).second) << "key twice: " << row.key;
      EXPECT_FALSE(row.text.empty()) << row.key << (turkish ? " (Turkish)" : " (English)");
      // Quoted texts keep their spacing exactly; our own are kept tidy.
      if (row.quoted || row.text.empty()) continue;
      EXPECT_EQ(row.text.find("  "), std::string::npos) << row.key << ": a double space";
      EXPECT_NE(row.text.front(), ' ') << row.key;
      EXPECT_NE(row.text.back(), ' ') << row.key;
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
    for (const StringRow& row : StringTable(a.turkish)) {
      if (row.quoted) continue;  // quoted word for word, whatever the glossary says
      EXPECT_EQ(row.text.find(a.word), std::string::npos)
          << row.key << " says '" << a.word << "'; the glossary says " << a.instead;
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
      const bool row = line.rfind("S(\"", 0) == 0 || line.rfind("Q(\"", 0) == 0;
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

TEST(Strings, ArgumentsFillTheirMarksInOrder) {
  struct Case {
    const char* key;
    bool turkish;
    std::initializer_list<std::string_view> args;
    const char* shown;
  } cases[] = {
      {"levels.level_n", true, {"7"}, "Level 7"},
      {"puzzle.review_header", true, {"2", "5", "Renkler"}, "Tekrar 2/5: <color=lime>Renkler</color>"},
      {"puzzle.review_header", false, {"2", "5", "Colors"}, "Review 2/5: <color=lime>Colors</color>"},
      {"duel.seconds_left", true, {"9"}, "9 sn"},
      {"duel.seconds_left", false, {"9"}, "9 s"},
      {"settings.version", true, {"1.4"}, "Versiyon: 1.4"},
      {"settings.version", false, {"1.4"}, "Version: 1.4"},
      // An argument is put in as it is: a mark inside it is not filled again.
      {"news.congratulations", false, {"{1}"}, "Congratulations {1}"},
      // A mark with no argument stays, so that the gap is seen.
      {"puzzle.word_value", true, {"3"}, "3. Kelime: Değeri <color=lime>{2} Puan</color>"},
      // A text without marks ignores arguments.
      {"settings.title", true, {"x"}, "Ayarlar"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.key, c.turkish, c.args), c.shown) << c.key;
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
  for (const StringRow& row : StringTable(true)) keys.insert(row.key);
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
  EXPECT_GE(sources, 20);
  EXPECT_GE(asked, 200);
}

// The source text of `path` with comments blanked out (string literals kept).
std::string CodeOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string code = buffer.str();
  std::string out;
  out.reserve(code.size());
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] == '"') {
      const std::size_t start = i;
      for (++i; i < code.size() && code[i] != '"'; ++i)
        if (code[i] == '\\') ++i;
      out += code.substr(start, i - start + 1);
    } else if (code.compare(i, 2, "//") == 0) {
      while (i < code.size() && code[i] != '\n') ++i;
      out += '\n';
    } else if (code.compare(i, 2, "/*") == 0) {
      const std::size_t end = code.find("*/", i + 2);
      i = end == std::string::npos ? code.size() : end + 1;
    } else {
      out += code[i];
    }
  }
  return out;
}

// The statements of `code`: cut at each ';', and at each brace outside
// parentheses (a lambda or an initializer list inside a call stays in it).
std::vector<std::string> Statements(const std::string& code) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t start = i;
      for (++i; i < code.size() && code[i] != '"'; ++i)
        if (code[i] == '\\') ++i;
      current += code.substr(start, i - start + 1);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == ';' || ((c == '{' || c == '}') && depth == 0)) {
      out.push_back(std::move(current));
      current.clear();
      continue;
    }
    current += c;
  }
  out.push_back(std::move(current));
  return out;
}

// The player-visible texts of the components and screens come from the tables.
// A literal counts as a text when it is handed to a text element (SetText,
// SetTextColour, `text =`, the label of MakeText or MakeButton) and holds a
// word, or when it holds a Turkish letter and is more than a name. What is
// left is data that other games, the stored records or the rules of play
// depend on, listed here with the reason.
TEST(Strings, NoComponentShowsATextOfItsOwn) {
  const std::set<std::string> data = {
      // The rank titles: the rules give them as the fields' values.
      "Acemiler ", "Dahiler ",
      // The category of every tenth level's mixed questions, as the banks spell it.
      "Karışık Kelimeler",
      // The game's name, the same in every language.
      "Harfiyen",
      // Pieces of colour markup put around a player's word or name.
      "<color=", "lime", "red",
      // A picture's name.
      "button",
  };
  // Files that are content, not code: the level catalogue's names.
  const std::set<std::string> contentFiles = {"level_catalogue.cpp"};
  const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  // A key, or the end of one that the code completes ("promo.marathon" + ".title").
  const std::regex key(R"re([a-z_]*(?:\.[a-z_0-9]+)+)re");
  // An object looked up by name.
  const std::regex lookup(R"re((Find|FindDeep|FindChild)\s*\(\s*$)re");
  const std::regex make(R"re(\b(MakeText|MakeButton)\s*\()re");
  const std::regex set(R"re(\b(SetText|SetTextColour)\s*\(|(->|\.)text\s*=)re");
  const std::regex markup(R"re(</?color(=[a-z#0-9]*)?>|\{[1-9]\})re");
  const std::regex word(R"re([A-Za-z]{2,})re");
  const std::regex name(R"re([A-Za-z_0-9\[\]/.\xC0-\xFF\x80-\xBF]*)re");
  const std::regex turkishLetter("ç|ğ|ı|ö|ş|ü|Ç|Ğ|İ|Ö|Ş|Ü");
  std::vector<std::string> found;
  int scanned = 0;
  const auto src = std::filesystem::path(HARFIYEN_SOURCE_DIR) / "src";
  for (const char* folder : {"core", "puzzle", "levels", "account", "duel", "social", "review", "learning", "ui",
                             "scenes"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src / folder)) {
      const auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".hpp") continue;
      const std::string file = entry.path().filename().string();
      if (file == "strings.cpp" || contentFiles.count(file)) continue;
      ++scanned;
      for (const std::string& statement : Statements(CodeOf(entry.path()))) {
        if (statement.find("log::") != std::string::npos || statement.find("#include") != std::string::npos) continue;
        // MakeText and MakeButton take the object's name first: their other literals are the label.
        std::smatch call;
        const bool named = std::regex_search(statement, call, make);
        const bool shows = named || std::regex_search(statement, call, set);
        int literals = 0;
        for (std::sregex_iterator it(statement.begin(), statement.end(), literal), end; it != end; ++it) {
          const std::string text = (*it)[1];
          if (std::regex_search(statement.substr(0, it->position()), lookup)) continue;
          const bool afterCall = shows && it->position() > call.position();
          if (afterCall) ++literals;
          if (text.empty() || std::regex_match(text, key) || data.count(text)) continue;
          const std::string bare = std::regex_replace(text, markup, "");
          const bool visible = afterCall && !(named && literals == 1) && std::regex_search(bare, word);
          const bool turkish = std::regex_search(text, turkishLetter) && !std::regex_match(text, name);
          if (visible || turkish) found.push_back(file + ": \"" + text + "\"");
        }
      }
    }
  }
  EXPECT_GE(scanned, 100);
  for (const std::string& f : found) ADD_FAILURE() << f << " is a text of its own; put it in the string tables";
}

}  // namespace
}  // namespace hf
