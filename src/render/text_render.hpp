#pragma once
// Texts drawn with a TrueType font (DejaVu Sans by default): colour markup,
// line breaks, alignment, word wrap and shrink-to-fit. The caller caches
// what is rendered under Key().
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/ui.hpp"
#include "platform/text/markup.hpp"

struct SDL_Surface;

namespace hf::render {

struct TextRequest {
  std::string text;  // with markup
  int fontPx = 32;   // largest size, in pixels
  int minPx = 10;    // smallest size when shrinking to fit
  bool bestFit = true;
  bool bold = false;
  bool wrap = true;
  int boxW = 100, boxH = 40;  // the text's rectangle in pixels
  engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter;
  text::Rgba color;         // colour of text outside colour tags
  bool silhouette = false;  // every glyph white (outline and shadow effects)
};

struct RenderedText {
  // Sizes and offsets are in pixels.
  SDL_Surface* surface = nullptr;  // the caller's to free; null for an empty text
  int offsetX = 0, offsetY = 0;    // where the surface's corner sits relative to the box's top left
  int fontPx = 0;                  // the size used after shrinking
  int contentW = 0, contentH = 0;  // the lines' extent
};

class TextRenderer {
 public:
  // `fontPath` empty: $HARFIYEN_FONT, then DejaVu Sans in the system's fonts.
  explicit TextRenderer(const std::string& fontPath);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  bool ok() const;
  const std::string& fontPath() const;
  // Null surface when there is nothing to draw or no font.
  RenderedText Render(const TextRequest& request);
  // Everything that changes how a request looks.
  static std::string Key(const TextRequest& request);

  static std::string ResolveFontPath(const std::string& given);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Composites `src` over `dst` at (x, y), both 32-bit ARGB with straight alpha.
void BlendOver(SDL_Surface* dst, SDL_Surface* src, int x, int y);

}  // namespace hf::render
