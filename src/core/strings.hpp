// The game's own player-visible texts, one table per language.
//
// Screens and components ask for a text by key ("menu.main") and the language
// shown; the tables live in strings_tr.inc and strings_en.inc, which hold the
// same keys in the same order, so that the two languages read side by side line
// by line. The tables sit in core so that every subsystem can show its texts
// through them.
//
// A row is S(key, text) for a text of our own, which follows the glossary at
// the top of its file, or Q(key, text) for a text that the rules of play quote
// word for word: those stay exactly as quoted, and where the rules show one text
// in every language both tables hold that same text. Texts that are stored or
// sent to other games (keys, feed lines, states) are data, not display texts,
// and stay out of the tables.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

struct StringRow {
  std::string key;
  std::string text;
  bool quoted = false;  // a Q row: the rules give this text word for word
};

// The text of `key` in Turkish (`turkish`) or English. An unknown key logs an
// error once and shows the key itself, so a missing text is seen, not a crash.
const std::string& Str(std::string_view key, bool turkish);

// The text of `key` with "{1}", "{2}" … replaced by `args` in order. A mark
// with no argument stays as it is, so a missing argument is seen.
std::string Str(std::string_view key, bool turkish, std::initializer_list<std::string_view> args);

// One language's table, in its file's order.
const std::vector<StringRow>& StringTable(bool turkish);

}  // namespace hf
