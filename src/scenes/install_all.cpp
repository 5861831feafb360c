// Compiled into each program and test that links the game (not into
// hf_scenes): puts every subsystem's parts in place before anything runs.
#include "scenes/install.hpp"

namespace {
const bool installed = (hf::InstallSubsystems(), true);
}  // namespace
