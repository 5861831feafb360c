#include "core/screen_fit.hpp"

namespace hf {

engine::Vec2 ReferenceResolutionFor(int width, int height) {
  double ratio = height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 0.0;
  if (ratio >= 2.05) return {1500, 720};
  if (ratio >= 2.0 && ratio < 2.1) return {1440, 720};
  return {1280, 720};
}

}  // namespace hf
