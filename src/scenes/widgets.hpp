#pragma once
// Small helpers for building screens: every screen object is created here
// with its name, placement and elements, so scene code reads as a layout.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui.hpp"

namespace hf::scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

// Brand palette shared by every screen.
namespace palette {
inline constexpr Color Background = Color::Rgb(0x1E, 0x2A, 0x4A);
inline constexpr Color Panel = Color::Rgb(0x2C, 0x3E, 0x6B);
inline constexpr Color PanelLight = Color::Rgb(0x3C, 0x55, 0x8F);
inline constexpr Color Accent = Color::Rgb(0xFF, 0xB7, 0x03);
inline constexpr Color Good = Color::Rgb(0x4C, 0xD1, 0x37);
inline constexpr Color Bad = Color::Rgb(0xE6, 0x39, 0x46);
inline constexpr Color Text = Color::Rgb(0xF5, 0xF7, 0xFA);
inline constexpr Color Muted = Color::Rgb(0xA8, 0xB3, 0xCF);
}  // namespace palette

// A canvas root filling the screen, with the layout scaler.
GameObject* MakeCanvas(engine::Engine& e, const std::string& name);

// The size every screen of the main scene is laid out for.
inline constexpr Vec2 kStageSize{1500, 720};

// Keeps a stage of kStageSize whole inside its canvas, whichever reference
// resolution the screen fit chose: the stage is scaled down to fit.
class StageFit : public engine::ComponentOf<StageFit> {
 public:
  HF_COMPONENT_NAME(StageFit)
  void Awake() override { Update(); }
  void Update() override;
};

// A stage under `canvas`, where the screens are built.
GameObject* MakeStage(GameObject* canvas);

// A rectangle at `pos` (centre, y up) of `size` inside `parent`.
GameObject* MakeObject(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size);
// A panel: a rectangle with a picture (default: the rounded panel).
GameObject* MakePanel(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                      Color color = palette::Panel, const std::string& sprite = "panel");
// A full-screen panel covering its parent.
GameObject* MakeFullPanel(GameObject* parent, const std::string& name, Color color = palette::Background,
                          const std::string& sprite = "panel/flat");
engine::Text* MakeText(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& text,
                       int fontSize = 32, Color color = palette::Text,
                       engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
// A button with a label child named "Text". The button is widened, never
// narrowed, so that its label fits with kButtonPadding on either side; the
// label sits inside that padding and shrinks to fit if it still would not.
engine::Button* MakeButton(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                           const std::string& label, std::function<void()> onClick = {},
                           Color color = palette::Accent, const std::string& sprite = "button");
engine::Image* MakeImage(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                         const std::string& sprite, Color color = Color::White());
// A screen's background picture: it fills `parent` and reaches past it on
// every side, so that the bands beside a letterboxed stage (a window of
// another shape than 1500×720) show the screen's own picture, not a flat
// band of another colour.
engine::Image* MakeScreenBackground(GameObject* parent, const std::string& name, const std::string& sprite);

// ---- Layout helpers --------------------------------------------------------
// Screens are placed with these instead of hand-computed offsets, so rows stay
// centred and labels keep clear of their edges whatever the language.

// Room kept between a button's label and its edges, per side.
inline constexpr float kButtonPadding = 18;

// The label size a button's label is drawn at, for a button `height` tall.
int ButtonFontSize(float height);

// A generous estimate of the width `text` takes at `fontSize` (markup tags
// are not counted). Used to size controls before anything is drawn; the
// drawn text still shrinks to fit its box if a font runs wider.
float EstimateTextWidth(std::string_view text, int fontSize, bool bold = true);

// Places `items` side by side, `gap` apart, the whole row centred on `centre`
// (each item keeps its own width). Hidden items take no room when
// `skipHidden` is set, so a row stays centred as controls come and go.
void LayoutRow(const std::vector<GameObject*>& items, Vec2 centre, float gap, bool skipHidden = false);
// The same, top to bottom, centred on `centre`.
void LayoutColumn(const std::vector<GameObject*>& items, Vec2 centre, float gap, bool skipHidden = false);
// A grid of `columns` columns of `cell`-sized slots `gap` apart, filled left
// to right then top to bottom, the whole grid centred on `centre`; a last,
// shorter row is centred too.
void LayoutGrid(const std::vector<GameObject*>& items, Vec2 centre, int columns, Vec2 cell, Vec2 gap);
// The slots of a list laid out row by row: row i's centre, the first row's
// at `first` and each next one `step` lower.
struct ListRows {
  Vec2 first;
  float step = 0;
  constexpr Vec2 At(int i) const { return {first.x, first.y - step * static_cast<float>(i)}; }
};
// The name of the i-th of a list of objects, as its field shows it: "name[i]".
std::string IndexedName(const std::string& name, int i);
// Makes every button in `buttons` as wide as the widest one (for a row of
// choices that should look alike), then lays them out as a centred row.
void UniformRow(const std::vector<engine::Button*>& buttons, Vec2 centre, float gap);
// The same row kept within `within` units: wider labels make every button
// narrower (and their labels shrink), never the row wider.
void UniformRow(const std::vector<engine::Button*>& buttons, Vec2 centre, float gap, float within);

// The labels of `buttons` on one line each, all at one size: the largest
// (up to their own) at which every label fits its button. For a row of
// choices whose longest label would otherwise wrap onto two lines or come
// out smaller than the others.
void OneLineLabels(const std::vector<engine::Button*>& buttons);

// A panel the back key closes. Of the panels shown, the one shown last (the
// one on top) closes first. `onBack` says how it closes; empty: it is hidden.
class BackClosable : public engine::ComponentOf<BackClosable> {
 public:
  HF_COMPONENT_NAME(BackClosable)
  std::function<void()> onBack;
  void OnEnable() override;
  void OnDisable() override;
  void Close();
  // The panel the back key closes now; nullptr when none is shown.
  static BackClosable* Top();

 private:
  static inline std::vector<engine::Ref<BackClosable>> shown_;
};

// A row that stays centred as its controls come and go: every frame its
// shown items are laid out side by side, `gap` apart, centred on `centre`.
class CentredRow : public engine::ComponentOf<CentredRow> {
 public:
  HF_COMPONENT_NAME(CentredRow)
  std::vector<engine::Ref<GameObject>> items;
  Vec2 centre{0, 0};
  float gap = 40;
  void Update() override;
};
// Puts a CentredRow on `holder` for `items`, laid out at once.
CentredRow* MakeCentredRow(GameObject* holder, const std::vector<GameObject*>& items, Vec2 centre, float gap);

// While the panel it is on is shown, the objects in `hidden` are hidden (a
// control of the screen below that would show around the panel); they come
// back as they were when the panel goes.
class HidesWhileShown : public engine::ComponentOf<HidesWhileShown> {
 public:
  HF_COMPONENT_NAME(HidesWhileShown)
  std::vector<engine::Ref<GameObject>> hidden;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::vector<engine::Ref<GameObject>> hid_;
};

// Makes `button` a tab: while it is the chosen one (its component switches
// it off) it is drawn lit in the accent colour with a dark label, not greyed.
void MakeTab(engine::Button* button);

// A modal panel: `root` covers the whole screen with a dimmed backdrop that
// takes every tap behind it; `window` is the panel of `size` centred on it,
// where the content goes. Show and hide `root` (it is named `name`). The back
// key hides it.
struct Modal {
  GameObject* root = nullptr;
  GameObject* window = nullptr;
};
// How a modal looks and starts. The defaults are the dimmed stage colour and
// a window named "Window", shown; the screens of the main menu and of the
// account name their window "Card", dim with black and start hidden.
struct ModalLook {
  Color window = palette::Panel;
  Color backdrop = {palette::Background.r, palette::Background.g, palette::Background.b, 0.6f};
  std::string windowName = "Window";
  // The backdrop is a button as well, so a tap on it goes nowhere else.
  bool backdropButton = false;
  // Hidden from the start: the components added to it afterwards are not
  // enabled before it is first shown.
  bool hidden = false;
};
Modal MakeModal(GameObject* parent, const std::string& name, Vec2 size, const ModalLook& look = {});
// The look of the shaded popups with a card, hidden until they are shown.
ModalLook CardPopup(Color backdrop, Color card = palette::Panel, bool backdropButton = false);

}  // namespace hf::scenes
