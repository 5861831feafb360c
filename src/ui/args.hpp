#pragma once
// Arguments of the operations that screen controls and scripts run by name.
#include <charconv>
#include <optional>
#include <string>

#include "platform/engine/object.hpp"

namespace hf::ui {

// The one argument as a number of type T; nothing when it is missing, extra
// or not wholly a number.
template <class T>
std::optional<T> NumberArg(const engine::Args& args) {
  if (args.size() != 1) return std::nullopt;
  const std::string& text = args[0];
  T v{};
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace hf::ui
