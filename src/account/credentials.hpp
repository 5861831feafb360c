#pragma once
// How a typed user name and password become the account service's e-mail and
// password, and the guest account's generated password.
#include <string>
#include <string_view>

namespace hf {

// The two credential settings. They are the same on every installation,
// because every existing account's e-mail and password depend on them; they
// are fixed values of the game, not secrets.
struct AccountSettings {
  // Appended to every e-mail local part (the at sign and the domain).
  std::string EmailDomain = "@harfiyen.invalid";
  // Appended to every password before it goes to the account service.
  std::string PasswordSuffix = "zudivu";

  std::string Email(std::string_view localPart) const { return std::string(localPart) + EmailDomain; }
  std::string ServicePassword(std::string_view password) const { return std::string(password) + PasswordSuffix; }
};

// The settings in force for this build.
const AccountSettings& CurrentAccountSettings();

// The e-mail local part of a typed user name: lower-cased in the current
// locale, "." → "x.x", " " → "x", "," → "w", then every character removed
// that is not a word character of any script, a full stop or one of
// ! # $ % & ' * + , - / = ? ^ _ ` { | } ~. 'Ali Veli' gives 'alixveli'; '()'
// gives ''.
std::string EmailLocalPart(std::string_view name);
// The same, lower-casing under the named locale ("tr", "en", ...).
std::string EmailLocalPart(std::string_view name, std::string_view locale);

// A fresh password of 16 letters and digits from the secure random source.
std::string GuestPassword();
inline constexpr int kGuestPasswordLength = 16;

}  // namespace hf
