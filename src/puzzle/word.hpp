#pragma once
// One question of a bank and the scramble of its word.
//
// A word is shown as one tile per character (a space is a character too), so
// the scramble works on the word's characters, not on its UTF-8 bytes.
#include <optional>
#include <string>
#include <string_view>

namespace hf {

// One question: the word to unscramble and its two hints.
struct Word {
  std::string word;      // "kelime"
  std::string kategori;  // "kategori", or the fixed text of the mixed levels
  std::string anlam;     // "tr"

  // First scrambling pass: the characters before the last in a random order
  // different from the word's own, the last character kept last. The word must
  // be scramblable (see CannotScramble); otherwise it is returned unchanged.
  std::u16string GetString() const;

  friend bool operator==(const Word&, const Word&) = default;
};

namespace puzzle {

// The characters of a UTF-8 text; nothing when the text is not valid UTF-8 or
// holds a character outside the basic plane (a tile carries one 16-bit
// character).
std::optional<std::u16string> Characters(std::string_view utf8);
std::string ToUtf8(std::u16string_view chars);
std::string ToUtf8(char16_t c);

// Why a word cannot be scrambled, or nothing when it can: with one or two
// characters, or with all characters before the last alike, no arrangement
// other than the word itself keeps its last character last.
std::optional<std::string> CannotScramble(std::u16string_view chars);

// The first pass on characters (see Word::GetString).
std::u16string FirstPass(std::u16string_view chars);
// The second pass on a first-pass result: three times in four, a character
// other than the last one is exchanged with the last.
void SecondPass(std::u16string& chars);
// Both passes: the order in which the tiles are first shown.
std::u16string Scramble(std::u16string_view chars);

}  // namespace puzzle
}  // namespace hf
