#include "word_list.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace harfiyen::content {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

bool AsciiLetters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string SortedLetters(std::string_view text) {
  std::string letters;
  for (char c : Lower(text)) {
    if (c != ' ') letters.push_back(c);
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

WordList WordList::Load(const std::filesystem::path& dir) {
  static const std::regex name(R"((english|american|british)-(words|upper|proper-names)\.(\d+))");
  WordList list;
  int files = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::smatch m;
    const std::string file = entry.path().filename().string();
    if (!std::regex_match(file, m, name)) continue;
    const int size = std::stoi(m[3].str());
    std::ifstream in(entry.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (AsciiLetters(line)) list.Add(line, size);
    }
    ++files;
  }
  if (files == 0) {
    throw std::runtime_error("no sized English word list in " + dir.string() +
                             " (Debian package scowl; scripts/bootstrap installs it)");
  }
  return list;
}

void WordList::Add(std::string_view word, int size) {
  auto [it, inserted] = sizes_.emplace(Lower(word), size);
  if (!inserted) it->second = std::min(it->second, size);
  indexed_ = false;
}

int WordList::Size(std::string_view word) const {
  const auto it = sizes_.find(Lower(word));
  return it == sizes_.end() ? kUnlisted : it->second;
}

bool WordList::Inflected(const std::string& w) const {
  std::vector<std::string> bases;
  auto stem = [&](std::string_view suffix) { return w.substr(0, w.size() - suffix.size()); };
  if (EndsWith(w, "s")) bases.push_back(stem("s"));
  if (EndsWith(w, "es")) bases.push_back(stem("es"));
  if (EndsWith(w, "ies")) bases.push_back(stem("ies") + "y");
  if (EndsWith(w, "d")) bases.push_back(stem("d"));
  if (EndsWith(w, "r")) bases.push_back(stem("r"));
  if (EndsWith(w, "st")) bases.push_back(stem("st"));
  for (std::string_view suffix : {"ed", "er", "est", "ing"}) {
    if (!EndsWith(w, suffix)) continue;
    const std::string s = stem(suffix);
    bases.push_back(s);
    bases.push_back(s + "e");
    if (s.size() > 2 && s[s.size() - 1] == s[s.size() - 2]) bases.push_back(s.substr(0, s.size() - 1));
    if (!s.empty() && s.back() == 'i') bases.push_back(s.substr(0, s.size() - 1) + "y");
  }
  return std::any_of(bases.begin(), bases.end(), [&](const std::string& b) {
    return b.size() >= 2 && b != w && Size(b) <= kCommonSize;
  });
}

bool WordList::Common(std::string_view lowerWord) const {
  const int size = Size(lowerWord);
  if (size <= kCoreSize) return true;
  return size <= kCommonSize && !Inflected(std::string(lowerWord));
}

void WordList::Index() const {
  common_.clear();
  for (const auto& [word, size] : sizes_) {
    if (size <= kCommonSize && Common(word)) common_[SortedLetters(word)].push_back(word);
  }
  for (auto& [letters, words] : common_) std::sort(words.begin(), words.end());
  indexed_ = true;
}

std::vector<std::string> WordList::CommonAnagrams(std::string_view letters) const {
  if (!indexed_) Index();
  const auto it = common_.find(SortedLetters(letters));
  return it == common_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace harfiyen::content
