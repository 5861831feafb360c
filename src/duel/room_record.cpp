/*
 * Reads single children of a room record as typed values and tests room ids, so callers can turn
 * away malformed records.
 */
#include "duel/room_record.hpp"

#include "duel/board.hpp"
#include "platform/database/value.hpp"

namespace hf::duel {

std::optional<int32_t> RoomInt(const db::Snapshot& room, std::string_view key) {
  if (!room.HasChild(key)) return std::nullopt;
  return ReadInt(room.Child(key).GetValue());
}

std::optional<std::string> RoomText(const db::Snapshot& room, std::string_view key) {
  const db::Value& v = room.Child(key).GetValue();
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

std::string RoomFlag(const db::Snapshot& room, std::string_view key) { return db::ToText(room.Child(key).GetValue()); }

bool IsRoomKey(std::string_view id) {
  // CheckKey returns an empty result for an acceptable key; "a/b" already fails at the slash.
  return !id.empty() && id.find('/') == std::string_view::npos && db::CheckKey(id).empty();
}

}  // namespace hf::duel
