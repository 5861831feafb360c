// harfiyen-icons: draws the game's icon with the game's own pictures (a
// rounded panel and three letter tiles spelling "HRF", the middle one
// picked) and writes it as PNG files of the sizes given.
//
//   harfiyen-icons OUT_DIR SIZE...   writes OUT_DIR/harfiyen-SIZE.png
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"
#include "render/renderer.hpp"

namespace {

using hf::engine::Color;
using hf::engine::GameObject;

GameObject* Picture(hf::engine::Engine& e, GameObject* parent, const std::string& name, hf::engine::Vec2 pos,
                    hf::engine::Vec2 size, const std::string& sprite, Color color) {
  GameObject* g = e.CreateObject(name, parent);
  g->rect.setAnchoredPosition(pos);
  g->rect.sizeDelta = size;
  auto* img = g->AddComponent<hf::engine::Image>();
  img->sprite = sprite;
  img->color = color;
  return g;
}

void Letter(hf::engine::Engine& e, GameObject* tile, const std::string& letter) {
  GameObject* g = e.CreateObject("Text", tile);
  g->rect.Stretch();
  auto* t = g->AddComponent<hf::engine::Text>();
  t->text = letter;
  t->fontSize = 64;
  t->bold = true;
  t->color = Color::Rgb(0x1E, 0x2A, 0x4A);
}

// The icon on a 256-unit canvas; the renderer scales it to each size.
void BuildIcon(hf::engine::Engine& e) {
  GameObject* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<hf::engine::Canvas>();
  canvas->AddComponent<hf::engine::CanvasScaler>()->referenceResolution = {256, 256};
  canvas->rect.sizeDelta = {256, 256};
  // The frame is drawn on black, so the icon is a full square.
  Picture(e, canvas, "Back", {0, 0}, {256, 256}, "panel/flat", Color::Rgb(0x1E, 0x2A, 0x4A));
  Picture(e, canvas, "Face", {0, 0}, {240, 240}, "panel", Color::Rgb(0x2C, 0x3E, 0x6B));
  const char* letters[] = {"H", "R", "F"};
  for (int i = 0; i < 3; ++i) {
    const bool picked = i == 1;
    GameObject* tile = Picture(e, canvas, std::string("Tile") + letters[i], {(i - 1) * 76.f, picked ? 14.f : -6.f},
                               {70, 84}, picked ? "tile/selected" : "tile", Color::White());
    Letter(e, tile, letters[i]);
  }
  Picture(e, canvas, "Underline", {0, -78}, {196, 14}, "panel/round", Color::Rgb(0xFF, 0xB7, 0x03));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: harfiyen-icons OUT_DIR SIZE...\n";
    return 2;
  }
  hf::log::SetQuiet(true);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  hf::engine::Engine e;
  BuildIcon(e);
  hf::render::Renderer renderer("");
  if (!renderer.fontLoaded()) {
    std::cerr << "harfiyen-icons: no font for the letters\n";
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 16 || size > 1024) {
      std::cerr << "harfiyen-icons: bad size " << argv[i] << "\n";
      return 2;
    }
    e.screenWidth = size;
    e.screenHeight = size;
    std::string error;
    const auto file = out / ("harfiyen-" + std::to_string(size) + ".png");
    if (!renderer.SavePng(e, size, size, file.string(), &error)) {
      std::cerr << "harfiyen-icons: " << file.string() << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}
