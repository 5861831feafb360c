#pragma once
#include "../support/main_scene_fixture.hpp"

namespace hf::testing {

using AccountsFixture = MainSceneFixture;

}  // namespace hf::testing
