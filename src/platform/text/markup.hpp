#pragma once
// Inline colour markup of screen texts:
//
//   "Anlamı: <color=yellow>elma</color>\nLevel <color=#FF8800>3</color>"
//
// Parse() turns a marked-up text into runs of plain text, each with the
// colour in force (none: the text element's own colour). Tags nest; an
// unclosed tag lasts to the end; a stray "</color>" is dropped; a malformed
// tag such as "<color==white>" takes the nearest sensible colour, and a tag
// whose colour cannot be read at all still opens a level (drawn in the
// colour around it), so a later "</color>" closes it. The style tags <b>,
// <i> and <size=…> are dropped (their text is kept, unstyled). Anything else
// between '<' and '>' is plain text. Parsing never fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::text {

struct Rgba {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Run {
  std::string text;            // UTF-8, no markup, no line breaks
  std::optional<Rgba> color;   // none: the element's own colour
  bool newline = false;        // a line break comes before this run's text
  friend bool operator==(const Run&, const Run&) = default;
};

// Runs in reading order. A line break ("\n" in the text) starts a new run
// with `newline` set, even when that run's text is empty.
std::vector<Run> Parse(std::string_view marked);

// The text without any markup (line breaks kept as '\n').
std::string StripMarkup(std::string_view marked);

// A colour by name ("lime", "Yellow", …) or as "#RGB", "#RRGGBB", "#RRGGBBAA";
// none when it cannot be read.
std::optional<Rgba> ParseColor(std::string_view value);

}  // namespace hf::text
