#include "platform/text/markup.hpp"

#include <array>
#include <cctype>

namespace hf::text {
namespace {

struct Named {
  std::string_view name;
  Rgba color;
};

// Longest names first, so that the search for a name inside a malformed
// value ("greenn", "=lightblue") finds the most specific one.
constexpr std::array<Named, 17> kNames{{
    {"lightblue", {0xAD, 0xD8, 0xE6, 255}},
    {"magenta", {0xFF, 0x00, 0xFF, 255}},
    {"orange", {0xFF, 0xA5, 0x00, 255}},
    {"purple", {0x80, 0x00, 0x80, 255}},
    {"yellow", {0xFF, 0xFF, 0x00, 255}},
    {"green", {0x00, 0x80, 0x00, 255}},
    {"black", {0x00, 0x00, 0x00, 255}},
    {"brown", {0xA5, 0x2A, 0x2A, 255}},
    {"white", {0xFF, 0xFF, 0xFF, 255}},
    {"olive", {0x80, 0x80, 0x00, 255}},
    {"grey", {0x80, 0x80, 0x80, 255}},
    {"gray", {0x80, 0x80, 0x80, 255}},
    {"lime", {0x00, 0xFF, 0x00, 255}},
    {"cyan", {0x00, 0xFF, 0xFF, 255}},
    {"blue", {0x00, 0x00, 0xFF, 255}},
    {"navy", {0x00, 0x00, 0x80, 255}},
    {"red", {0xFF, 0x00, 0x00, 255}},
}};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Rgba> ParseHex(std::string_view h) {
  for (char c : h)
    if (Hex(c) < 0) return std::nullopt;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(Hex(h[i]) * 16 + Hex(h[i + 1])); };
  auto nibble = [&](size_t i) { return static_cast<uint8_t>(Hex(h[i]) * 17); };
  switch (h.size()) {
    case 3: return Rgba{nibble(0), nibble(1), nibble(2), 255};
    case 4: return Rgba{nibble(0), nibble(1), nibble(2), nibble(3)};
    case 6: return Rgba{byte(0), byte(2), byte(4), 255};
    case 8: return Rgba{byte(0), byte(2), byte(4), byte(6)};
    default: return std::nullopt;
  }
}

// What a tag between '<' and '>' means.
enum class TagKind { Text, Open, Close, Ignored };
struct Tag {
  TagKind kind = TagKind::Text;
  std::optional<Rgba> color;
};

// A colour value as it appears in a tag, possibly malformed: quotes, extra
// '=' signs, spaces, a '#' missing before hex digits, a colour name inside
// other letters. None when no colour can be made out.
std::optional<Rgba> LenientColor(std::string_view raw) {
  std::string v;
  for (char c : raw)
    if (c != '"' && c != '\'' && c != '=' && !std::isspace(static_cast<unsigned char>(c))) v.push_back(c);
  if (v.empty()) return std::nullopt;
  if (auto c = ParseColor(v)) return c;
  std::string low = Lower(v);
  if (low[0] == '#') {
    // "#FF00" and the like: take the longest readable prefix.
    std::string_view digits = std::string_view(low).substr(1);
    for (size_t n : {8u, 6u, 4u, 3u})
      if (digits.size() >= n)
        if (auto c = ParseHex(digits.substr(0, n))) return c;
    return std::nullopt;
  }
  if (auto c = ParseHex(low)) return c;
  for (const auto& n : kNames)
    if (low.find(n.name) != std::string::npos) return n.color;
  return std::nullopt;
}

Tag ReadTag(std::string_view inner) {
  std::string t = Lower(Trim(inner));
  std::string_view s = t;
  if (!s.empty() && s[0] == '/') {
    std::string_view name = Trim(s.substr(1));
    if (name == "color" || name == "colour") return {TagKind::Close, {}};
    if (name == "b" || name == "i" || name == "size") return {TagKind::Ignored, {}};
    return {};
  }
  if (s.rfind("color", 0) == 0 || s.rfind("colour", 0) == 0) {
    size_t nameLen = s.rfind("colour", 0) == 0 ? 6 : 5;
    std::string_view rest = s.substr(nameLen);
    // "<colorful>" is text; "<color=…>", "<color …>" and "<color>" are tags.
    if (!rest.empty() && std::isalpha(static_cast<unsigned char>(rest[0]))) return {};
    // Read the value from the original spelling (hex digits keep their case).
    std::string_view orig = Trim(inner).substr(nameLen);
    return {TagKind::Open, LenientColor(orig)};
  }
  if (s == "b" || s == "i" || s.rfind("size=", 0) == 0) return {TagKind::Ignored, {}};
  return {};
}

}  // namespace

std::optional<Rgba> ParseColor(std::string_view value) {
  std::string_view v = Trim(value);
  if (v.empty()) return std::nullopt;
  if (v[0] == '#') return ParseHex(v.substr(1));
  std::string low = Lower(v);
  for (const auto& n : kNames)
    if (low == n.name) return n.color;
  return std::nullopt;
}

std::vector<Run> Parse(std::string_view s) {
  std::vector<Run> runs;
  // Per open tag, the colour in force inside it (its own, or the one around
  // it when its own cannot be read).
  std::vector<std::optional<Rgba>> stack;
  Run cur;
  auto colorNow = [&]() -> std::optional<Rgba> { return stack.empty() ? std::nullopt : stack.back(); };
  // Ends the current run (kept when it has text or marks a line break).
  auto flush = [&] {
    if (!cur.text.empty() || cur.newline) runs.push_back(cur);
    cur = Run{};
    cur.color = colorNow();
  };
  // The next '>' at or after a position, found once and kept until the scan
  // passes it: a text full of '<' without a '>' is read in one pass.
  size_t nextClose = 0;
  bool closeKnown = false;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      flush();
      cur.newline = true;
      ++i;
      continue;
    }
    if (c == '\r') {  // "\r\n" counts as one break
      ++i;
      continue;
    }
    if (c == '<') {
      if (!closeKnown || (nextClose != std::string_view::npos && nextClose <= i)) {
        nextClose = s.find('>', i + 1);
        closeKnown = true;
      }
      const size_t close = nextClose;
      // A tag runs to the first '>' with no other '<' (nor a line break) inside.
      const std::string_view inner =
          close == std::string_view::npos ? std::string_view() : s.substr(i + 1, close - i - 1);
      if (close != std::string_view::npos && inner.find_first_of("<\n") == std::string_view::npos) {
        Tag tag = ReadTag(inner);
        if (tag.kind != TagKind::Text) {
          bool changes = tag.kind == TagKind::Open || (tag.kind == TagKind::Close && !stack.empty());
          if (changes) {
            if (!cur.text.empty()) flush();
            if (tag.kind == TagKind::Open)
              stack.push_back(tag.color ? tag.color : colorNow());
            else
              stack.pop_back();
            cur.color = colorNow();  // a pending line break stays on `cur`
          }
          i = close + 1;
          continue;
        }
      }
    }
    cur.text.push_back(c);
    ++i;
  }
  flush();
  return runs;
}

std::string StripMarkup(std::string_view marked) {
  std::string out;
  for (const Run& r : Parse(marked)) {
    if (r.newline) out.push_back('\n');
    out += r.text;
  }
  return out;
}

}  // namespace hf::text
