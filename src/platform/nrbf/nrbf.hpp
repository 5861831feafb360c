#pragma once
// Reader and writer of the remoting binary format ([MS-NRBF]) for streams
// whose root is one class record with string and primitive members: the
// serialization header, binary libraries, a class with members and types,
// binary object strings, null records, member references and the message end.
//
// The reader takes untrusted bytes. Every length and count is checked against
// fixed limits and against the bytes that remain before anything is
// allocated; any record it does not carry (arrays, nested classes, method
// calls, ...) is refused with a message instead of being skipped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hf::nrbf {

// Record types of the format (RecordTypeEnumeration).
enum class RecordType : std::uint8_t {
  SerializedStreamHeader = 0,
  ClassWithId = 1,
  SystemClassWithMembers = 2,
  ClassWithMembers = 3,
  SystemClassWithMembersAndTypes = 4,
  ClassWithMembersAndTypes = 5,
  BinaryObjectString = 6,
  BinaryArray = 7,
  MemberPrimitiveTyped = 8,
  MemberReference = 9,
  ObjectNull = 10,
  MessageEnd = 11,
  BinaryLibrary = 12,
  ObjectNullMultiple256 = 13,
  ObjectNullMultiple = 14,
  ArraySinglePrimitive = 15,
  ArraySingleObject = 16,
  ArraySingleString = 17,
  MethodCall = 21,
  MethodReturn = 22,
};

// How a member is typed (BinaryTypeEnumeration).
enum class BinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

// Primitive types (PrimitiveTypeEnumeration). 4 is unused by the format.
enum class PrimitiveType : std::uint8_t {
  None = 0,  // not a primitive member
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  String = 18,
};

struct Null {
  bool operator==(const Null&) const = default;
};

// A member's value: a string object or null for String members, an inline
// value for Boolean, Int32 and Single members.
using Value = std::variant<Null, std::string, bool, std::int32_t, float>;

struct Member {
  std::string name;
  BinaryType binaryType = BinaryType::String;
  PrimitiveType primitiveType = PrimitiveType::None;
  Value value;
  // Set by the reader when the value came through a member reference to a
  // string object written elsewhere in the stream.
  bool viaReference = false;

  // Members as the writer takes them.
  static Member Text(std::string name, std::optional<std::string> text);
  static Member Boolean(std::string name, bool v);
  static Member Int32(std::string name, std::int32_t v);
  static Member Single(std::string name, float v);

  bool IsNull() const { return std::holds_alternative<Null>(value); }
};

struct ClassRecord {
  std::int32_t objectId = 1;
  std::string className;
  std::int32_t libraryId = 2;
  std::string libraryName;
  std::vector<Member> members;

  // The first member called `name`, or null.
  const Member* Find(std::string_view name) const;
};

// Limits applied by the reader.
inline constexpr std::int32_t kMaxMembers = 1024;
inline constexpr std::size_t kMaxStringBytes = std::size_t{1} << 20;  // 1 MiB

// Reads a stream whose root object (named by the header) is a class record
// with members and types. Returns nullopt on any damage, truncation or
// unsupported content and, when `error` is given, says why.
std::optional<ClassRecord> Read(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<ClassRecord> Read(std::string_view bytes, std::string* error = nullptr);

struct WriteOptions {
  // Write a member reference for a string equal to one already written,
  // instead of a second string object.
  bool shareEqualStrings = false;
};

// Writes `record` as a complete stream: header (root id = record.objectId,
// header id -1, version 1.0), the binary library, the class record with its
// member values (strings get object ids after the root and library ids) and
// the message end. Only String members (text or null) and Primitive members
// of type Boolean, Int32 and Single are written; anything else, a value that
// does not match its member's type, invalid UTF-8 or a string above the
// reader's limit gives nullopt and, when `error` is given, the reason.
std::optional<std::string> Write(const ClassRecord& record, const WriteOptions& options = {},
                                 std::string* error = nullptr);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace hf::nrbf
