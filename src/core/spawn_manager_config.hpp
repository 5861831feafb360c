#pragma once
// The read-only configuration asset: player pictures and the bot roster.
// Pictures are ids the front end draws: "avatar/N" for the faces and
// "flag/CC" (ISO country code) for the country flags. Both lists come from
// platform/roster, which harfiyen-server checks records against.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/roster/roster.hpp"

namespace hf {

struct SpawnManagerConfig {
  std::vector<std::string> avatars;
  std::vector<std::string> left, mid, right, icons, titles;
  std::vector<int32_t> indexs;
  int32_t PuzzleSure = 0;
  int32_t LevelHataHakkı = 0;
  std::vector<std::string> botids;
  std::vector<int32_t> botpropics;
  std::vector<int32_t> botlevels;

  // The game's own asset.
  static const SpawnManagerConfig& Default();
  // Number of face pictures at the start of `avatars`; flags follow them.
  static constexpr int kFaceCount = roster::kFaceCount;
  // The picture for an index, or the default picture for one out of range.
  const std::string& Avatar(int32_t index) const;
};

}  // namespace hf
