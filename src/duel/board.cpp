/*
 * Draws the ten question indexes of a duel and turns boards and results into database entries and
 * back. Lists count from 0 while the entries count from "s1", so list slot i is entry i + 1.
 * PostOffset and ReadOffset mirror each other: what one slot writes with PostedResults, the other
 * finds with ReadOpponentHalf. Both board readers go through ReadInt and stop at the first entry
 * it rejects.
 */
#include "duel/board.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/database/value.hpp"
#include "platform/engine/engine.hpp"

namespace hf::duel {

Draw EngineDraw() {
  return [](int min, int maxExclusive) { return engine::engine().RandomRange(min, maxExclusive); };
}

namespace {

// Draws slot after slot of `board`, each against the whole list as it
// stands (the values already replaced and those not yet replaced).
void DrawInto(std::vector<int32_t>& board, const Draw& draw) {
  for (int i = 0; i < kBoardSize; ++i) {
    int32_t v = 0;
    // At most ten of the 180 values are blocked, so a varying draw gets out of the loop. Slot i
    // still holds its old value here, so it cannot draw that value again; on a board of zeros this
    // keeps 0 out up to the last slot.
    do {
      v = draw(0, kQuestionIndexes);
    } while (std::find(board.begin(), board.end(), v) != board.end());
    board[i] = v;
  }
}

}  // namespace

std::vector<int32_t> DrawRoomBoard(std::vector<int32_t>& indexsSoru, const Draw& draw) {
  indexsSoru.resize(kBoardSize, 0);
  DrawInto(indexsSoru, draw);
  return indexsSoru;
}

std::vector<int32_t> DrawFreshBoard(const Draw& draw) {
  std::vector<int32_t> board(kBoardSize, 0);
  DrawInto(board, draw);
  return board;
}

db::Value BoardValue(const std::vector<int32_t>& values) {
  db::Value board = db::Value::object();
  for (size_t i = 0; i < values.size(); ++i) board["s" + std::to_string(i + 1)] = values[i];
  return board;
}

std::optional<int32_t> ReadInt(const db::Value& v) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(hi)) return std::nullopt;
    return static_cast<int32_t>(n);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) return std::nullopt;
    return static_cast<int32_t>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 7.0 reads as 7 and 7.5 as nothing. The range is tested before the cast, which is undefined
    // for a double outside int32_t.
    if (!std::isfinite(d) || std::trunc(d) != d || d < lo || d > hi) return std::nullopt;
    return static_cast<int32_t>(d);
  }
  if (!v.is_string()) return std::nullopt;
  const std::string& text = v.get_ref<const std::string&>();
  int32_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be used up: "12" gives 12, while "12a", " 12" and "+12" give nothing.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::vector<int32_t> ReadBoard(const db::Snapshot& board) {
  std::vector<int32_t> out;
  // The count takes in "k0" and "k5" too, so the cap keeps the loop from asking past "s10".
  const size_t n = std::min<size_t>(board.ChildrenCount(), kBoardSize);
  for (size_t i = 1; i <= n; ++i) {
    auto v = ReadInt(board.Child("s" + std::to_string(i)).GetValue());
    if (!v) break;
    out.push_back(*v);
  }
  return out;
}

int32_t PostOffset(const std::string& playerId) { return playerId == "PlayerA" ? 5 : 0; }

int32_t ReadOffset(const std::string& playerId) { return playerId == "PlayerA" ? 0 : 5; }

// Missing points are posted as 0. For "PlayerA" with points 10 and 20 and a bonus of 30, the
// update is s6 = 10, s7 = 20, s8 to s10 = 0 and k5 = 30.
db::Value PostedResults(const std::string& playerId, const std::vector<int32_t>& points, int32_t sure) {
  const int32_t o = PostOffset(playerId);
  db::Value update = db::Value::object();
  for (int i = 0; i < kPlayed; ++i)
    update["s" + std::to_string(o + 1 + i)] = static_cast<size_t>(i) < points.size() ? points[i] : 0;
  update["k" + std::to_string(o)] = sure;
  return update;
}

OpponentHalf ReadOpponentHalf(const db::Snapshot& board, const std::string& playerId) {
  OpponentHalf half;
  const int32_t t = ReadOffset(playerId);
  for (int i = 1; i <= kPlayed; ++i) {
    auto v = ReadInt(board.Child("s" + std::to_string(i + t)).GetValue());
    if (!v) return half;  // the entries before it stay
    half.points.push_back(*v);
  }
  half.sure = ReadInt(board.Child("k" + std::to_string(t)).GetValue());
  return half;
}

}  // namespace hf::duel
