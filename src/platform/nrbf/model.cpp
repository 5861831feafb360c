// The object model's small helpers and the UTF-8 check shared by the reader
// and the writer.
#include "platform/nrbf/nrbf.hpp"

#include <utility>

namespace hf::nrbf {

// A missing text still has the String type and only its value becomes Null, so an empty string and
// no string stay distinct.
Member Member::Text(std::string name, std::optional<std::string> text) {
  Member m;
  m.name = std::move(name);
  m.binaryType = BinaryType::String;
  if (text) {
    m.value = std::move(*text);
  } else {
    m.value = Null{};
  }
  return m;
}

Member Member::Boolean(std::string name, bool v) {
  Member m;
  m.name = std::move(name);
  // Primitive alone does not tell which kind of value follows, so primitiveType is set with it and
  // has to agree with the type stored in value.
  m.binaryType = BinaryType::Primitive;
  m.primitiveType = PrimitiveType::Boolean;
  m.value = v;
  return m;
}

Member Member::Int32(std::string name, std::int32_t v) {
  Member m;
  m.name = std::move(name);
  m.binaryType = BinaryType::Primitive;
  m.primitiveType = PrimitiveType::Int32;
  m.value = v;
  return m;
}

Member Member::Single(std::string name, float v) {
  Member m;
  m.name = std::move(name);
  m.binaryType = BinaryType::Primitive;
  m.primitiveType = PrimitiveType::Single;
  m.value = v;
  return m;
}

// Scans in member order, so the first of several equal names wins. The result points into this
// record's members and must not outlive them.
const Member* ClassRecord::Find(std::string_view name) const {
  for (const Member& m : members) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// Decodes one sequence per pass; empty text is valid.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07u;
    } else {
      return false;  // continuation byte, overlong lead (C0, C1) or F5..FF
    }
    // Keeps the loop below from reading past the end of a truncated sequence; i < n here, so the
    // subtraction cannot wrap.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char c = p[i + k];
      if ((c & 0xC0u) != 0x80u) return false;
      // E2 82 AC: 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Two-byte forms need no check, as lead C2 already gives at least 0x80.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;  // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;                             // surrogate
    // Lead F4 can still overshoot: F4 90 80 80 gives 0x110000.
    if (cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

}  // namespace hf::nrbf
