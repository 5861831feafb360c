#pragma once
// Inspector dumps: each component writes its plain fields under their own
// names; scripts read them with `get Component.field` and tests compare them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hf::engine {

class GameObject;
class Component;

class Inspector {
 public:
  Inspector();
  ~Inspector();
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  void Field(std::string_view name, bool v);
  void Field(std::string_view name, int32_t v);
  void Field(std::string_view name, int64_t v);
  void Field(std::string_view name, uint64_t v);
  void Field(std::string_view name, double v);
  void Field(std::string_view name, float v) { Field(name, static_cast<double>(v)); }
  void Field(std::string_view name, std::string_view v);
  void Field(std::string_view name, const std::string& v) { Field(name, std::string_view(v)); }
  void Field(std::string_view name, const char* v) { Field(name, std::string_view(v)); }
  // A reference to an object: its name, or null when empty.
  void Field(std::string_view name, const GameObject* v);
  void Field(std::string_view name, const std::vector<int32_t>& v);
  void Field(std::string_view name, const std::vector<std::string>& v);
  void Field(std::string_view name, const std::vector<bool>& v);
  void Field(std::string_view name, const std::vector<float>& v);
  void Field(std::string_view name, const std::vector<double>& v);
  void Field(std::string_view name, const std::vector<const GameObject*>& v);
  template <class E>
    requires std::is_enum_v<E>
  void Field(std::string_view name, E v) {
    Field(name, static_cast<int64_t>(v));
  }
  // A nested object: fields written to the returned inspector land under `name`.
  Inspector& Object(std::string_view name);
  // A JSON text written as is (must be valid JSON).
  void RawJson(std::string_view name, std::string_view json);

  std::string ToJson() const;

  // Internal node handle (the implementation's JSON value).
  void* node() const { return node_; }

 private:
  explicit Inspector(void* node);
  void* node_;
  bool owns_;
  std::vector<std::unique_ptr<Inspector>> children_;
};

// The fields of a component as a JSON text.
std::string InspectJson(const Component& c);

}  // namespace hf::engine
