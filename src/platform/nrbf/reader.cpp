// The stream reader. A bounds-checked cursor walks the bytes; nothing is
// allocated from a length or count before it has been checked against the
// limits and against the bytes that remain.
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/nrbf/nrbf.hpp"

namespace hf::nrbf {
namespace {

// Reads numbers lowest byte first from a borrowed span, which must outlive the cursor. pos_ never
// passes the size, so Remaining() cannot wrap below zero, and a number read that fails leaves
// position and output untouched.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t Offset() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

  bool U8(std::uint8_t& out) {
    if (Remaining() < 1) return false;
    out = data_[pos_++];
    return true;
  }

  bool U32(std::uint32_t& out) {
    if (Remaining() < 4) return false;
    // Built with shifts, so the result does not depend on the host's byte order: 2C 01 00 00 gives
    // 0x012C, which is 300.
    out = static_cast<std::uint32_t>(data_[pos_]) | (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8) |
          (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) |
          (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return true;
  }

  bool I32(std::int32_t& out) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    // Keeps the bit pattern, so FF FF FF FF reads as -1.
    out = std::bit_cast<std::int32_t>(u);
    return true;
  }

  bool F32(float& out) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    out = std::bit_cast<float>(u);
    return true;
  }

  // Copies `n` bytes; the caller has checked n <= Remaining().
  std::string Take(std::size_t n) {
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Tests the raw byte before ReadClass casts it to PrimitiveType.
bool ValidPrimitive(std::uint8_t t) {
  // 1..16 except the unused 4; Null (17) and String (18) never type a member.
  return t >= 1 && t <= 16 && t != 4;
}

// Serves error text only. The default covers the enum values that ValidPrimitive turns away.
const char* PrimitiveName(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::Boolean: return "Boolean";
    case PrimitiveType::Byte: return "Byte";
    case PrimitiveType::Char: return "Char";
    case PrimitiveType::Decimal: return "Decimal";
    case PrimitiveType::Double: return "Double";
    case PrimitiveType::Int16: return "Int16";
    case PrimitiveType::Int32: return "Int32";
    case PrimitiveType::Int64: return "Int64";
    case PrimitiveType::SByte: return "SByte";
    case PrimitiveType::Single: return "Single";
    case PrimitiveType::TimeSpan: return "TimeSpan";
    case PrimitiveType::DateTime: return "DateTime";
    case PrimitiveType::UInt16: return "UInt16";
    case PrimitiveType::UInt32: return "UInt32";
    case PrimitiveType::UInt64: return "UInt64";
    default: return "unknown";
  }
}

// Parses one stream. Run reads the type byte of each top-level record and hands the rest to a Read
// method, which returns false after storing a message in error_. References met on the way are
// queued in pending_ and settled at the end.
class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> bytes) : c_(bytes) {}

  // Strings may come before or after the class record, but the library the class names must come
  // before it. References are resolved last because their strings may follow the class.
  std::optional<ClassRecord> Run() {
    if (!ReadHeader()) return std::nullopt;
    bool ended = false;
    while (!ended) {
      const std::size_t at = c_.Offset();
      std::uint8_t type = 0;
      // Only a MessageEnd record ends the loop, so running out of bytes between records is an
      // error.
      if (!c_.U8(type)) return Fail("missing message end", at);
      switch (static_cast<RecordType>(type)) {
        case RecordType::BinaryLibrary:
          if (!ReadLibrary()) return std::nullopt;
          break;
        case RecordType::ClassWithMembersAndTypes:
          if (!ReadClass(at)) return std::nullopt;
          break;
        case RecordType::BinaryObjectString: {
          // A string outside the root's values, referenced from a member.
          std::string ignored;
          // ReadObjectString keeps its own copy under the object id, so the text dropped here can
          // still be found by ResolveReferences.
          if (!ReadObjectString(ignored)) return std::nullopt;
          break;
        }
        case RecordType::MessageEnd:
          ended = true;
          break;
        default:
          return Unsupported(type, at);
      }
    }
    // Nothing may follow the message end, so two streams run together are refused.
    if (!c_.AtEnd()) {
      return Fail(std::to_string(c_.Remaining()) + " bytes after the message end", c_.Offset());
    }
    // A stream of nothing but libraries and strings gets this far without a class record.
    if (!haveRoot_) return Fail("root object " + std::to_string(rootId_) + " not found", c_.Offset());
    if (!ResolveReferences()) return std::nullopt;
    // Moves the record out of the parser, so Run serves a single call.
    return std::move(root_);
  }

  const std::string& Error() const { return error_; }

 private:
  // The first failure wins; later calls leave its message alone. Run returns the nullopt directly,
  // while the bool methods drop it and return false.
  std::nullopt_t Fail(const std::string& what, std::size_t at) {
    if (error_.empty()) error_ = what + " (offset " + std::to_string(at) + ")";
    return std::nullopt;
  }

  std::nullopt_t Truncated(const char* what) {
    return Fail(std::string("truncated ") + what, c_.Offset());
  }

  std::nullopt_t Unsupported(std::uint8_t type, std::size_t at) {
    return Fail("unsupported record type " + std::to_string(type), at);
  }

  // Adds the error message to the cursor's plain read; `what` names the part of the stream that
  // was cut short.
  bool I32(std::int32_t& v, const char* what) {
    if (c_.I32(v)) return true;
    Truncated(what);
    return false;
  }

  bool U8(std::uint8_t& v, const char* what) {
    if (c_.U8(v)) return true;
    Truncated(what);
    return false;
  }

  // LengthPrefixedString: a 7-bit variable-length count of UTF-8 bytes
  // (at most five bytes, at most 2^31 - 1), then the bytes.
  bool ReadString(std::string& out, const char* what) {
    // Length and UTF-8 errors point at the start of the prefix, not at where the cursor has got
    // to.
    const std::size_t at = c_.Offset();
    std::uint32_t length = 0;
    for (int i = 0;; ++i) {
      std::uint8_t b = 0;
      if (!c_.U8(b)) {
        Truncated(what);
        return false;
      }
      // The fifth byte supplies bits 28 and up, so 7 is the most that stays within 31 bits. A set
      // continuation bit also exceeds 7, so the loop ends after five bytes at the latest.
      if (i == 4 && b > 0x07) {
        Fail(std::string("bad length prefix of ") + what, at);
        return false;
      }
      // The low seven bits come first: AC 02 gives 0x2C + (2 << 7) = 44 + 256 = 300.
      length |= static_cast<std::uint32_t>(b & 0x7Fu) << (7 * i);
      if ((b & 0x80u) == 0) break;
    }
    // Comes before the test against the remaining bytes, so a huge length is reported as too long
    // and not as a truncation. Exactly 1048576 bytes still pass.
    if (length > kMaxStringBytes) {
      Fail(std::string(what) + " of " + std::to_string(length) + " bytes is too long", at);
      return false;
    }
    // Take() does not check its count, so this test has to stand before it.
    if (length > c_.Remaining()) {
      Truncated(what);
      return false;
    }
    out = c_.Take(length);
    if (!IsValidUtf8(out)) {
      Fail(std::string(what) + " is not valid UTF-8", at);
      return false;
    }
    return true;
  }

  // After the type byte come four 32-bit numbers. The root id is kept for ReadClass to compare
  // with; the header id is read only to reach the version.
  bool ReadHeader() {
    std::uint8_t type = 0;
    if (!c_.U8(type)) {
      Fail("empty stream", 0);
      return false;
    }
    if (type != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader)) {
      Fail("not a remoting binary stream: no serialization header", 0);
      return false;
    }
    std::int32_t headerId = 0, major = 0, minor = 0;
    if (!I32(rootId_, "header") || !I32(headerId, "header") || !I32(major, "header") ||
        !I32(minor, "header")) {
      return false;
    }
    if (major != 1 || minor != 0) {
      Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor), 1);
      return false;
    }
    return true;
  }

  // Library ids need to be unique only among themselves: objects are tracked in another set, so a
  // library and an object may share a number.
  bool ReadLibrary() {
    const std::size_t at = c_.Offset();
    std::int32_t id = 0;
    std::string name;
    if (!I32(id, "binary library") || !ReadString(name, "library name")) return false;
    // emplace does not overwrite, so a false `second` means that the id was already there.
    if (!libraries_.emplace(id, std::move(name)).second) {
      Fail("library id " + std::to_string(id) + " declared twice", at);
      return false;
    }
    return true;
  }

  // The root and the string objects share one set of ids, so a string may not reuse the root's.
  bool RegisterObject(std::int32_t id, std::size_t at) {
    if (!objectIds_.insert(id).second) {
      Fail("object id " + std::to_string(id) + " used twice", at);
      return false;
    }
    return true;
  }

  // BinaryObjectString: object id and the text.
  bool ReadObjectString(std::string& text) {
    const std::size_t at = c_.Offset();
    std::int32_t id = 0;
    if (!I32(id, "string object") || !ReadString(text, "string object")) return false;
    if (!RegisterObject(id, at)) return false;
    // Stores a copy, because ReadValues moves its own string into the member afterwards.
    strings_.emplace(id, text);
    return true;
  }

  // `at` is the offset of the record's type byte. The record is built in a local and moved to
  // root_ only when its values have been read, so haveRoot_ stands for a class read to its end.
  bool ReadClass(std::size_t at) {
    if (haveRoot_) {
      Fail("a second class record (nested objects are not supported)", at);
      return false;
    }
    ClassRecord rec;
    if (!I32(rec.objectId, "class record") || !ReadString(rec.className, "class name")) return false;
    if (rec.objectId != rootId_) {
      Fail("class record " + std::to_string(rec.objectId) + " is not the root object " +
               std::to_string(rootId_),
           at);
      return false;
    }
    if (!RegisterObject(rec.objectId, at)) return false;

    std::int32_t count = 0;
    const std::size_t countAt = c_.Offset();
    if (!I32(count, "member count")) return false;
    // Every member needs at least a one-byte name and a one-byte type.
    if (count < 0 || count > kMaxMembers || static_cast<std::size_t>(count) * 2 > c_.Remaining()) {
      Fail("bad member count " + std::to_string(count), countAt);
      return false;
    }
    rec.members.resize(static_cast<std::size_t>(count));
    // The stream holds the names of all members, then all their types, then the extra type info,
    // hence three passes over the same vector.
    for (Member& m : rec.members) {
      if (!ReadString(m.name, "member name")) return false;
    }
    for (Member& m : rec.members) {
      const std::size_t typeAt = c_.Offset();
      std::uint8_t bt = 0;
      if (!U8(bt, "member types")) return false;
      // The listed values run from 0 to 7 without a gap, so one upper bound is enough before the
      // cast.
      if (bt > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) {
        Fail("bad binary type " + std::to_string(bt) + " of member " + m.name, typeAt);
        return false;
      }
      m.binaryType = static_cast<BinaryType>(bt);
    }
    for (Member& m : rec.members) {
      const std::size_t infoAt = c_.Offset();
      switch (m.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray: {
          std::uint8_t pt = 0;
          if (!U8(pt, "member type info")) return false;
          if (!ValidPrimitive(pt)) {
            Fail("bad primitive type " + std::to_string(pt) + " of member " + m.name, infoAt);
            return false;
          }
          m.primitiveType = static_cast<PrimitiveType>(pt);
          break;
        }
        // The type name is read only to move the cursor past it; Member has no field for it.
        case BinaryType::SystemClass: {
          std::string typeName;
          if (!ReadString(typeName, "member class name")) return false;
          break;
        }
        case BinaryType::Class: {
          std::string typeName;
          std::int32_t lib = 0;
          if (!ReadString(typeName, "member class name") || !I32(lib, "member class library")) return false;
          break;
        }
        // String, Object, ObjectArray and StringArray have no extra type info, so no byte is
        // consumed.
        default:
          break;
      }
    }
    const std::size_t libAt = c_.Offset();
    if (!I32(rec.libraryId, "class library id")) return false;
    // The library must be known by now. One declared among the member values below comes too late
    // for the class itself.
    auto lib = libraries_.find(rec.libraryId);
    if (lib == libraries_.end()) {
      Fail("class refers to undeclared library " + std::to_string(rec.libraryId), libAt);
      return false;
    }
    rec.libraryName = lib->second;

    if (!ReadValues(rec)) return false;
    // pending_ refers to members by index, which stays right after this move.
    root_ = std::move(rec);
    haveRoot_ = true;
    return true;
  }

  // Primitive values stand inline without a record type byte, so the declared type alone decides
  // how many bytes are read.
  bool ReadPrimitive(Member& m) {
    const std::size_t at = c_.Offset();
    switch (m.primitiveType) {
      case PrimitiveType::Boolean: {
        std::uint8_t b = 0;
        if (!U8(b, "Boolean value")) return false;
        // Only 0 and 1 are accepted; other bytes are not taken as true.
        if (b > 1) {
          Fail("Boolean value " + std::to_string(b) + " of member " + m.name, at);
          return false;
        }
        m.value = (b == 1);
        return true;
      }
      case PrimitiveType::Int32: {
        std::int32_t v = 0;
        if (!I32(v, "Int32 value")) return false;
        m.value = v;
        return true;
      }
      case PrimitiveType::Single: {
        float f = 0;
        if (!c_.F32(f)) {
          Truncated("Single value");
          return false;
        }
        m.value = f;
        return true;
      }
      default:
        Fail(std::string("unsupported primitive type ") + PrimitiveName(m.primitiveType) + " of member " + m.name,
             at);
        return false;
    }
  }

  // Fills the values in member order. Primitives are read inline; for the rest a record type byte
  // says what follows, unless an earlier run of nulls still covers the member.
  bool ReadValues(ClassRecord& rec) {
    const std::size_t n = rec.members.size();
    std::size_t nullsLeft = 0;  // from an ObjectNullMultiple record
    for (std::size_t i = 0; i < n; ++i) {
      Member& m = rec.members[i];
      if (m.binaryType == BinaryType::Primitive) {
        // A primitive has bytes of its own in the stream and cannot be null, so a run may not
        // reach across it.
        if (nullsLeft > 0) {
          Fail("a run of nulls covers primitive member " + m.name, c_.Offset());
          return false;
        }
        if (!ReadPrimitive(m)) return false;
        continue;
      }
      // The run's record was read at an earlier member, so this one consumes no bytes.
      if (nullsLeft > 0) {
        m.value = Null{};
        --nullsLeft;
        continue;
      }
      std::size_t at = c_.Offset();
      std::uint8_t type = 0;
      if (!U8(type, "member value")) return false;
      // A library may be declared just before the record that uses it.
      while (type == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
        if (!ReadLibrary()) return false;
        // Moves on to the new type byte, so that an error names the record that failed and not the
        // library before it.
        at = c_.Offset();
        if (!U8(type, "member value")) return false;
      }
      switch (static_cast<RecordType>(type)) {
        case RecordType::BinaryObjectString: {
          std::string text;
          if (!ReadObjectString(text)) return false;
          m.value = std::move(text);
          break;
        }
        case RecordType::ObjectNull:
          m.value = Null{};
          break;
        case RecordType::ObjectNullMultiple256:
        case RecordType::ObjectNullMultiple: {
          std::int32_t count = 0;
          if (type == static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256)) {
            std::uint8_t b = 0;
            if (!U8(b, "null count")) return false;
            count = b;
          } else if (!I32(count, "null count")) {
            return false;
          }
          // n - i counts this member and those after it: with 5 members and i = 2, at most 3 nulls
          // fit. Refusing counts below 1 keeps the cast valid and the subtraction below from
          // wrapping.
          if (count < 1 || static_cast<std::size_t>(count) > n - i) {
            Fail("bad null count " + std::to_string(count), at);
            return false;
          }
          m.value = Null{};
          // This member takes the first null, so a count of 3 leaves 2 for the members after it.
          nullsLeft = static_cast<std::size_t>(count) - 1;
          break;
        }
        case RecordType::MemberReference: {
          std::int32_t id = 0;
          if (!I32(id, "member reference")) return false;
          // Null holds the place until ResolveReferences puts the text in, as the string may not
          // have been read yet.
          m.value = Null{};
          m.viaReference = true;
          pending_.push_back(Pending{i, id, at});
          break;
        }
        default:
          Unsupported(type, at);
          return false;
      }
    }
    if (nullsLeft > 0) {
      Fail("a run of nulls goes past the last member", c_.Offset());
      return false;
    }
    return true;
  }

  // Runs after the message end, when every string is in strings_. The text is copied, so several
  // members may refer to the same string.
  bool ResolveReferences() {
    for (const auto& [index, id, at] : pending_) {
      auto it = strings_.find(id);
      if (it == strings_.end()) {
        // An id in objectIds_ but not in strings_ belongs to the root itself, which is no text.
        Fail("member " + root_.members[index].name + " refers to " +
                 (objectIds_.count(id) ? "non-string object " : "unknown object ") + std::to_string(id),
             at);
        return false;
      }
      root_.members[index].value = it->second;
    }
    return true;
  }

  Cursor c_;
  std::string error_;
  std::int32_t rootId_ = 0;
  std::map<std::int32_t, std::string> libraries_;
  // Ids of the root and of the string objects; strings_ has the text of the latter.
  std::set<std::int32_t> objectIds_;
  std::map<std::int32_t, std::string> strings_;
  // A reference waiting for its string: the member's index, the object id wanted, and the offset
  // to report if it cannot be found.
  struct Pending {
    std::size_t index;
    std::int32_t id;
    std::size_t at;
  };
  std::vector<Pending> pending_;
  ClassRecord root_;
  bool haveRoot_ = false;
};

}  // namespace

// On success `error` is emptied, so a message from an earlier call does not linger.
std::optional<ClassRecord> Read(std::span<const std::uint8_t> bytes, std::string* error) {
  Parser parser(bytes);
  std::optional<ClassRecord> result = parser.Run();
  if (error) *error = result ? std::string() : parser.Error();
  return result;
}

std::optional<ClassRecord> Read(std::string_view bytes, std::string* error) {
  // Views the same bytes as unsigned without copying them.
  return Read(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
              error);
}

}  // namespace hf::nrbf
