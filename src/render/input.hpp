#pragma once
// Pointer and keyboard input as the window delivers it, turned into taps,
// button looks, slider drags and typing. Coordinates are output pixels.
//
// A press on a button shows it pressed; the tap happens on release over the
// same object (so sliding off cancels it). A tap goes to the topmost object
// that takes it (Renderer::HitTest): a letter tile's own component selects
// or swaps it, a button presses itself when interactable. A tap on an input
// field focuses it for typing; a tap elsewhere ends the edit.
#include "platform/engine/engine.hpp"
#include "platform/engine/ui.hpp"
#include "render/renderer.hpp"

namespace hf::render {

// The first character of a UTF-8 text; 0 when it is empty or malformed.
char32_t FirstLetter(const std::string& utf8);

class PointerInput {
 public:
  PointerInput(Renderer& renderer, engine::Engine& engine) : renderer_(renderer), engine_(engine) {}

  void SetOutputSize(int w, int h) { w_ = w, h_ = h; }
  void Down(float x, float y);
  void Move(float x, float y);
  void Up(float x, float y);
  // The pointer left the window.
  void Leave();

  // Typing into the focused input field (UTF-8).
  void Type(const std::string& utf8);
  void Backspace();
  void Enter();
  engine::InputField* focused() const { return focused_.get(); }
  // Whether typed text goes into a field now (otherwise letters play).
  bool TypesIntoField() const;

 private:
  void SetHover(engine::Button* b);
  void Focus(engine::InputField* f);
  void DragSlider(float x);

  Renderer& renderer_;
  engine::Engine& engine_;
  int w_ = 1500, h_ = 720;
  engine::Ref<engine::GameObject> downOn_;
  engine::Ref<engine::Button> pressed_;
  engine::Ref<engine::Button> hovered_;
  engine::Ref<engine::Slider> dragging_;
  engine::Ref<engine::InputField> focused_;
};

}  // namespace hf::render
