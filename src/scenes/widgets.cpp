#include "scenes/widgets.hpp"

#include <algorithm>

namespace hf::scenes {

GameObject* MakeCanvas(engine::Engine& e, const std::string& name) {
  GameObject* c = e.CreateObject(name);
  c->rect.anchorMin = {0, 0};
  c->rect.anchorMax = {0, 0};
  c->rect.pivot = {0.5f, 0.5f};
  c->AddComponent<engine::Canvas>();
  auto* scaler = c->AddComponent<engine::CanvasScaler>();
  c->rect.sizeDelta = scaler->referenceResolution;
  return c;
}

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

engine::Button* MakeButton(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                           const std::string& label, std::function<void()> onClick, Color color,
                           const std::string& sprite) {
  GameObject* g = MakePanel(parent, name, pos, size, color, sprite);
  auto* b = g->AddComponent<engine::Button>();
  if (onClick) b->onClick.AddListener(std::move(onClick));
  if (!label.empty()) {
    auto* t = MakeText(g, "Text", {0, 0}, size, label, static_cast<int>(size.y * 0.42f), palette::Text);
    t->gameObject()->rect.Stretch();
    t->gameObject()->GetComponent<engine::Text>()->bold = true;
  }
  return b;
}

engine::Image* MakeImage(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                         const std::string& sprite, Color color) {
  GameObject* g = MakeObject(parent, name, pos, size);
  auto* img = g->AddComponent<engine::Image>();
  img->sprite = sprite;
  img->color = color;
  img->raycastTarget = false;
  return img;
}

}  // namespace hf::scenes
