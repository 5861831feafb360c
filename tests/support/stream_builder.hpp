#pragma once
// Builds streams byte by byte, independently of the writer under test, so
// that fixtures can hold any ids, libraries, references or damage.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace hf::nrbf::testing {

class StreamBuilder {
 public:
  StreamBuilder& U8(std::uint8_t v) {
    s_.push_back(static_cast<char>(v));
    return *this;
  }
  StreamBuilder& I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  StreamBuilder& F32(float f) {
    return I32(std::bit_cast<std::int32_t>(f));
  }
  // Length-prefixed string with a 7-bit varint length.
  StreamBuilder& Str(std::string_view text) {
    auto n = static_cast<std::uint32_t>(text.size());
    while (n >= 0x80) {
      U8(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    U8(static_cast<std::uint8_t>(n));
    s_.append(text);
    return *this;
  }
  StreamBuilder& Raw(std::string_view bytes) {
    s_.append(bytes);
    return *this;
  }

  StreamBuilder& Header(std::int32_t rootId, std::int32_t major = 1, std::int32_t minor = 0) {
    return U8(0).I32(rootId).I32(-1).I32(major).I32(minor);
  }
  StreamBuilder& Library(std::int32_t id, std::string_view name) { return U8(12).I32(id).Str(name); }
  StreamBuilder& ObjectString(std::int32_t id, std::string_view text) { return U8(6).I32(id).Str(text); }
  StreamBuilder& Reference(std::int32_t id) { return U8(9).I32(id); }
  StreamBuilder& ObjectNull() { return U8(10); }
  StreamBuilder& End() { return U8(11); }

  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

}  // namespace hf::nrbf::testing
