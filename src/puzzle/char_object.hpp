#pragma once
// One letter tile of the puzzle row.
#include <cstdint>
#include <string>

#include "platform/engine/object.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

class CharObject : public engine::ComponentOf<CharObject> {
 public:
  HF_COMPONENT_NAME(CharObject)
  CharObject();
  // Tiles are made from a template: the copy keeps the plain fields and finds
  // its own elements when it wakes.
  CharObject(const CharObject& o);

  char16_t character = u' ';
  engine::Ref<engine::Text> text;  // the child "Text"
  // The tile's placement rectangle (its object's).
  engine::RectTransform& rectTransform() const { return gameObject()->rect; }
  int32_t index = 0;                 // position in the row, kept by the layout
  engine::Ref<engine::Image> image;  // the tile's face
  engine::Color normalColor = engine::Color::White();
  engine::Color selectedColor = engine::Color::White();
  std::string img1 = "tile/selected";  // face of a selected tile
  std::string img2 = "tile";           // face of a tile that is not selected
  bool isSelected = false;

  void Awake() override;
  void OnPointerClick() override { Select(); }
  // Dropped onto another tile of the row: the two swap as two taps would.
  bool OnDragOnto(engine::GameObject* target) override;

  // Takes the letter, shows it and brings the tile up; returns the tile.
  CharObject* Init(char16_t c);
  // The tap handler: selects, or deselects a selected tile.
  void Select();

  void Inspect(engine::Inspector& out) const override;

 private:
  void RegisterOperations();
  void FindElements();
};

}  // namespace hf
