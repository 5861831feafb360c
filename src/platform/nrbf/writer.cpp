// The stream writer for one class record of strings and inline primitives.
#include <algorithm>
#include <bit>
#include <limits>
#include <map>

#include "platform/nrbf/nrbf.hpp"

namespace hf::nrbf {
namespace {

// Builds the stream in memory, numbers lowest byte first as the reader's Cursor expects. It checks
// nothing itself; Write does so beforehand.
class Out {
 public:
  void U8(std::uint8_t v) { s_.push_back(static_cast<char>(v)); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFFu));
  }
  void I32(std::int32_t v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Record(RecordType t) { U8(static_cast<std::uint8_t>(t)); }
  // LengthPrefixedString; the caller has checked the length limit.
  void String(std::string_view text) {
    // 300 goes out as AC 02: the low seven bits 2C with the continuation bit, then 300 >> 7 = 2.
    // Empty text is a single 00.
    auto n = static_cast<std::uint32_t>(text.size());
    while (n >= 0x80) {
      U8(static_cast<std::uint8_t>((n & 0x7Fu) | 0x80u));
      n >>= 7;
    }
    U8(static_cast<std::uint8_t>(n));
    s_.append(text);
  }
  // Gives the buffer away, so this is the last call on the object.
  std::string Take() { return std::move(s_); }

 private:
  std::string s_;
};

// Applies the reader's length limit and UTF-8 rule, so text passed here is not refused there on
// either count. `error` is set only on failure.
bool CheckText(std::string_view text, const std::string& what, std::string& error) {
  if (text.size() > kMaxStringBytes) {
    error = what + " is longer than " + std::to_string(kMaxStringBytes) + " bytes";
    return false;
  }
  if (!IsValidUtf8(text)) {
    error = what + " is not valid UTF-8";
    return false;
  }
  return true;
}

// Makes sure that the binary type, the primitive type and the value held agree. Write relies on
// this: its std::get calls would throw on a mismatch.
bool CheckMember(const Member& m, std::string& error) {
  if (!CheckText(m.name, "member name '" + m.name + "'", error)) return false;
  const std::string who = "member " + m.name;
  if (m.binaryType == BinaryType::String) {
    if (m.primitiveType != PrimitiveType::None) {
      error = who + ": a String member has no primitive type";
      return false;
    }
    if (m.IsNull()) return true;
    if (const auto* s = std::get_if<std::string>(&m.value)) return CheckText(*s, who, error);
    error = who + ": a String member holds text or null";
    return false;
  }
  if (m.binaryType != BinaryType::Primitive) {
    error = who + ": only String and Primitive members are written";
    return false;
  }
  // The alternative must match exactly: a bool in an Int32 member is refused, not converted.
  bool ok = false;
  switch (m.primitiveType) {
    case PrimitiveType::Boolean: ok = std::holds_alternative<bool>(m.value); break;
    case PrimitiveType::Int32: ok = std::holds_alternative<std::int32_t>(m.value); break;
    case PrimitiveType::Single: ok = std::holds_alternative<float>(m.value); break;
    default:
      error = who + ": only Boolean, Int32 and Single primitives are written";
      return false;
  }
  if (!ok) error = who + ": the value does not match the primitive type";
  return ok;
}

}  // namespace

// All checks come before the first byte is written. The parts then follow in the order in which
// the reader's ReadHeader, ReadLibrary and ReadClass take them.
std::optional<std::string> Write(const ClassRecord& record, const WriteOptions& options, std::string* error) {
  std::string why;
  auto fail = [&](std::string message) -> std::optional<std::string> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (!CheckText(record.className, "class name", why)) return fail(why);
  if (!CheckText(record.libraryName, "library name", why)) return fail(why);
  // The reader's own cap; it also keeps the casts of the size to int32 below exact.
  if (record.members.size() > static_cast<std::size_t>(kMaxMembers)) {
    return fail("more than " + std::to_string(kMaxMembers) + " members");
  }
  for (const Member& m : record.members) {
    if (!CheckMember(m, why)) return fail(why);
  }
  const std::int32_t top = std::max(record.objectId, record.libraryId);
  // Each member needs at most one id, and the extra 1 leaves room for the last increment of
  // nextId. With 3 members and top = max - 4, the ids are max - 3 to max - 1 and nextId ends at
  // max.
  if (top > std::numeric_limits<std::int32_t>::max() - static_cast<std::int32_t>(record.members.size()) - 1) {
    return fail("object ids would overflow");
  }
  // The default ids 1 and 2 give 3 as the first string id; if both are negative, strings start at
  // 1.
  std::int32_t nextId = std::max<std::int32_t>(top, 0) + 1;

  Out out;
  out.Record(RecordType::SerializedStreamHeader);
  out.I32(record.objectId);  // root id
  out.I32(-1);               // header id
  out.I32(1);                // major version
  out.I32(0);                // minor version

  // Goes before the class record, because the reader looks the library up while it reads the
  // class.
  out.Record(RecordType::BinaryLibrary);
  out.I32(record.libraryId);
  out.String(record.libraryName);

  out.Record(RecordType::ClassWithMembersAndTypes);
  out.I32(record.objectId);
  out.String(record.className);
  out.I32(static_cast<std::int32_t>(record.members.size()));
  for (const Member& m : record.members) out.String(m.name);
  for (const Member& m : record.members) out.U8(static_cast<std::uint8_t>(m.binaryType));
  // Only Primitive members add a byte here; String members have no extra type info.
  for (const Member& m : record.members) {
    if (m.binaryType == BinaryType::Primitive) out.U8(static_cast<std::uint8_t>(m.primitiveType));
  }
  out.I32(record.libraryId);

  // The keys are views of the text inside `record`, which outlives the map.
  std::map<std::string_view, std::int32_t> written;  // text -> object id
  for (const Member& m : record.members) {
    if (m.binaryType == BinaryType::String) {
      const auto* text = std::get_if<std::string>(&m.value);
      if (!text) {
        // Each null gets a record of its own; neighbouring nulls are not joined into a run.
        out.Record(RecordType::ObjectNull);
        continue;
      }
      if (options.shareEqualStrings) {
        auto it = written.find(*text);
        if (it != written.end()) {
          out.Record(RecordType::MemberReference);
          out.I32(it->second);
          continue;
        }
      }
      const std::int32_t id = nextId++;
      // With sharing off, equal texts each get their own object; emplace keeps the first id, and
      // the map is not searched.
      written.emplace(*text, id);
      out.Record(RecordType::BinaryObjectString);
      out.I32(id);
      out.String(*text);
      continue;
    }
    // Inline values have no record type byte. The default is Single, as CheckMember lets no other
    // type through.
    switch (m.primitiveType) {
      case PrimitiveType::Boolean: out.U8(std::get<bool>(m.value) ? 1 : 0); break;
      case PrimitiveType::Int32: out.I32(std::get<std::int32_t>(m.value)); break;
      default: out.F32(std::get<float>(m.value)); break;
    }
  }
  out.Record(RecordType::MessageEnd);
  if (error) error->clear();
  return out.Take();
}

}  // namespace hf::nrbf
