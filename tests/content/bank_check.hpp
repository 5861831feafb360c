// Checks of the question banks (content/questions/1.json .. 15.json).
//
// A bank is an object {"data": [ {"kelime", "kategori", "tr"}, ... ]}. The game reads
// entries 0 to 89 of each file, takes entries 10d .. 10d+9 as the questions of one level,
// turns every character of "kelime" into a letter tile and scrambles all characters but
// the last. The checks below keep every entry playable and readable.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace harfiyen::content {

// Rule names, as they appear in problem reports.
namespace rule {
inline constexpr std::string_view kUnreadable = "unreadable";        // file cannot be read
inline constexpr std::string_view kNotJson = "not-json";             // text is not valid JSON (or not UTF-8)
inline constexpr std::string_view kShape = "shape";                  // top level is not {"data": [...]}
inline constexpr std::string_view kCount = "count";                  // fewer entries than the game reads
inline constexpr std::string_view kKeys = "keys";                    // entry is not exactly three string keys
inline constexpr std::string_view kLength = "length";                // word outside 4..15 characters
inline constexpr std::string_view kCharacters = "characters";        // not letters and single inner spaces
inline constexpr std::string_view kCase = "case";                    // neither lower case nor a capitalised name
inline constexpr std::string_view kUnscramblable = "unscramblable";  // all characters before the last alike
inline constexpr std::string_view kDuplicate = "duplicate";          // word twice within one file
inline constexpr std::string_view kRepeated = "repeated";            // word already used by another file
inline constexpr std::string_view kAnagram = "anagram";              // letters also spell a common word or another entry
inline constexpr std::string_view kDuelLength = "duel-length";       // too long for the duel's time
inline constexpr std::string_view kEmptyCategory = "empty-category"; // "kategori" blank
inline constexpr std::string_view kCategoryBlock = "category-block"; // block of one level not uniform
inline constexpr std::string_view kCategoryName = "category-name";   // block category differs from the level's
inline constexpr std::string_view kEmptyMeaning = "empty-meaning";   // "tr" blank
inline constexpr std::string_view kMeaningLength = "meaning-length"; // "tr" longer than a glance
inline constexpr std::string_view kMeaningOverlap = "meaning-overlap"; // "tr" tells two words of a file not apart
}  // namespace rule

struct BankProblem {
  std::string file;   // file name, e.g. "3.json"
  int entry = -1;     // zero-based entry index, -1 for the file as a whole
  std::string rule;   // one of the names in `rule`
  std::string detail; // what exactly is wrong

  // "file 3.json, entry 12: length: ..." (without the entry part when entry is -1)
  std::string Text() const;
};

class WordList;

struct BankRules {
  int entries = 90;        // entries the game reads; the file may hold more
  int blockSize = 10;      // entries per level
  int minLength = 4;       // characters per word, a space included
  int maxLength = 15;
  int duelMaxLength = 12;  // applies when duelPool is set
  bool duelPool = false;   // the file also feeds the duel and the marathon
  int maxMeaningWords = 5;
  // Common English words that no entry's letters may spell but the entry itself;
  // none: only the file's own entries are compared.
  const WordList* words = nullptr;
  // Expected "kategori" of each block, in order; empty to skip that check.
  std::vector<std::string> categories;
};

// Checks one bank given as text; `fileName` only labels the problems.
std::vector<BankProblem> CheckBankText(std::string_view fileName, std::string_view text,
                                       const BankRules& rules);

// Reads and checks one bank file.
std::vector<BankProblem> CheckBankFile(const std::filesystem::path& path, const BankRules& rules);

// Checks several banks: each on its own, and then that no word of the read range
// appears in two files. `rules` gives the rules per file, in the order of `paths`.
std::vector<BankProblem> CheckBanks(const std::vector<std::filesystem::path>& paths,
                                    const std::vector<BankRules>& rules);

// All problems, one per line.
std::string Describe(const std::vector<BankProblem>& problems);

}  // namespace harfiyen::content
