#pragma once
// Unicode-aware text helpers on UTF-8 strings: locale lower-casing and
// regular expressions whose classes (\w, \d, \p{L} ...) know every script.
// Invalid UTF-8 in the input is read as U+FFFD.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hf::text {

// Full lower-casing under the current default locale (so "I" becomes "ı"
// where the locale is Turkish, "i" elsewhere).
std::string ToLowerLocale(std::string_view text);
// The same under the named locale ("tr", "en_US", ...).
std::string ToLowerLocale(std::string_view text, std::string_view locale);

// A compiled regular expression. Compiling is the expensive part; a compiled
// pattern may be used from several threads at once.
class Regex {
 public:
  // nullopt when the pattern does not compile; `error` then says why.
  static std::optional<Regex> Compile(std::string_view pattern, std::string* error = nullptr);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // Every match of the pattern in `text` replaced by `replacement`, taken
  // literally (no group references).
  std::string ReplaceAll(std::string_view text, std::string_view replacement) const;
  // True when the pattern matches somewhere in `text`.
  bool Search(std::string_view text) const;
  // True when the pattern matches the whole of `text`.
  bool FullMatch(std::string_view text) const;

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf::text
