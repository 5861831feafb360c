#pragma once
// The duel board of a room: ten question indexes, of which a duel plays the
// first five. After a duel the board also holds both players' points per
// question ("s1".."s10") and their time bonuses ("k0", "k5"), each player in
// the half of its duel slot.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/database/database.hpp"

namespace hf::duel {

inline constexpr int kBoardSize = 10;
inline constexpr int kPlayed = 5;
inline constexpr int kQuestionIndexes = 180;  // 0 to 179

// A uniform whole number in [min, maxExclusive); the engine's generator in
// the game, a scripted one in tests.
using Draw = std::function<int(int min, int maxExclusive)>;
Draw EngineDraw();

// The board of a newly created own room, drawn into `indexsSoru` in place:
// slot i takes a value that is neither one of the new values before it nor
// one of the previous board's values still in slots i to 9 (all zeros
// before the first board). So the new values are pairwise different, an old
// value comes back only in a slot after its old one, and a first board holds
// no 0.
// Returns the new board (a copy of `indexsSoru`). A list of the wrong length
// is made ten long first.
std::vector<int32_t> DrawRoomBoard(std::vector<int32_t>& indexsSoru, const Draw& draw);

// A board drawn against ten zeros: pairwise different values, never 0.
std::vector<int32_t> DrawFreshBoard(const Draw& draw);

// The "Board" value of a room: "s1".."s10" = the values in order.
db::Value BoardValue(const std::vector<int32_t>& values);

// The board's entries as a duel start loads them: "s1", "s2" ... for as many
// entries as the board has children, at most ten, stopping at the first
// missing or non-integer entry.
std::vector<int32_t> ReadBoard(const db::Snapshot& board);

// Where a slot posts its results: "s" + (o + 1 ... o + 5) and "k" + o, with
// o = 5 for "PlayerA" and 0 for any other slot.
int32_t PostOffset(const std::string& playerId);
// Where a slot reads its opponent's results: the other half, t = 0 for
// "PlayerA" and 5 for any other slot.
int32_t ReadOffset(const std::string& playerId);

// The board update that posts a slot's five points and its time bonus.
db::Value PostedResults(const std::string& playerId, const std::vector<int32_t>& points, int32_t sure);

// The opponent's half of a board after both players posted.
struct OpponentHalf {
  std::vector<int32_t> points;  // as many as were readable in order, up to five
  std::optional<int32_t> sure;  // the time bonus, when readable
  bool complete() const { return points.size() == static_cast<size_t>(kPlayed) && sure.has_value(); }
};
OpponentHalf ReadOpponentHalf(const db::Snapshot& board, const std::string& playerId);

// A database value as a 32-bit integer: integral numbers in range, and texts
// that are exactly such a number. Nothing otherwise.
std::optional<int32_t> ReadInt(const db::Value& v);

}  // namespace hf::duel
