#pragma once
#include "platform/engine/object.hpp"
#include "platform/engine/types.hpp"

namespace hf {

// The layout reference resolution for a screen: 1500×720 from a width/height
// ratio of 2.05 up, 1440×720 from 2.0, 1280×720 below.
engine::Vec2 ReferenceResolutionFor(int width, int height);

// Fits a canvas's layout scaler (and its rectangle) to the engine's screen.
void FitCanvas(engine::GameObject* canvas);

}  // namespace hf
