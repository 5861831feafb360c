#pragma once
// How a facade member of core hands its work to the part of the subsystem
// that does it (core/db_parts.hpp, core/controller_parts.hpp).
#include <memory>
#include <utility>

namespace hf {

// Runs `member` of the part `part` with `args`, when the part is in place;
// otherwise nothing, and a default result.
template <class Part, class Member, class... Args>
auto Forward(const std::unique_ptr<Part>& part, Member member, Args&&... args) {
  using Result = decltype((part.get()->*member)(std::forward<Args>(args)...));
  if (!part) return Result();
  return (part.get()->*member)(std::forward<Args>(args)...);
}

}  // namespace hf
