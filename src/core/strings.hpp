// The game's own player-visible texts, one table per language.
//
// Screens and components ask for a text by key ("menu.main") and the language
// shown; the tables live in strings_tr.inc and strings_en.inc, which hold the
// same keys in the same order, so that the two languages read side by side line
// by line. The tables sit in core so that every subsystem can show its texts
// through them. Texts that the rules of play quote word for word stay where
// those rules are carried out; texts that are stored or sent to other games
// (keys, feed lines, states) are data, not display texts, and stay out.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hf {

// The text of `key` in Turkish (`turkish`) or English. An unknown key logs an
// error once and shows the key itself, so a missing text is seen, not a crash.
const std::string& Str(std::string_view key, bool turkish);

// One language's table, in its file's order: (key, text).
const std::vector<std::pair<std::string, std::string>>& StringTable(bool turkish);

}  // namespace hf
