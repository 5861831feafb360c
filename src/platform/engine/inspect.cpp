/*
 * Builds a JSON object field by field and returns it as text. InspectJson makes a root Inspector,
 * lets the component's Inspect fill it through the Field overloads, then dumps the result. Nested
 * objects are child Inspectors that point into the root's JSON tree, so a reference returned by
 * Object must not be used after its root is gone.
 */
#include "platform/engine/inspect.hpp"

#include <nlohmann/json.hpp>

#include "platform/engine/object.hpp"

namespace hf::engine {
using nlohmann::json;

namespace {
json& J(void* p) { return *static_cast<json*>(p); }
}  // namespace

Inspector::Inspector() : node_(new json(json::object())), owns_(true) {}
Inspector::Inspector(void* node) : node_(node), owns_(false) {}
Inspector::~Inspector() {
  // Children hold raw pointers into this tree, so they go before the root frees it. A child has
  // owns_ false and deletes no JSON itself.
  children_.clear();
  if (owns_) delete static_cast<json*>(node_);
}

void Inspector::Field(std::string_view n, bool v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, int32_t v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, int64_t v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, uint64_t v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, double v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, std::string_view v) { J(node_)[std::string(n)] = std::string(v); }
void Inspector::Field(std::string_view n, const GameObject* v) {
  // A destroyed object is written as null, just like a null pointer, and the key is still present.
  J(node_)[std::string(n)] = (v && !v->IsDestroyed()) ? json(v->name) : json(nullptr);
}
void Inspector::Field(std::string_view n, const std::vector<int32_t>& v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, const std::vector<std::string>& v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, const std::vector<bool>& v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, const std::vector<float>& v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, const std::vector<double>& v) { J(node_)[std::string(n)] = v; }
void Inspector::Field(std::string_view n, const std::vector<const GameObject*>& v) {
  json arr = json::array();
  for (auto* g : v) arr.push_back((g && !g->IsDestroyed()) ? json(g->name) : json(nullptr));
  J(node_)[std::string(n)] = std::move(arr);
}

Inspector& Inspector::Object(std::string_view n) {
  json& child = J(node_)[std::string(n)];
  // An object already stored under this name is kept, so a second call adds to it. Any other
  // value, including the null a new key starts with, is replaced.
  if (!child.is_object()) child = json::object();
  children_.push_back(std::unique_ptr<Inspector>(new Inspector(&child)));
  return *children_.back();
}

void Inspector::RawJson(std::string_view n, std::string_view text) {
  // With exceptions off, invalid text gives a discarded value instead of a throw, so nothing here
  // tells the caller.
  J(node_)[std::string(n)] = json::parse(text, nullptr, false);
}

std::string Inspector::ToJson() const { return J(node_).dump(); }

std::string InspectJson(const Component& c) {
  Inspector in;
  c.Inspect(in);
  return in.ToJson();
}

}  // namespace hf::engine
