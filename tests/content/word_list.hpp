// An English word list sized by how common its words are, read from the sized
// lists of Debian's `scowl` package (/usr/share/dict/scowl/<variety>-<kind>.<size>).
//
// The sizes run from 10 (the most common words) to 95 (the rarest); size 35 is the
// "small" dictionary. The bank checks use the list twice: a word whose letters also
// spell a common word is ambiguous on the tiles, and the size a word first appears
// at is the rarity measure by which the files get harder one after another.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace harfiyen::content {

inline const std::filesystem::path kScowlDir = "/usr/share/dict/scowl";

class WordList {
 public:
  // Size given to a word that is in no list (rarer than every size).
  static constexpr int kUnlisted = 100;
  // Sizes up to this one hold the words every learner meets ("small").
  static constexpr int kCommonSize = 35;
  // Up to this size every form counts as common, inflected ones too ("players").
  static constexpr int kCoreSize = 20;

  // Reads every "<english|american|british>-<words|upper|proper-names>.<size>" file
  // of `dir`. Lines with characters other than ASCII letters are skipped.
  // Throws std::runtime_error when `dir` holds no such file.
  static WordList Load(const std::filesystem::path& dir);

  // Adds one word at a size (the smallest size given wins).
  void Add(std::string_view word, int size);

  // Smallest size at which `word` (any case) is listed; kUnlisted if none.
  int Size(std::string_view word) const;

  // A common word: listed at kCoreSize or less, or at kCommonSize or less and not
  // a regular inflection (-s, -es, -ies, -ed, -d, -ing, -er, -est) of another word
  // listed at kCommonSize or less. "genre", "players", "woodland" are common;
  // "weest" (from "wee"), "peels" (from "peel") are not.
  bool Common(std::string_view lowerWord) const;

  // Common words spelt by the same letters as `letters` (case and spaces ignored),
  // in alphabetical order.
  std::vector<std::string> CommonAnagrams(std::string_view letters) const;

  std::size_t size() const { return sizes_.size(); }

 private:
  bool Inflected(const std::string& lowerWord) const;
  void Index() const;

  std::unordered_map<std::string, int> sizes_;  // lower case -> size
  // Sorted letters -> common words, made at the first CommonAnagrams after a change.
  mutable std::map<std::string, std::vector<std::string>> common_;
  mutable bool indexed_ = false;
};

// ASCII letters lower-cased, everything else as it is.
std::string Lower(std::string_view s);

// The letters of a text, lower-cased and sorted, spaces left out.
std::string SortedLetters(std::string_view text);

}  // namespace harfiyen::content
