/*
 * Picks a layout resolution from the screen's shape and gives it to both the canvas scaler and the
 * canvas rectangle.
 */
#include "core/screen_fit.hpp"

#include "platform/engine/engine.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

engine::Vec2 ReferenceResolutionFor(int width, int height) {
  // A height of 0 or less counts as ratio 0 and ends at 1280×720.
  double ratio = height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 0.0;
  // A ratio of 2.07 passes this test and the next, so this one must come first.
  if (ratio >= 2.05) return {1500, 720};
  if (ratio >= 2.0 && ratio < 2.1) return {1440, 720};
  return {1280, 720};
}

void FitCanvas(engine::GameObject* canvas) {
  if (!canvas) return;
  auto* scaler = canvas->GetComponent<engine::CanvasScaler>();
  if (!scaler) return;
  const auto& e = engine::engine();
  scaler->referenceResolution = ReferenceResolutionFor(e.screenWidth, e.screenHeight);
  canvas->rect.sizeDelta = scaler->referenceResolution;
}

}  // namespace hf
