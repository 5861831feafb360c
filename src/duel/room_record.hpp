#pragma once
// Reading room records ("Main/Rooms/<roomId>") as they come from the
// database, where any client may have written anything: every read says
// whether the value was there and of the expected type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/database/database.hpp"

namespace hf::duel {

// The child as a 32-bit integer (whole numbers, and texts that are exactly
// one), or nothing.
std::optional<int32_t> RoomInt(const db::Snapshot& room, std::string_view key);
// The child as text when it is a text, or nothing.
std::optional<std::string> RoomText(const db::Snapshot& room, std::string_view key);
// The child as text whatever it holds ("" when absent), as flags are read.
std::string RoomFlag(const db::Snapshot& room, std::string_view key);

// Whether `id` can name a room: one key of the tree, never a path. Room ids
// also come out of records other clients write, so each is checked before
// it becomes part of a path.
bool IsRoomKey(std::string_view id);

}  // namespace hf::duel
