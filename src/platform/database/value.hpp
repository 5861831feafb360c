#pragma once
// The value type of the realtime database, and the rules every implementation
// shares. Only code that reads or writes database values includes this header
// (it brings in nlohmann/json); the interface in database.hpp needs only the
// forward declaration.
//
// Values are JSON without arrays: null, booleans, numbers (integers stay
// integers, floats stay floats), UTF-8 strings and objects. Null means "absent":
// setting null removes, an object with no children is absent too, and a null
// child of an object is dropped.
//
// Keys are non-empty UTF-8 texts of at most 768 bytes without ".", "#", "$",
// "[", "]", "/" or a control character. Paths are at most 32 keys joined by
// "/"; the empty path is the root. Children come in key order: keys that read
// as a 32-bit integer ("-5", "0", "42", never "007" or "-0") first, by number,
// then every other key by its bytes.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::db {

using Value = nlohmann::json;

// The placeholder that a write replaces with the store's clock, in
// milliseconds since 1970-01-01 00:00 UTC (an integer). It may stand anywhere
// in a written value or an update.
Value ServerTimestamp();
bool IsServerTimestamp(const Value& v);

// Empty when `key` may be a key; otherwise the reason, for the error text.
std::string CheckKey(std::string_view key);
// At most this many keys in a path (values nest at most 32 levels below it).
inline constexpr size_t kMaxPathKeys = 32;
// Empty when `path` is the root ("") or at most kMaxPathKeys keys joined by
// single "/".
std::string CheckPath(std::string_view path);
// Empty when `v` may be stored (keys checked, no arrays, finite numbers,
// valid UTF-8, at most `max_depth` levels of objects).
std::string CheckValue(const Value& v, int max_depth = 32);

// "a/b/c" -> {"a","b","c"}; "" -> {}. Does not check.
std::vector<std::string> SplitPath(std::string_view path);
std::string JoinPath(const std::vector<std::string>& keys, size_t count = SIZE_MAX);

// Key order: <0, 0, >0. Integer-like keys first, numerically; then bytes.
int CompareKeys(std::string_view a, std::string_view b);
struct KeyLess {
  bool operator()(std::string_view a, std::string_view b) const { return CompareKeys(a, b) < 0; }
};
bool IsIntegerKey(std::string_view key, int32_t* out = nullptr);

// Equality that also tells integers from floats (nlohmann's == does not:
// 5 == 5.0 there).
bool StrictEqual(const Value& a, const Value& b);

// The value as text, as the game reads numbers from it: a string as it is,
// numbers in decimal (floats in their shortest exact form), true/false,
// "" for null, JSON for an object.
std::string ToText(const Value& v);

// The 32-bit integer a stored number holds: an integer, or a float with a
// whole value, inside the 32-bit range. nullopt for anything else (text,
// fractions, values out of range), which a reader treats as malformed.
std::optional<int32_t> ToInt32(const Value& v);

// The value a store keeps for `v` (already checked): null children dropped,
// empty objects turned into null, unsigned integers that fit made signed.
Value Normalized(Value v);

}  // namespace hf::db
