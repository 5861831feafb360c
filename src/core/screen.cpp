/*
 * Reads and changes text, sprites, colours, animations and buttons on screen objects. SetText and
 * GetText share TextOf, while SetSprite and SetColor share ImageOf. Components are looked up on
 * each call and not kept, and a missing text, image or button turns a write into nothing.
 */
#include "core/screen.hpp"

namespace hf {

engine::Text* TextOf(const ObjRef& obj) {
  if (!obj) return nullptr;
  if (auto* t = obj->GetComponent<engine::Text>()) return t;
  return obj->GetComponentInChildren<engine::Text>(true);
}

void SetText(const ObjRef& obj, const std::string& text) {
  if (auto* t = TextOf(obj)) t->text = text;
}

std::string GetText(const ObjRef& obj) {
  auto* t = TextOf(obj);
  return t ? t->text : std::string();
}

void SetActive(const ObjRef& obj, bool on) {
  if (obj) obj->SetActive(on);
}

bool IsActive(const ObjRef& obj) { return obj && obj->activeInHierarchy(); }

engine::Image* ImageOf(const ObjRef& obj) { return obj ? obj->GetComponent<engine::Image>() : nullptr; }

void SetSprite(const ObjRef& obj, const std::string& sprite) {
  if (auto* i = ImageOf(obj)) i->sprite = sprite;
}

void SetColor(const ObjRef& obj, engine::Color color) {
  if (auto* i = ImageOf(obj)) i->color = color;
}

void PlayAnimation(const ObjRef& obj, const std::string& name) {
  if (!obj) return;
  auto* a = obj->GetComponent<engine::Animation>();
  // A missing Animation is added here rather than skipped, so the next call finds it.
  if (!a) a = obj->AddComponent<engine::Animation>();
  a->Play(name);
}

void SetInteractable(const ObjRef& obj, bool on) {
  if (!obj) return;
  if (auto* b = obj->GetComponent<engine::Button>()) b->interactable = on;
}

}  // namespace hf
