/*
 * Converts UTF-8 text to the UTF-16 strings ICU works on, runs the operation there and converts
 * any resulting text back. A Regex comes only out of a successful Compile, so its methods use the
 * pattern without a null test. Each matching call builds its own matcher over the shared pattern,
 * which keeps all match state local to the call.
 */
#include "platform/text/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <utility>

namespace hf::text {
namespace {

icu::UnicodeString FromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string ToUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

std::string ToLowerLocale(std::string_view text) {
  icu::UnicodeString s = FromUtf8(text);
  s.toLower(icu::Locale::getDefault());
  return ToUtf8(s);
}

std::string ToLowerLocale(std::string_view text, std::string_view locale) {
  icu::UnicodeString s = FromUtf8(text);
  // icu::Locale reads a zero-terminated name, which a string_view does not promise, hence the
  // copy.
  s.toLower(icu::Locale(std::string(locale).c_str()));
  return ToUtf8(s);
}

struct Regex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr must be able to delete it. A
// moved-from Regex holds no pattern and must not be matched with.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<Regex> Regex::Compile(std::string_view pattern, std::string* error) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(FromUtf8(pattern), 0, where, status));
  if (U_FAILURE(status) || !compiled) {
    if (error) {
      *error = std::string(u_errorName(status)) + " at offset " + std::to_string(where.offset) + " of the pattern";
    }
    return std::nullopt;
  }
  auto impl = std::make_unique<Impl>();
  impl->pattern = std::move(compiled);
  return Regex(std::move(impl));
}

std::string Regex::ReplaceAll(std::string_view text, std::string_view replacement) const {
  // The matcher refers to this string without copying it, so it has to outlive m.
  const icu::UnicodeString input = FromUtf8(text);
  const icu::UnicodeString with = FromUtf8(replacement);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString out;
  int32_t last = 0;
  // Copies the gap before each match, then the replacement: with \d+ and "#", "a1b22" grows to
  // "a#" and then "a#b#". If a position cannot be read, the loop ends and the rest is kept as it
  // was.
  while (m->find()) {
    const int32_t start = m->start(status);
    const int32_t end = m->end(status);
    if (U_FAILURE(status)) break;
    out.append(input, last, start - last);
    out.append(with);
    last = end;
  }
  out.append(input, last, input.length() - last);
  return ToUtf8(out);
}

bool Regex::Search(std::string_view text) const {
  const icu::UnicodeString input = FromUtf8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  return U_SUCCESS(status) && m->find();
}

bool Regex::FullMatch(std::string_view text) const {
  const icu::UnicodeString input = FromUtf8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return false;
  const bool matched = m->matches(status);
  return U_SUCCESS(status) && matched;
}

}  // namespace hf::text
