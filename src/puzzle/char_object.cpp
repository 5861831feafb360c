/*
 * Runs one letter tile: a tap flips its selection and face and then reports to the shared
 * WordScramble, while a drop onto another tile asks it for a swap. Clicks and the "Select"
 * operation take the same path through Select(). Without a WordScramble a tile still toggles, but
 * drops are refused.
 */
#include "puzzle/char_object.hpp"

#include "platform/engine/inspect.hpp"
#include "puzzle/word.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

CharObject::CharObject() { RegisterOperations(); }

// text and image are left empty, so the copy never writes to the template's elements. The
// operation captures this, so the copy registers its own.
CharObject::CharObject(const CharObject& o)
    : engine::ComponentOf<CharObject>(o),
      character(o.character),
      index(o.index),
      normalColor(o.normalColor),
      selectedColor(o.selectedColor),
      img1(o.img1),
      img2(o.img2),
      isSelected(o.isSelected) {
  RegisterOperations();
}

void CharObject::RegisterOperations() { Operation("Select", [this] { Select(); }); }

void CharObject::FindElements() {
  engine::GameObject* g = gameObject();
  if (!g) return;
  if (auto* t = g->Find("Text")) text = t->GetComponent<engine::Text>();
  image = g->GetComponent<engine::Image>();
}

void CharObject::Awake() { FindElements(); }

CharObject* CharObject::Init(char16_t c) {
  character = c;
  // Init may come before Awake, so the elements are looked up here if still missing.
  if (!text) FindElements();
  if (text) text->text = puzzle::ToUtf8(c);
  gameObject()->SetActive(true);
  return this;
}

void CharObject::Select() {
  WordScramble* ws = WordScramble::main.get();
  const bool wasSelected = isSelected;
  // A solved row, or one whose time is up, takes no more taps until the
  // next word is shown.
  if (!wasSelected && ws && !ws->AcceptsTaps()) return;
  // The flag and the face change before the call, so WordScramble sees the tile in its new state.
  // Deselecting skips the AcceptsTaps test above.
  isSelected = !isSelected;
  if (wasSelected) {
    if (image) image->sprite = img2;
    if (ws) ws->UnSelect();
  } else {
    if (image) image->sprite = img1;
    if (ws) ws->Select(this);
  }
}

bool CharObject::OnDragOnto(engine::GameObject* target) {
  CharObject* other = target ? target->GetComponent<CharObject>() : nullptr;
  WordScramble* ws = WordScramble::main.get();
  if (!other || other == this || !ws) return false;
  ws->DragSwap(this, other);
  return true;
}

void CharObject::Inspect(engine::Inspector& out) const {
  out.Field("character", puzzle::ToUtf8(character));
  out.Field("text", text ? text->gameObject() : nullptr);
  auto& in = out.Object("rectTransform");
  if (gameObject()) {
    in.Field("x", gameObject()->rect.position.x);
    in.Field("y", gameObject()->rect.position.y);
  }
  out.Field("index", index);
  out.Field("image", image ? image->gameObject() : nullptr);
  out.Field("img1", img1);
  out.Field("img2", img2);
  out.Field("isSelected", isSelected);
}

}  // namespace hf
