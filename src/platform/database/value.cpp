/*
 * Checks, normalises, orders and compares database values, keys and paths, sharing no state
 * between calls. The checks return an empty string on success and otherwise a phrase naming the
 * first problem found. CheckValue walks a value recursively and puts each member name through
 * CheckKey, the same test CheckPath applies to each part of a path. SplitPath and Normalized check
 * nothing themselves, so input has to pass the checks before it reaches them. The timestamp
 * placeholder passes through checking and normalising unchanged, although its key would be refused
 * elsewhere.
 */
#include "platform/database/value.hpp"

#include <cmath>
#include <limits>

namespace hf::db {
namespace {

constexpr size_t kMaxKeyBytes = 768;

// Length of the UTF-8 sequence at s[i], or 0 when it is not valid.
size_t Utf8Length(std::string_view s, size_t i) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test below
  // without this cast.
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  // A sequence cut off by the end of the text is refused here, before the loop could read past it.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts with cp = 3 and ends as (3 << 6) | 0x29 =
    // 0xE9.
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000)) return 0;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Makes a key or path printable in an error text: control characters become hex escapes, so byte
// 0x1F shows as \x1f.
std::string Quoted(std::string_view key) {
  std::string out = "\"";
  for (char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Depth first, stopping at the first problem. `where` is the path so far, used only for the
// message, and `depth_left` is how many levels of objects may still open here.
std::string CheckValueAt(const Value& v, int depth_left, const std::string& where) {
  using T = Value::value_t;
  switch (v.type()) {
    case T::null:
    case T::boolean:
    case T::number_integer:
    case T::number_unsigned:
      return {};
    case T::number_float:
      if (!std::isfinite(v.get<double>())) return "a number that is not finite at " + where;
      return {};
    case T::string:
      if (!ValidUtf8(v.get_ref<const std::string&>())) return "a text that is not UTF-8 at " + where;
      return {};
    case T::array:
      return "an array at " + where + " (arrays are not stored; use an object with keys)";
    case T::binary:
    case T::discarded:
      return "a value that is not JSON at " + where;
    case T::object:
      break;
  }
  // Has to come before the key checks, since CheckKey refuses the "." in ".sv". Coming before the
  // depth test too, a placeholder uses up no level.
  if (IsServerTimestamp(v)) return {};
  // Only objects use up depth: with a maximum of 1, {"a":1} passes, but {"a":{"b":1}} is refused
  // at a.
  if (depth_left <= 0) return "a value nested too deeply at " + where;
  for (const auto& [key, child] : v.items()) {
    std::string why = CheckKey(key);
    const std::string at = where.empty() || where == "/" ? key : where + "/" + key;
    if (!why.empty()) return why + " at " + Quoted(at);
    why = CheckValueAt(child, depth_left - 1, at);
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace

Value ServerTimestamp() { return Value{{".sv", "timestamp"}}; }

// The match is exact: with a second member the object counts as ordinary, and CheckValue then
// refuses its ".sv" key.
bool IsServerTimestamp(const Value& v) {
  if (!v.is_object() || v.size() != 1) return false;
  auto it = v.find(".sv");
  return it != v.end() && it->is_string() && it->get_ref<const std::string&>() == "timestamp";
}

std::string CheckKey(std::string_view key) {
  if (key.empty()) return "an empty key";
  if (key.size() > kMaxKeyBytes) return "a key longer than 768 bytes";
  if (!ValidUtf8(key)) return "a key that is not UTF-8";
  for (char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "the key " + Quoted(key) + " with a control character";
    switch (c) {
      case '.': case '#': case '$': case '[': case ']': case '/':
        return "the key " + Quoted(key) + " with the forbidden character '" + std::string(1, c) + "'";
      default: break;
    }
  }
  return {};
}

std::string CheckPath(std::string_view path) {
  if (path.empty()) return {};
  size_t start = 0;
  for (size_t keys = 1;; ++keys) {
    // Tested before the key is read, so a 33rd key is refused whatever it holds.
    if (keys > kMaxPathKeys) return "a path of more than " + std::to_string(kMaxPathKeys) + " keys";
    size_t slash = path.find('/', start);
    std::string_view key = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // Catches a leading, doubled or trailing slash: after "a/" start equals the size, and the
    // remaining part is empty.
    if (key.empty()) return "an empty key in the path " + Quoted(path);
    std::string why = CheckKey(key);
    if (!why.empty()) return why + " in the path " + Quoted(path);
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

std::string CheckValue(const Value& v, int max_depth) { return CheckValueAt(v, max_depth, "/"); }

// Empty parts are kept, so "a//b" gives three keys with an empty one in the middle.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) {
      out.emplace_back(path.substr(start));
      return out;
    }
    out.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

std::string JoinPath(const std::vector<std::string>& keys, size_t count) {
  std::string out;
  const size_t n = std::min(count, keys.size());
  for (size_t i = 0; i < n; ++i) {
    if (i) out += '/';
    out += keys[i];
  }
  return out;
}

bool IsIntegerKey(std::string_view key, int32_t* out) {
  // The longest 32-bit integer, "-2147483648", has 11 characters. The limit also keeps the sum
  // below far from overflowing 64 bits.
  if (key.empty() || key.size() > 11) return false;
  size_t i = 0;
  const bool negative = key[0] == '-';
  if (negative) i = 1;
  if (i == key.size()) return false;
  if (key[i] == '0' && (key.size() > i + 1 || negative)) return false;  // "007", "-0"
  int64_t n = 0;
  for (; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return false;
    n = n * 10 + (key[i] - '0');
  }
  if (negative) n = -n;
  // "2147483648" passes the length test but is refused here, so it sorts as text. `out` is written
  // only on success.
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return false;
  if (out) *out = static_cast<int32_t>(n);
  return true;
}

// Returns 0 only for identical keys, because IsIntegerKey accepts just one spelling of each
// number. "9" comes before "10", and both come before "1a", which is compared by bytes.
int CompareKeys(std::string_view a, std::string_view b) {
  int32_t na = 0, nb = 0;
  const bool ia = IsIntegerKey(a, &na);
  const bool ib = IsIntegerKey(b, &nb);
  if (ia && ib) return na < nb ? -1 : (na > nb ? 1 : 0);
  if (ia) return -1;
  if (ib) return 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool StrictEqual(const Value& a, const Value& b) {
  using T = Value::value_t;
  auto kind = [](const Value& v) {
    // Signed and unsigned integers are one kind.
    return v.type() == T::number_unsigned ? T::number_integer : v.type();
  };
  if (kind(a) != kind(b)) return false;
  switch (a.type()) {
    case T::object: {
      if (a.size() != b.size()) return false;
      // Objects iterate in sorted key order, so walking both in step pairs equal keys whatever
      // order they were inserted in. The size test above keeps `ib` from running past its end.
      auto ia = a.begin();
      auto ib = b.begin();
      for (; ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !StrictEqual(*ia, *ib)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

std::string ToText(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return {};
    // Returned directly because dump would add quotes and escapes.
    case Value::value_t::string: return v.get<std::string>();
    default: return v.dump();
  }
}

std::optional<int32_t> ToInt32(const Value& v) {
  constexpr int64_t kLo = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHi = std::numeric_limits<int32_t>::max();
  // Must come before the signed case: is_number_integer is also true for unsigned numbers, and a
  // huge one read as int64_t could wrap into range.
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(kHi)) return std::nullopt;
    return static_cast<int32_t>(n);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n < kLo || n > kHi) return std::nullopt;
    return static_cast<int32_t>(n);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The comparisons come first: a cast of a value out of range is undefined.
    if (!std::isfinite(d) || d < static_cast<double>(kLo) || d > static_cast<double>(kHi) || std::trunc(d) != d)
      return std::nullopt;
    return static_cast<int32_t>(d);
  }
  return std::nullopt;
}

Value Normalized(Value v) {
  if (v.is_number_unsigned() && v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return Value(static_cast<int64_t>(v.get<uint64_t>()));
  }
  if (!v.is_object() || IsServerTimestamp(v)) return v;
  // Children are normalised before their parent is judged, so emptiness travels upwards: in
  // {"a":{"b":null}} b is dropped, a becomes null and is dropped, and the whole value ends as
  // null.
  for (auto it = v.begin(); it != v.end();) {
    *it = Normalized(std::move(*it));
    if (it->is_null()) {
      // erase returns the iterator after the removed child, so only the other branch advances.
      it = v.erase(it);
    } else {
      ++it;
    }
  }
  if (v.empty()) return Value(nullptr);
  return v;
}

}  // namespace hf::db
