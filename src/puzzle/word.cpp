/*
 * Converts words between UTF-8 and 16-bit characters and shuffles those characters for the tiles.
 * FirstPass rearranges all but the last character until the result differs from the word, and
 * SecondPass may then trade the last character for a different one. Since that trade changes the
 * final character, Scramble cannot hand back the solved word when CannotScramble finds no
 * objection. Both passes draw from the engine's random numbers.
 */
#include "puzzle/word.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"

namespace hf {
namespace puzzle {

// Decodes by the lead byte, then adds six bits for each following byte. The bytes C5 9F give 5
// from the lead, then 5 * 64 + 31 = 0x15F, one character. A cut-off sequence or a stray following
// byte refuses the whole text, not just that character.
std::optional<std::u16string> Characters(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0;
    int extra = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1F;
      extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0F;
      extra = 2;
    } else {
      return std::nullopt;  // four-byte sequences are outside the basic plane
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size()) return std::nullopt;
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogate code points are not characters.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF))
      return std::nullopt;
    out.push_back(static_cast<char16_t>(cp));
    i += 1 + extra;
  }
  return out;
}

// The reverse of Characters for one unit: 0x15F splits into 5 and 0x1F and becomes C5 9F.
std::string ToUtf8(char16_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string ToUtf8(std::u16string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char16_t c : chars) out += ToUtf8(c);
  return out;
}

// "AAB" is refused because its head "AA" has only one order, while "ABB" passes since its head
// "AB" can become "BA". The length test comes first and guarantees a head of at least two
// characters.
std::optional<std::string> CannotScramble(std::u16string_view chars) {
  if (chars.size() < 3) return "has fewer than three characters and cannot be scrambled";
  const auto head = chars.substr(0, chars.size() - 1);
  if (std::all_of(head.begin(), head.end(), [&](char16_t c) { return c == head.front(); }))
    return "has all characters before the last alike and cannot be scrambled";
  return std::nullopt;
}

std::u16string FirstPass(std::u16string_view word) {
  // A word without a different arrangement would never leave the loop below.
  if (CannotScramble(word)) return std::u16string(word);
  auto& e = engine::engine();
  std::u16string pool;
  std::u16string result;
  pool.reserve(word.size());
  result.reserve(word.size());
  do {
    pool.assign(word.begin(), word.end());
    result.clear();
    while (!pool.empty()) {
      const int size = static_cast<int>(pool.size());
      // The upper bound is exclusive, so the pool's last character cannot be drawn while others
      // remain. For four characters the draws come from 0 to 2, then 0 to 1, then 0, and the last
      // one is left for the end.
      const int p = size == 1 ? 0 : e.RandomRange(0, size - 1);
      result.push_back(pool[static_cast<size_t>(p)]);
      pool.erase(pool.begin() + p);
    }
  } while (result == word);
  return result;
}

void SecondPass(std::u16string& chars) {
  const size_t n = chars.size();
  if (n == 0) return;
  auto& e = engine::engine();
  const int r = e.RandomRange(0, 4);
  if (r == 3) return;
  const char16_t last = chars[n - 1];
  // With every character equal to the last, the search below would never find a different one and
  // would not end.
  if (std::all_of(chars.begin(), chars.end(), [&](char16_t c) { return c == last; })) return;
  int q = 0;
  do {
    // Position n - 1 may be drawn but always repeats the loop, so the swap never exchanges the
    // last character with itself.
    q = e.RandomRange(0, static_cast<int>(n));
  } while (chars[static_cast<size_t>(q)] == last);
  std::swap(chars[static_cast<size_t>(q)], chars[n - 1]);
}

std::u16string Scramble(std::u16string_view chars) {
  std::u16string s = FirstPass(chars);
  SecondPass(s);
  return s;
}

}  // namespace puzzle

std::u16string Word::GetString() const {
  auto chars = puzzle::Characters(word);
  if (!chars) return {};
  return puzzle::FirstPass(*chars);
}

}  // namespace hf
