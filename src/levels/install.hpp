#pragma once

namespace hf {

// Adds this subsystem's operations and event handlers to the components of
// the layers below it as each is made (run once, by scenes/install.cpp).
void InstallLevels();

}  // namespace hf
