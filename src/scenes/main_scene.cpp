#include "scenes/main_scene.hpp"

#include "core/screen_fit.hpp"
#include "core/user_data.hpp"
#include "scenes/puzzle_screen.hpp"
#include "scenes/widgets.hpp"

namespace hf::scenes {

void BuildMainScene(engine::Engine& e, bool turkish) {
  GameObject* canvas = MakeCanvas(e, "Canvas");
  if (auto* scaler = canvas->GetComponent<engine::CanvasScaler>()) {
    scaler->referenceResolution = ReferenceResolutionFor(e.screenWidth, e.screenHeight);
    canvas->rect.sizeDelta = scaler->referenceResolution;
  }
  MakeFullPanel(canvas, "Background", palette::Background);
  GameObject* menu = MakeObject(canvas, "MainMenu", {0, 0}, canvas->rect.sizeDelta);
  menu->rect.Stretch();
  MakeText(menu, "Title", {0, 250}, {900, 120}, "Harfiyen", 88, palette::Accent);
  MakeText(menu, "Subtitle", {0, 170}, {1000, 60},
           turkish ? "İngilizce kelimeleri harf harf öğren" : "Learn English words letter by letter", 34,
           palette::Muted);
  BuildPuzzleScreen(canvas, turkish);
  // The player state lives for the whole run.
  UserData::Instance();
}

}  // namespace hf::scenes
