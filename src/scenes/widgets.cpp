#include "scenes/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace hf::scenes {

GameObject* MakeCanvas(engine::Engine& e, const std::string& name) {
  GameObject* c = e.CreateObject(name);
  c->rect.anchorMin = {0, 0};
  c->rect.anchorMax = {0, 0};
  c->rect.pivot = {0.5f, 0.5f};
  c->AddComponent<engine::Canvas>();
  auto* scaler = c->AddComponent<engine::CanvasScaler>();
  // StageFit reads its parent's sizeDelta as the room available, so the canvas needs a usable size
  // before a stage is put under it.
  c->rect.sizeDelta = scaler->referenceResolution;
  return c;
}

// The smaller of the two ratios wins, so both sides fit, and the cap of 1 means a stage is never
// enlarged. With room of 1280 by 720 the ratios are 0.853 and 1, so the stage shows at 1280 by
// about 614.
void StageFit::Update() {
  GameObject* g = gameObject();
  if (!g->parent()) return;
  const Vec2 room = g->parent()->rect.sizeDelta;
  const float scale = std::min({1.f, room.x / kStageSize.x, room.y / kStageSize.y});
  g->rect.localScale = {scale, scale, 1};
}

GameObject* MakeStage(GameObject* canvas) {
  GameObject* stage = MakeObject(canvas, "Stage", {0, 0}, kStageSize);
  stage->AddComponent<StageFit>();
  return stage;
}

GameObject* MakeObject(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size) {
  GameObject* g = engine::engine().CreateObject(name, parent);
  g->rect.setAnchoredPosition(pos);
  g->rect.sizeDelta = size;
  return g;
}

GameObject* MakePanel(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, Color color,
                      const std::string& sprite) {
  GameObject* g = MakeObject(parent, name, pos, size);
  auto* img = g->AddComponent<engine::Image>();
  img->sprite = sprite;
  img->color = color;
  return g;
}

GameObject* MakeFullPanel(GameObject* parent, const std::string& name, Color color, const std::string& sprite) {
  GameObject* g = engine::engine().CreateObject(name, parent);
  g->rect.Stretch();
  auto* img = g->AddComponent<engine::Image>();
  img->sprite = sprite;
  img->color = color;
  return g;
}

engine::Text* MakeText(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& text,
                       int fontSize, Color color, engine::TextAnchor align) {
  GameObject* g = MakeObject(parent, name, pos, size);
  auto* t = g->AddComponent<engine::Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = align;
  return t;
}

// 42% of the height, rounded down, but at least 10: a height of 60 gives 25, and a height of 20
// gives 10 instead of 8.
int ButtonFontSize(float height) { return std::max(10, static_cast<int>(height * 0.42f)); }

// Letter widths are fractions of the font size. "Play" adds up to 0.80 + 0.34 + 0.66 + 0.66 =
// 2.46, which at size 25 in bold gives 2.46 * 25 * 1.12, rounded up to 69.
float EstimateTextWidth(std::string_view text, int fontSize, bool bold) {
  // Widest line, counting characters outside markup tags; wide letters (and
  // capitals) count more than narrow ones.
  float widest = 0, line = 0;
  bool inTag = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A '<' with no '>' after it is counted as an ordinary character; otherwise the rest of the
    // text would be taken for a tag and measure nothing.
    if (c == '<' && text.find('>', i) != std::string_view::npos) inTag = true;
    if (inTag) {
      if (c == '>') inTag = false;
      continue;
    }
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
      continue;
    }
    // The lead byte has already counted the whole letter, so a two-byte letter adds one width, not
    // two.
    if ((c & 0xC0) == 0x80) continue;  // continuation byte of a UTF-8 letter
    float w = 0.66f;
    if (c == ' ' || c == '.' || c == ',' || c == 'i' || c == 'l' || c == 'I' || c == '\'' || c == ':') w = 0.34f;
    else if (c == 'm' || c == 'w' || c == 'M' || c == 'W') w = 1.02f;
    else if (c >= 'A' && c <= 'Z') w = 0.80f;
    else if (c >= 0xC0) w = 0.78f;  // Turkish letters and other non-ASCII
    line += w;
  }
  widest = std::max(widest, line);
  return std::ceil(widest * static_cast<float>(fontSize) * (bold ? 1.12f : 1.f));
}

engine::Button* MakeButton(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                           const std::string& label, std::function<void()> onClick, Color color,
                           const std::string& sprite) {
  const int fontSize = ButtonFontSize(size.y);
  // Must come before the panel is made, which takes this size. "Play" on a button 60 tall needs 69
  // + 36 = 105, so a requested width of 80 grows to 105 and one of 200 stays.
  if (!label.empty()) size.x = std::max(size.x, EstimateTextWidth(label, fontSize) + 2 * kButtonPadding);
  GameObject* g = MakePanel(parent, name, pos, size, color, sprite);
  auto* b = g->AddComponent<engine::Button>();
  if (onClick) b->onClick.AddListener(std::move(onClick));
  if (!label.empty()) {
    auto* t = MakeText(g, "Text", {0, 0}, size, label, fontSize, palette::Text);
    auto& r = t->gameObject()->rect;
    r.Stretch();
    // On a stretched rectangle sizeDelta is relative to the parent, so negative values inset the
    // label. The vertical inset is limited to a fifth of the height: a button 60 tall loses 12 in
    // all, not 36, which leaves room for the text.
    r.sizeDelta = {-2 * kButtonPadding, -std::min(2 * kButtonPadding, size.y * 0.2f)};
    t->bold = true;
    t->bestFit = true;
  }
  return b;
}

namespace {

bool Takes(const GameObject* g, bool skipHidden) { return g && (!skipHidden || g->activeSelf()); }

float Extent(const GameObject* g, bool horizontal) {
  const Vec2 s = g->rect.sizeDelta;
  return horizontal ? s.x * g->rect.localScale.x : s.y * g->rect.localScale.y;
}

// Measures first, then places. Both passes must skip the same items, or the row would be off
// centre. Widths 100 and 200 with a gap of 20 around 0 make a total of 320: the row starts at -160
// and the item centres land at -110 and 60.
void LayoutLine(const std::vector<GameObject*>& items, Vec2 centre, float gap, bool skipHidden, bool horizontal) {
  float total = 0;
  int n = 0;
  for (const GameObject* g : items) {
    if (!Takes(g, skipHidden)) continue;
    total += Extent(g, horizontal);
    ++n;
  }
  if (n == 0) return;
  total += gap * static_cast<float>(n - 1);
  // Horizontal rows run left to right; columns run top to bottom (y is up).
  float at = horizontal ? centre.x - total / 2 : centre.y + total / 2;
  for (GameObject* g : items) {
    if (!Takes(g, skipHidden)) continue;
    const float e = Extent(g, horizontal);
    // Positions are of the item's pivot; place its centre.
    const Vec2 pivotShift{(g->rect.pivot.x - 0.5f) * Extent(g, true), (g->rect.pivot.y - 0.5f) * Extent(g, false)};
    if (horizontal) {
      g->rect.setAnchoredPosition({at + e / 2 + pivotShift.x, centre.y + pivotShift.y});
      at += e + gap;
    } else {
      g->rect.setAnchoredPosition({centre.x + pivotShift.x, at - e / 2 + pivotShift.y});
      at -= e + gap;
    }
  }
}

}  // namespace

void LayoutRow(const std::vector<GameObject*>& items, Vec2 centre, float gap, bool skipHidden) {
  LayoutLine(items, centre, gap, skipHidden, true);
}

void LayoutColumn(const std::vector<GameObject*>& items, Vec2 centre, float gap, bool skipHidden) {
  LayoutLine(items, centre, gap, skipHidden, false);
}

// Seven items in three columns make (7 + 2) / 3 = 3 rows, the last holding one centred item. A
// null item leaves its slot empty, where a row would close up. Positions go straight to the pivot,
// so an item sits in the middle of its slot only if its pivot is centred.
void LayoutGrid(const std::vector<GameObject*>& items, Vec2 centre, int columns, Vec2 cell, Vec2 gap) {
  if (items.empty() || columns <= 0) return;
  const int n = static_cast<int>(items.size());
  const int rows = (n + columns - 1) / columns;
  const float height = static_cast<float>(rows) * cell.y + static_cast<float>(rows - 1) * gap.y;
  for (int r = 0; r < rows; ++r) {
    const int inRow = std::min(columns, n - r * columns);
    const float width = static_cast<float>(inRow) * cell.x + static_cast<float>(inRow - 1) * gap.x;
    const float y = centre.y + height / 2 - cell.y / 2 - static_cast<float>(r) * (cell.y + gap.y);
    for (int c = 0; c < inRow; ++c) {
      GameObject* g = items[static_cast<size_t>(r * columns + c)];
      if (!g) continue;
      const float x = centre.x - width / 2 + cell.x / 2 + static_cast<float>(c) * (cell.x + gap.x);
      g->rect.setAnchoredPosition({x, y});
    }
  }
}

std::string IndexedName(const std::string& name, int i) { return name + "[" + std::to_string(i) + "]"; }

// Needs non-null buttons. Hidden ones count towards the widest and keep their place in the row.
void UniformRow(const std::vector<engine::Button*>& buttons, Vec2 centre, float gap) {
  float widest = 0;
  for (const engine::Button* b : buttons) widest = std::max(widest, b->gameObject()->rect.sizeDelta.x);
  std::vector<GameObject*> items;
  for (engine::Button* b : buttons) {
    b->gameObject()->rect.sizeDelta.x = widest;
    items.push_back(b->gameObject());
  }
  LayoutRow(items, centre, gap);
}

void UniformRow(const std::vector<engine::Button*>& buttons, Vec2 centre, float gap, float within) {
  UniformRow(buttons, centre, gap);
  if (buttons.empty()) return;
  const float n = static_cast<float>(buttons.size());
  const float total = n * buttons.front()->gameObject()->rect.sizeDelta.x + (n - 1) * gap;
  if (total <= within) return;
  // Narrowed to the room there is: the labels shrink to fit.
  std::vector<GameObject*> items;
  for (engine::Button* b : buttons) {
    b->gameObject()->rect.sizeDelta.x = (within - (n - 1) * gap) / n;
    items.push_back(b->gameObject());
  }
  LayoutRow(items, centre, gap);
}

void OneLineLabels(const std::vector<engine::Button*>& buttons) {
  std::vector<engine::Text*> labels;
  int size = 0;
  for (engine::Button* b : buttons) {
    GameObject* g = b ? b->gameObject()->Find("Text") : nullptr;
    auto* text = g ? g->GetComponent<engine::Text>() : nullptr;
    if (!text) continue;
    const float room = b->gameObject()->rect.sizeDelta.x - 2 * kButtonPadding;
    int fits = text->fontSize;
    while (fits > 10 && EstimateTextWidth(text->text, fits, text->bold) > room) --fits;
    size = labels.empty() ? fits : std::min(size, fits);
    labels.push_back(text);
  }
  for (engine::Text* t : labels) {
    t->fontSize = size;
    t->wrap = false;
  }
}

void CentredRow::Update() {
  std::vector<GameObject*> shown;
  for (auto& item : items)
    if (GameObject* g = item.get()) shown.push_back(g);
  LayoutRow(shown, centre, gap, /*skipHidden=*/true);
}

CentredRow* MakeCentredRow(GameObject* holder, const std::vector<GameObject*>& items, Vec2 centre, float gap) {
  auto* row = holder->AddComponent<CentredRow>();
  for (GameObject* g : items) row->items.emplace_back(g);
  row->centre = centre;
  row->gap = gap;
  // The items, centre and gap are set only after the component is added, so this call lays the row
  // out with them without waiting for the next frame.
  row->Update();
  return row;
}

namespace {
// The chosen tab's colours, followed every frame (the tab's component turns
// it off and on).
class TabLook : public engine::ComponentOf<TabLook> {
 public:
  HF_COMPONENT_NAME(TabLook)
  Color normal = palette::PanelLight;
  void Update() override {
    auto* b = gameObject()->GetComponent<engine::Button>();
    auto* img = gameObject()->GetComponent<engine::Image>();
    if (!b || !img) return;
    const bool chosen = !b->interactable;
    img->color = chosen ? palette::Accent : normal;
    if (GameObject* label = gameObject()->Find("Text"))
      if (auto* t = label->GetComponent<engine::Text>()) t->color = chosen ? palette::Background : palette::Text;
  }
};
}  // namespace

void MakeTab(engine::Button* button) {
  if (!button) return;
  button->chosenWhenOff = true;
  auto* look = button->gameObject()->AddComponent<TabLook>();
  if (auto* img = button->gameObject()->GetComponent<engine::Image>()) look->normal = img->color;
}

void HidesWhileShown::OnEnable() {
  hid_.clear();
  for (auto& g : hidden) {
    // Only objects showing at this moment are noted, so one that was already hidden stays hidden
    // when the panel goes.
    if (GameObject* o = g.get(); o && o->activeSelf()) {
      o->SetActive(false);
      hid_.emplace_back(o);
    }
  }
}

void HidesWhileShown::OnDisable() {
  for (auto& g : hid_)
    if (GameObject* o = g.get()) o->SetActive(true);
  hid_.clear();
}

void BackClosable::OnEnable() {
  // Drops any earlier entry for this panel, so it is listed once and moves to the end, which is
  // the top.
  OnDisable();
  shown_.push_back(engine::Ref<BackClosable>(this));
}

void BackClosable::OnDisable() {
  std::erase_if(shown_, [this](const engine::Ref<BackClosable>& r) { return !r || r.get() == this; });
}

void BackClosable::Close() {
  if (onBack) {
    // The action may hide this panel or others; it runs once.
    const std::function<void()> action = onBack;
    action();
  } else {
    gameObject()->SetActive(false);
  }
}

// Searches from the newest entry back, passing over panels that are gone or sit under a hidden
// parent.
BackClosable* BackClosable::Top() {
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it)
    if (*it && (*it)->gameObject()->activeInHierarchy()) return it->get();
  return nullptr;
}

Modal MakeModal(GameObject* parent, const std::string& name, Vec2 size, const ModalLook& look) {
  Modal m;
  // The backdrop is an image that takes taps, so nothing behind it can be
  // pressed while the modal shows.
  m.root = MakeFullPanel(parent, name, look.backdrop);
  if (look.backdropButton) m.root->AddComponent<engine::Button>();
  // Wider than the stage, so the letterbox beside a scaled stage is dimmed too.
  m.root->rect.sizeDelta = {3000, 3000};
  m.window = MakePanel(m.root, look.windowName, {0, 0}, size, look.window);
  m.root->AddComponent<BackClosable>();
  if (look.hidden) m.root->SetActive(false);
  return m;
}

ModalLook CardPopup(Color backdrop, Color card, bool backdropButton) {
  ModalLook look;
  look.window = card;
  look.backdrop = backdrop;
  look.windowName = "Card";
  look.backdropButton = backdropButton;
  look.hidden = true;
  return look;
}

engine::Image* MakeScreenBackground(GameObject* parent, const std::string& name, const std::string& sprite) {
  engine::Image* img = MakeImage(parent, name, {0, 0}, {0, 0}, sprite);
  img->gameObject()->rect.Stretch();
  // Room for the bands of windows from 4:3 to 21:9 around the stage.
  img->gameObject()->rect.sizeDelta = {1400, 700};
  return img;
}

engine::Image* MakeImage(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                         const std::string& sprite, Color color) {
  GameObject* g = MakeObject(parent, name, pos, size);
  auto* img = g->AddComponent<engine::Image>();
  img->sprite = sprite;
  img->color = color;
  // Pictures let taps through, so one laid over a button does not block it; the modal backdrop
  // does the opposite.
  img->raycastTarget = false;
  return img;
}

}  // namespace hf::scenes
