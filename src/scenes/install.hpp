#pragma once

namespace hf {

// Lets every subsystem add its operations and event handlers to the
// components of core, bottom layer first. Once per run; later calls do nothing.
void InstallSubsystems();

}  // namespace hf
