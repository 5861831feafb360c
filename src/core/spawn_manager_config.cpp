#include "core/spawn_manager_config.hpp"

#include "platform/roster/roster.hpp"

namespace hf {
namespace {

// The pictures and the bots are the roster that harfiyen-server checks
// against; the asset holds its own copy, in the fields the game reads.
SpawnManagerConfig Make() {
  SpawnManagerConfig c;
  c.avatars = roster::Pictures();
  for (const roster::Bot& b : roster::Bots()) {
    c.botids.push_back(b.name);
    c.botpropics.push_back(b.picture);
    c.botlevels.push_back(b.level);
  }
  return c;
}

}  // namespace

const SpawnManagerConfig& SpawnManagerConfig::Default() {
  static const SpawnManagerConfig config = Make();
  return config;
}

const std::string& SpawnManagerConfig::Avatar(int32_t index) const {
  // The fallback needs at least 16 pictures, or at() throws; Default() has 24 faces and 54 flags.
  if (index < 0 || static_cast<size_t>(index) >= avatars.size()) return avatars.at(15);
  return avatars[index];
}

}  // namespace hf
