#pragma once
// Null-safe shorthands for the screen objects components hold: a reference
// that is empty (not set on the screen, or destroyed) is skipped.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

using ObjRef = engine::Ref<engine::GameObject>;

// The text element on the object, or the first one below it.
engine::Text* TextOf(const ObjRef& obj);
void SetText(const ObjRef& obj, const std::string& text);
std::string GetText(const ObjRef& obj);
void SetActive(const ObjRef& obj, bool on);
bool IsActive(const ObjRef& obj);
engine::Image* ImageOf(const ObjRef& obj);
void SetSprite(const ObjRef& obj, const std::string& sprite);
void SetColor(const ObjRef& obj, engine::Color color);
void PlayAnimation(const ObjRef& obj, const std::string& name);
void SetInteractable(const ObjRef& obj, bool on);

}  // namespace hf
