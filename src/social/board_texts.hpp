#pragma once
// The seven leaderboards: what each one ranks and how its rows read.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace hf {

struct Board {
  int number;              // 1..7
  const char* parent;      // under "Main"; boards 6 and 7 add the day key
  const char* order;       // the record key the board is ordered by
  const char* title;    // the key of its title in the string tables
};

// Boards 1..7; nullptr for any other number.
const Board* FindBoard(int number);

// The value text of a row of board `board`: `v` the row's value of the
// board's key, `duels` the record's "DuelSayısı" (board 2 only), `english`
// the language of boards 4 to 7.
std::string BoardRowText(int board, int64_t v, int64_t duels, bool english);

// A calendar date read from a day key "dd-MM-yyyy".
struct DayDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const DayDate&) const = default;
};
// The date of a day key, or nothing when `key` is not one.
std::optional<DayDate> ParseDayKey(const std::string& key);

}  // namespace hf
