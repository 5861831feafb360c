/*
 * Fills an engine scene with one fixed screen for a renderer to draw. The helpers build on one
 * another: a bare placed object receives an image or a text, and a button is a tinted image with a
 * text child. BuildShowcase makes the canvas first and then each panel before its contents, since
 * a child needs its parent's pointer. Positions are offsets within the parent, and the tests find
 * some objects by name, so those names must stay.
 */
#include "showcase.hpp"

#include "platform/engine/ui.hpp"

namespace hf::render::testing {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

constexpr Color kPanel = Color::Rgb(0x2C, 0x3E, 0x6B);
constexpr Color kAccent = Color::Rgb(0xFF, 0xB7, 0x03);
constexpr Color kText = Color::Rgb(0xF5, 0xF7, 0xFA);
constexpr Color kInk = Color::Rgb(0x1E, 0x2A, 0x4A);

GameObject* Obj(engine::Engine& e, GameObject* parent, const std::string& name, Vec2 pos, Vec2 size) {
  GameObject* g = e.CreateObject(name, parent);
  g->rect.setAnchoredPosition(pos);
  g->rect.sizeDelta = size;
  return g;
}

// Returns the Image, so a caller that wants to hang children on the picture goes through
// gameObject().
engine::Image* Pic(engine::Engine& e, GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                   const std::string& sprite, Color c = Color::White()) {
  auto* img = Obj(e, parent, name, pos, size)->AddComponent<engine::Image>();
  img->sprite = sprite;
  img->color = c;
  return img;
}

engine::Text* Label(engine::Engine& e, GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                    const std::string& text, int fontSize, Color c = kText,
                    engine::TextAnchor align = engine::TextAnchor::MiddleCenter) {
  auto* t = Obj(e, parent, name, pos, size)->AddComponent<engine::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = c;
  t->alignment = align;
  return t;
}

// The Button comes back to the caller so that its state can be set, as is done for hovered and
// interactable below.
engine::Button* Btn(engine::Engine& e, GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                    const std::string& label, Color c) {
  auto* img = Pic(e, parent, name, pos, size, "button", c);
  auto* b = img->gameObject()->AddComponent<engine::Button>();
  // Font size is 42% of the button's height, cut to a whole number: a height of 64 gives 26.88,
  // hence 26.
  auto* t = Label(e, img->gameObject(), "Text", {0, 3}, size, label, static_cast<int>(size.y * 0.42f));
  t->bold = true;
  return b;
}

}  // namespace

void BuildShowcase(engine::Engine& e) {
  GameObject* canvas = e.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::CanvasScaler>()->referenceResolution = {1500, 720};
  canvas->rect.sizeDelta = {1500, 720};
  auto* bg = Pic(e, canvas, "Background", {0, 0}, {0, 0}, "bg/main");
  bg->gameObject()->rect.Stretch();

  // Top bar: player, hearts, title.
  GameObject* top = Pic(e, canvas, "TopBar", {0, 318}, {1460, 70}, "panel", kPanel)->gameObject();
  Pic(e, top, "avatar", {-690, 0}, {58, 58}, "avatar/15");
  Label(e, top, "username", {-560, 0}, {200, 50}, "Zeynep", 30, kText, engine::TextAnchor::MiddleLeft);
  Label(e, top, "seviye", {-330, 0}, {240, 50}, "Seviye <color=yellow>12</color> · <color=cyan>Novice</color>", 26);
  // Centres run from 100 to 460 in steps of 40. Hearts 0 to 6 are red and 7 to 9 black; the test
  // samples 0 and 9, so the split must stay between them.
  for (int i = 0; i < 10; ++i)
    Pic(e, top, "haks[" + std::to_string(i) + "]", {100.f + i * 40, 0}, {34, 34}, "heart",
        i < 7 ? Color{1, 0, 0, 1} : Color{0, 0, 0, 1});
  Pic(e, top, "flag", {650, 0}, {66, 44}, "flag/tr");

  // The puzzle panel.
  GameObject* quiz = Pic(e, canvas, "QuizPanel", {0, 60}, {1100, 420}, "panel", Color::Rgb(0x24, 0x33, 0x5C))->gameObject();
  Label(e, quiz, "title", {0, 178}, {1000, 56}, "Kelime öğren, harfleri diz! ÇĞİÖŞÜ çğıöşü", 36, kAccent)->bold = true;
  Label(e, quiz, "kategorii", {0, 122}, {1000, 50}, "Level 3: <color=lime>Animals</color>", 34);
  Label(e, quiz, "kat2", {0, 76}, {1000, 44}, "Anlamı: <color=yellow> kedi, sevimli bir hayvan</color>", 30);
  const char* marks[5] = {"mark/right", "mark/right", "mark/wrong", "mark/empty", "mark/empty"};
  for (int i = 0; i < 5; ++i) Pic(e, quiz, "besliIcons[" + std::to_string(i) + "]", {-480.f + i * 52, 122}, {40, 40}, marks[i]);
  Label(e, quiz, "süreText", {470, 122}, {120, 56}, "<color=lime>45</color>", 44)->bold = true;
  Pic(e, quiz, "bg", {0, -40}, {820, 170}, "frame", Color::Rgb(0x8E, 0xCA, 0xE6));
  const char* letters = "KEDİ";
  // One string per letter, because İ takes two bytes in UTF-8 and picking single bytes would cut
  // it in half.
  const char* letterUtf8[4] = {"K", "E", "D", "İ"};
  (void)letters;
  // Tile centres fall at -255, -85, 85 and 255, symmetric about the panel, with 20 units between
  // tiles 150 wide.
  for (int i = 0; i < 4; ++i) {
    // The test reads the selected colour from charObjects[1], so this index and that name go
    // together.
    bool selected = i == 1;
    auto* face = Pic(e, quiz, "charObjects[" + std::to_string(i) + "]", {-255.f + i * 170, -40}, {150, 150},
                     selected ? "tile/selected" : "tile");
    auto* outline = face->gameObject()->AddComponent<engine::Outline>();
    outline->effectColor = {0, 0, 0, 0.35f};
    face->gameObject()->AddComponent<engine::Shadow>()->effectColor = {0, 0, 0, 0.35f};
    auto* t = Label(e, face->gameObject(), "Text", {0, 4}, {150, 150}, letterUtf8[i], 96, kInk);
    t->bold = true;
    t->bestFit = false;
  }
  Btn(e, quiz, "katJoker", {-300, -175}, {240, 64}, "Anlam", Color::Rgb(0x3A, 0x86, 0xFF));
  // State is set directly on the component, without any input, so the three buttons show normal,
  // hovered and disabled side by side.
  Btn(e, quiz, "anlamJoker", {0, -175}, {240, 64}, "Kategori", Color::Rgb(0x2D, 0xC6, 0x53))->hovered = true;
  Btn(e, quiz, "pasJoker", {300, -175}, {240, 64}, "Pas Geç", Color::Rgb(0xE6, 0x39, 0x46))->interactable = false;

  // Side columns: level icons and avatars.
  GameObject* left = Pic(e, canvas, "LevelIcons", {-640, 60}, {170, 420}, "panel", kPanel)->gameObject();
  // Four to a row: the remainder picks the column, whole-number division the row. Icon 25 lands in
  // column 1, row 6, at (-18, -156); its lower edge at -173 just clears the caption's box, which
  // starts at -175, so an eighth row would not fit.
  for (int i = 0; i < 26; ++i)
    Pic(e, left, "levelicon" + std::to_string(i), {-54.f + (i % 4) * 36, 180.f - (i / 4) * 56}, {34, 34},
        "levelicon/" + std::to_string(i));
  Label(e, left, "caption", {0, -190}, {160, 30}, "Kategoriler", 20, kText);
  GameObject* right = Pic(e, canvas, "Avatars", {640, 60}, {170, 420}, "panel", kPanel)->gameObject();
  for (int i = 0; i < 24; ++i)
    Pic(e, right, "avatar" + std::to_string(i), {-54.f + (i % 4) * 36, 180.f - (i / 4) * 56}, {34, 34},
        "avatar/" + std::to_string(i));
  Label(e, right, "caption", {0, -190}, {160, 30}, "Resimler", 20, kText);

  // Flags and symbols along the bottom.
  GameObject* bottom = Pic(e, canvas, "Bottom", {0, -260}, {1460, 170}, "panel", kPanel)->gameObject();
  const char* flags[] = {"tr", "az", "gb", "us", "de", "fr", "it", "es", "jp", "kr", "cn", "br", "ca", "gr", "se",
                         "ch", "za", "in", "sa", "zz"};
  // Centres run from -665 to 665. The bound of 20 is the list's length written out, so it must
  // change with the list.
  for (int i = 0; i < 20; ++i) Pic(e, bottom, std::string("flag_") + flags[i], {-665.f + i * 70, 40}, {60, 40}, std::string("flag/") + flags[i]);
  const char* symbols[] = {"lock", "star", "star/empty", "trophy", "clock", "gear", "close", "back", "play",
                           "sound/on", "sound/off", "music", "joker/category", "joker/meaning", "joker/pass", "heart/empty"};
  for (int i = 0; i < 16; ++i) Pic(e, bottom, std::string("sym_") + symbols[i], {-665.f + i * 48, -30}, {40, 40}, symbols[i]);
  // This box spans 10 to 710 and overlaps the last symbols, which reach 75; right alignment sets
  // the text against the far end.
  Label(e, bottom, "info", {360, -30}, {700, 60},
        "<color=orange>Süre:</color> <color=cyan>45 sn</color>  <color=red>Kaybettin!</color> "
        "<color==white>Tamam</color> <color=green>✓ ★ ♥ → …</color>",
        28, kText, engine::TextAnchor::MiddleRight);
}

}  // namespace hf::render::testing
