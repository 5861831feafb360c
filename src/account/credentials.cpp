#include "account/credentials.hpp"

#include <sodium.h>

#include <cstdint>
#include <optional>

#include "platform/engine/log.hpp"
#include "platform/text/unicode.hpp"

namespace hf {
namespace {

std::string ReplaceEvery(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
    out.append(text, pos, hit - pos);
    out.append(to);
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Everything an e-mail local part may not hold. Inside the class, "+-/" is the
// range from "+" to "/" (so the comma and the hyphen are kept too).
constexpr std::string_view kNotInLocalPart = R"([^\w\._!#$%&'*+-/=?^_`{|}~])";

const std::optional<text::Regex>& NotInLocalPart() {
  static const std::optional<text::Regex> regex = [] {
    std::string error;
    std::optional<text::Regex> r = text::Regex::Compile(kNotInLocalPart, &error);
    if (!r) log::Error("the e-mail local-part pattern does not compile: " + error);
    return r;
  }();
  return regex;
}

std::string ConvertLowered(std::string lowered) {
  const std::optional<text::Regex>& notAllowed = NotInLocalPart();
  // Without the pattern no name can be converted safely; an empty local part
  // is refused by every flow that uses one.
  if (!notAllowed) return std::string();
  std::string s = ReplaceEvery(std::move(lowered), ".", "x.x");
  s = ReplaceEvery(std::move(s), " ", "x");
  s = ReplaceEvery(std::move(s), ",", "w");
  return notAllowed->ReplaceAll(s, "");
}

}  // namespace

const AccountSettings& CurrentAccountSettings() {
  static const AccountSettings settings;
  return settings;
}

std::string EmailLocalPart(std::string_view name) { return EmailLocalPart(name, kNameLowerCasing); }

std::string EmailLocalPart(std::string_view name, std::string_view locale) {
  return ConvertLowered(text::ToLowerLocale(name, locale));
}

bool NameCarriesMarkup(std::string_view name) { return name.find_first_of("<>") != std::string_view::npos; }

std::string GuestPassword() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The random source works without it, but the library wants it called.
  if (sodium_init() < 0) log::Error("the crypto library could not be initialised");
  std::string password(kGuestPasswordLength, '\0');
  for (char& ch : password) {
    ch = kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  }
  return password;
}

}  // namespace hf
