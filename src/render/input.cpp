/*
 * Turns pointer and typing events into changes on the engine's UI objects. A press records the
 * object under it, and the release compares that with what is under the pointer then: the same
 * object gets a tap, a different one is offered as a drop target. A slider drag takes over moves
 * and the release until it ends. Focus moves on each press and decides which field typing edits.
 */
#include "render/input.hpp"

#include <algorithm>

namespace hf::render {

// The lead byte gives the length and the first bits, and each continuation byte adds six: C5 9F
// gives 5, then 5 * 64 + 31 = 351, U+015F.
char32_t FirstLetter(const std::string& s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return cp;
}
void PointerInput::SetHover(engine::Button* b) {
  if (hovered_.get() == b) return;
  if (auto* old = hovered_.get()) old->hovered = false;
  hovered_ = b;
  if (b) b->hovered = true;
}

// Refocusing the same field returns early, so a second press on it doesn't end the edit.
void PointerInput::Focus(engine::InputField* f) {
  engine::InputField* old = focused_.get();
  if (old == f) return;
  if (old) {
    old->focused = false;
    old->onEndEdit.Invoke(old->text);
  }
  focused_ = f;
  if (f) f->focused = true;
}

void PointerInput::DragSlider(float x) {
  engine::Slider* s = dragging_.get();
  if (!s) return;
  const DrawNode* n = renderer_.NodeOf(s->gameObject());
  if (!n) return;
  float knob = n->h * 0.9f;
  // The knob's centre travels the width less one knob. With w 200 and h 20 the knob is 18, so x
  // 100 from the left gives 91 / 182 = 0.5. The floor of 1 prevents division by zero.
  float f = std::clamp((x - n->x - knob / 2) / std::max(1.f, n->w - knob), 0.f, 1.f);
  s->SetValue(s->minValue + f * (s->maxValue - s->minValue));
}

void PointerInput::Down(float x, float y) {
  engine::GameObject* g = renderer_.HitTest(engine_, w_, h_, x, y);
  downOn_ = g;
  if (auto* old = pressed_.get()) old->pressed = false;
  pressed_ = nullptr;
  if (!g) {
    Focus(nullptr);
    return;
  }
  if (auto* b = g->GetComponent<engine::Button>(); b && b->interactable) {
    b->pressed = true;
    pressed_ = b;
  }
  if (auto* s = g->GetComponent<engine::Slider>(); s && s->interactable) {
    dragging_ = s;
    DragSlider(x);
  }
  auto* f = g->GetComponent<engine::InputField>();
  Focus(f && f->interactable ? f : nullptr);
}

void PointerInput::Move(float x, float y) {
  if (dragging_) {
    DragSlider(x);
    return;
  }
  engine::GameObject* g = renderer_.HitTest(engine_, w_, h_, x, y);
  engine::Button* b = g ? g->GetComponent<engine::Button>() : nullptr;
  SetHover(b);
  // A pressed button looks pressed only while the pointer stays on it.
  if (auto* p = pressed_.get()) p->pressed = (g == downOn_.get());
}

void PointerInput::Up(float x, float y) {
  if (auto* p = pressed_.get()) p->pressed = false;
  pressed_ = nullptr;
  if (dragging_) {
    dragging_ = nullptr;
    downOn_ = nullptr;
    return;
  }
  engine::GameObject* g = renderer_.HitTest(engine_, w_, h_, x, y);
  engine::GameObject* down = downOn_.get();
  downOn_ = nullptr;
  if (g && g == down) {
    DeliverTap(g);
  } else if (g && down && !down->IsDestroyed()) {
    // A copy, so a handler that changes the object's component list can't disturb this loop; the
    // first component to accept the drop ends it.
    auto comps = down->components();
    for (auto& c : comps)
      if (c->isActiveAndEnabled() && c->OnDragOnto(g)) break;
  }
}

bool PointerInput::TypesIntoField() const {
  engine::InputField* f = focused_.get();
  return f && f->interactable && f->gameObject()->activeInHierarchy();
}

// Keeps pressed_ and downOn_, so moving back onto the button shows it pressed again.
void PointerInput::Leave() {
  SetHover(nullptr);
  if (auto* p = pressed_.get()) p->pressed = false;
}

void PointerInput::Type(const std::string& utf8) {
  engine::InputField* f = focused_.get();
  if (!f || !f->interactable || !f->gameObject()->activeInHierarchy()) return;
  std::string next = f->text;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    // Checked per character, so long input is cut at the limit, not refused whole.
    if (f->characterLimit > 0 && engine::Utf8Length(next) >= static_cast<size_t>(f->characterLimit)) break;
    next += utf8.substr(i, n);
    i += n;
  }
  if (next != f->text) {
    f->text = next;
    f->onValueChanged.Invoke(f->text);
  }
}

void PointerInput::Backspace() {
  engine::InputField* f = focused_.get();
  if (!f || !f->interactable || f->text.empty()) return;
  // Steps back over continuation bytes to remove one whole character: 61 C5 9F becomes 61.
  size_t end = f->text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(f->text[end]) & 0xC0) == 0x80) --end;
  f->text.erase(end);
  f->onValueChanged.Invoke(f->text);
}

void PointerInput::Enter() { Focus(nullptr); }

}  // namespace hf::render
