#include "bank_check.hpp"

#include "word_list.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

namespace harfiyen::content {
namespace {

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

// Number of characters (code points) of a UTF-8 text.
int CodePoints(std::string_view s) {
  // Continuation bytes have the form 10xxxxxx. Leaving them out counts a character once, so the
  // two bytes of 'ç' give 1.
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool IsBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

int WordCount(std::string_view s) {
  int words = 0;
  bool inWord = false;
  // A word starts where a non-space follows a space or the start of the text, so ' a  b ' counts
  // 2.
  for (char c : s) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Letters and single spaces between words, nothing else.
bool LettersAndSingleSpaces(std::string_view w) {
  // Rejecting an empty word first keeps front() and back() defined.
  if (w.empty() || w.front() == ' ' || w.back() == ' ') return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] == ' ') {
      if (w[i + 1] == ' ') return false;  // w.back() is not a space, so i + 1 is in range
    } else if (!IsLetter(w[i])) {
      return false;
    }
  }
  return true;
}

// The parts are views into the text behind w, which must outlive them. 'give up' gives [0,4) and
// [5,7); start then becomes 8, past the size 7, and the loop ends. Two spaces in a row would give
// an empty part.
std::vector<std::string_view> Parts(std::string_view w) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= w.size()) {
    const std::size_t end = std::min(w.find(' ', start), w.size());
    parts.push_back(w.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Either every part is lower case ("give up"), or every part is a capitalised name
// ("Mars", "New Zealand").
bool WellCased(std::string_view w) {
  bool allLower = true;
  bool allCapitalised = true;
  for (std::string_view part : Parts(w)) {
    // begin() + 1 and front() need a non-empty part, so LettersAndSingleSpaces has to pass before
    // this is called. 'Costa rica' fails both ways: 'Costa' is not lower case and 'rica' is not
    // capitalised.
    const bool restLower =
        std::none_of(part.begin() + 1, part.end(), [](char c) { return IsUpper(c); });
    allLower = allLower && restLower && !IsUpper(part.front());
    allCapitalised = allCapitalised && restLower && IsUpper(part.front());
  }
  return allLower || allCapitalised;
}

// The scramble moves only the characters before the last; if they are all the same
// no order differs from the word.
bool Unscramblable(std::string_view w) {
  if (w.size() < 2) return true;
  // 'aaab' compares a, a, a and gives true. A two-letter word has only one character before the
  // last, so it gives true as well.
  return std::all_of(w.begin(), w.end() - 1, [&](char c) { return c == w.front(); });
}

// A common word, other than the entry itself, spelt by the same letters; empty if
// none. A phrase may also be spelt as one word with the space tile at an end: its
// own words run together ("makeup" for "make up") only lose the space and are one
// swap from the answer, but another word ("upset" for "set up") is a second answer.
std::string AnagramOf(std::string_view w, const WordList& words) {
  std::string joined;
  for (char c : Lower(w)) {
    if (c != ' ') joined.push_back(c);
  }
  for (const std::string& other : words.CommonAnagrams(w)) {
    if (other != joined) return other;
  }
  return {};
}

// The senses of a meaning: its parts between commas and semicolons, trimmed.
std::set<std::string> Senses(std::string_view meaning) {
  std::set<std::string> senses;
  std::size_t start = 0;
  while (start <= meaning.size()) {
    const std::size_t end = std::min(meaning.find_first_of(",;", start), meaning.size());
    std::string_view part = meaning.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) senses.emplace(part);
    start = end + 1;
  }
  return senses;
}

// Stamps the file name on the problems of one bank. Take moves the list out, so it is called once,
// as the last step.
class Collector {
 public:
  explicit Collector(std::string file) : file_(std::move(file)) {}
  void Add(int entry, std::string_view r, std::string detail) {
    problems_.push_back({file_, entry, std::string(r), std::move(detail)});
  }
  std::vector<BankProblem> Take() { return std::move(problems_); }

 private:
  std::string file_;
  std::vector<BankProblem> problems_;
};

void CheckWord(Collector& out, int entry, const std::string& w, const BankRules& rules) {
  const int length = CodePoints(w);
  if (length < rules.minLength || length > rules.maxLength) {
    out.Add(entry, rule::kLength,
            Quote(w) + " has " + std::to_string(length) + " characters, the tiles take " +
                std::to_string(rules.minLength) + " to " + std::to_string(rules.maxLength));
  } else if (rules.duelPool && length > rules.duelMaxLength) {
    out.Add(entry, rule::kDuelLength,
            Quote(w) + " has " + std::to_string(length) + " characters, a duel word at most " +
                std::to_string(rules.duelMaxLength));
  }
  if (!LettersAndSingleSpaces(w)) {
    out.Add(entry, rule::kCharacters,
            Quote(w) + " must be English letters with at most single spaces between words");
    return;  // the checks below assume letters and spaces
  }
  if (!WellCased(w)) {
    out.Add(entry, rule::kCase, Quote(w) + " must be lower case, or a name with capitals");
  }
  if (Unscramblable(w)) {
    out.Add(entry, rule::kUnscramblable,
            Quote(w) + " cannot be scrambled: all characters before the last are alike");
  }
  if (rules.words != nullptr) {
    if (const std::string other = AnagramOf(w, *rules.words); !other.empty()) {
      out.Add(entry, rule::kAnagram,
              "the letters of " + Quote(w) + " also spell the common word " + Quote(other));
    }
  }
}

}  // namespace

std::string BankProblem::Text() const {
  std::string text = "file " + file;
  if (entry >= 0) text += ", entry " + std::to_string(entry);
  return text + ": " + rule + ": " + detail;
}

std::vector<BankProblem> CheckBankText(std::string_view fileName, std::string_view text,
                                       const BankRules& rules) {
  Collector out{std::string(fileName)};
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    out.Add(-1, rule::kNotJson, e.what());
    return out.Take();
  }
  if (!doc.is_object() || !doc.contains("data") || !doc["data"].is_array()) {
    out.Add(-1, rule::kShape, "the top level must be an object whose \"data\" is an array");
    return out.Take();
  }
  const nlohmann::json& data = doc["data"];
  const int count = static_cast<int>(data.size());
  if (count < rules.entries) {
    out.Add(-1, rule::kCount,
            std::to_string(count) + " entries, the game reads " + std::to_string(rules.entries));
  }

  // Per entry; `valid` marks the entries whose keys are usable by the block checks.
  std::vector<bool> valid(static_cast<std::size_t>(count), false);
  std::map<std::string, int> firstUse;      // lower-cased word -> entry
  std::map<std::string, int> firstLetters;  // sorted letters -> entry
  for (int i = 0; i < count; ++i) {
    const nlohmann::json& e = data[static_cast<std::size_t>(i)];
    const bool wellFormed = e.is_object() && e.size() == 3 && e.contains("kelime") &&
                            e.contains("kategori") && e.contains("tr") &&
                            e["kelime"].is_string() && e["kategori"].is_string() &&
                            e["tr"].is_string();
    if (!wellFormed) {
      out.Add(i, rule::kKeys,
              "an entry must be an object with exactly the string keys \"kelime\", "
              "\"kategori\" and \"tr\"");
      continue;
    }
    valid[static_cast<std::size_t>(i)] = true;
    const std::string word = e["kelime"].get<std::string>();
    CheckWord(out, i, word, rules);
    const auto [it, inserted] = firstUse.emplace(Lower(word), i);
    if (!inserted) {
      out.Add(i, rule::kDuplicate, Quote(word) + " is also entry " + std::to_string(it->second));
    } else if (const auto [same, fresh] = firstLetters.emplace(SortedLetters(word), i); !fresh) {
      out.Add(i, rule::kAnagram,
              "the letters of " + Quote(word) + " also spell entry " + std::to_string(same->second));
    }
    const std::string category = e["kategori"].get<std::string>();
    if (IsBlank(category)) out.Add(i, rule::kEmptyCategory, "\"kategori\" is empty");
    const std::string meaning = e["tr"].get<std::string>();
    if (IsBlank(meaning)) {
      out.Add(i, rule::kEmptyMeaning, "\"tr\" is empty");
    } else if (WordCount(meaning) > rules.maxMeaningWords) {
      out.Add(i, rule::kMeaningLength,
              Quote(meaning) + " has " + std::to_string(WordCount(meaning)) +
                  " words, at most " + std::to_string(rules.maxMeaningWords));
    }
  }

  // A meaning all of whose senses another entry of the file also has names two
  // words at once: the hint cannot tell the player which one is asked.
  const int read = std::min(count, rules.entries);
  std::vector<std::set<std::string>> senses(static_cast<std::size_t>(read));
  for (int i = 0; i < read; ++i) {
    if (valid[static_cast<std::size_t>(i)])
      senses[static_cast<std::size_t>(i)] = Senses(data[static_cast<std::size_t>(i)]["tr"].get<std::string>());
  }
  for (int i = 0; i < read; ++i) {
    const auto& mine = senses[static_cast<std::size_t>(i)];
    if (mine.empty()) continue;
    for (int j = 0; j < read; ++j) {
      const auto& other = senses[static_cast<std::size_t>(j)];
      if (j == i || other.size() < mine.size()) continue;
      if (std::includes(other.begin(), other.end(), mine.begin(), mine.end()) &&
          (other.size() > mine.size() || j < i)) {
        out.Add(i, rule::kMeaningOverlap,
                "the meaning of entry " + std::to_string(i) + " is all in entry " +
                    std::to_string(j) + "'s " + Quote(data[static_cast<std::size_t>(j)]["tr"].get<std::string>()));
        break;
      }
    }
  }

  // Per level block within the read range.
  const int blockSize = std::max(rules.blockSize, 1);
  const int readable = std::min(count, rules.entries);
  for (int start = 0; start < readable; start += blockSize) {
    const int block = start / blockSize;
    if (!valid[static_cast<std::size_t>(start)]) continue;
    const std::string first = data[static_cast<std::size_t>(start)]["kategori"];
    if (IsBlank(first)) continue;  // reported as empty-category
    if (block < static_cast<int>(rules.categories.size()) &&
        first != rules.categories[static_cast<std::size_t>(block)]) {
      out.Add(start, rule::kCategoryName,
              "the level's category is " + Quote(rules.categories[static_cast<std::size_t>(block)]) +
                  ", the entry has " + Quote(first));
    }
    for (int i = start + 1; i < std::min(start + blockSize, readable); ++i) {
      if (!valid[static_cast<std::size_t>(i)]) continue;
      const std::string category = data[static_cast<std::size_t>(i)]["kategori"];
      if (!IsBlank(category) && category != first) {
        out.Add(i, rule::kCategoryBlock,
                Quote(category) + " in a level whose entry " + std::to_string(start) + " has " +
                    Quote(first));
      }
    }
  }
  return out.Take();
}

std::vector<BankProblem> CheckBankFile(const std::filesystem::path& path, const BankRules& rules) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Returning here keeps a file that cannot be opened from also being reported as not-json. The
    // label is the file name without its directories.
    return {{path.filename().string(), -1, std::string(rule::kUnreadable),
             "cannot open " + path.string()}};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return CheckBankText(path.filename().string(), text.str(), rules);
}

std::vector<BankProblem> CheckBanks(const std::vector<std::filesystem::path>& paths,
                                    const std::vector<BankRules>& rules) {
  std::vector<BankProblem> problems;
  std::map<std::string, std::pair<std::string, int>> firstUse;  // word -> (file, entry)
  for (std::size_t f = 0; f < paths.size(); ++f) {
    // A file without its own rules gets the defaults. The conditional yields a temporary copy,
    // whose life the reference extends to the end of this pass.
    const BankRules& r = f < rules.size() ? rules[f] : BankRules{};
    std::vector<BankProblem> own = CheckBankFile(paths[f], r);
    problems.insert(problems.end(), own.begin(), own.end());

    // Words of the read range that an earlier file already used.
    std::ifstream in(paths[f], std::ios::binary);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("data") ||
        !doc["data"].is_array()) {
      continue;  // already reported above
    }
    const std::string name = paths[f].filename().string();
    const nlohmann::json& data = doc["data"];
    const int readable = std::min(static_cast<int>(data.size()), r.entries);
    for (int i = 0; i < readable; ++i) {
      const nlohmann::json& e = data[static_cast<std::size_t>(i)];
      if (!e.is_object() || !e.contains("kelime") || !e["kelime"].is_string()) continue;
      const std::string word = e["kelime"];
      // The first file to use a word keeps it, so later files are reported against that one. A
      // repeat inside the same file is left to the duplicate rule of CheckBankText.
      const auto [it, inserted] = firstUse.emplace(Lower(word), std::pair{name, i});
      if (!inserted && it->second.first != name) {
        problems.push_back({name, i, std::string(rule::kRepeated),
                            Quote(word) + " is also file " + it->second.first + ", entry " +
                                std::to_string(it->second.second)});
      }
    }
  }
  return problems;
}

// An empty list gives an empty text.
std::string Describe(const std::vector<BankProblem>& problems) {
  std::string text;
  for (const BankProblem& p : problems) text += p.Text() + "\n";
  return text;
}

}  // namespace harfiyen::content
