#pragma once
// The player pictures and the bot roster: fixed data that the game and
// harfiyen-server must read alike. A player record's "Profile" and a room's
// "picA"/"picB" are indexes into `Pictures()`, so the server refuses an index
// past its end; a room keyed by a bot's name is a bot room, which the server's
// access rules treat apart. Reordering or removing an entry changes what
// records already stored mean: add at the end only. Engine-free.
#include <cstdint>
#include <string>
#include <vector>

namespace hf::roster {

// The face pictures come first in `Pictures()`; the country flags follow.
inline constexpr int kFaceCount = 24;

// Every picture id in index order: "avatar/N" for the faces, "flag/CC" (ISO
// country code) for the flags; the front end draws them by id.
const std::vector<std::string>& Pictures();

struct Bot {
  std::string name;  // also the key of its duel room
  int32_t picture;   // index into Pictures()
  int32_t level;
};

const std::vector<Bot>& Bots();

}  // namespace hf::roster
