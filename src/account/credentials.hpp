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

// The lower-casing rule of user names, the same on every device whatever its
// locale: Turkish, so that names typed in Turkish map as a Turkish speaker
// expects ("IŞIK" → "ışık", "İpek" → "ipek"). One name must give one e-mail
// everywhere, or a player could not log in on another device.
inline constexpr const char* kNameLowerCasing = "tr";

// The e-mail local part of a typed user name: lower-cased by the rule above,
// "." → "x.x", " " → "x", "," → "w", then every character removed that is
// not a word character of any script, a full stop or one of
// ! # $ % & ' * + , - / = ? ^ _ ` { | } ~. 'Ali Veli' gives 'alixveli'; '()'
// gives ''.
std::string EmailLocalPart(std::string_view name);
// The same, lower-casing under the named locale ("tr", "en", ...).
std::string EmailLocalPart(std::string_view name, std::string_view locale);

// True when a typed name holds '<' or '>': such a name is refused, because a
// name is put into marked-up texts (the news, the lobby) and must never
// change their markup.
bool NameCarriesMarkup(std::string_view name);

// A fresh password of 16 letters and digits from the secure random source.
std::string GuestPassword();
inline constexpr int kGuestPasswordLength = 16;

}  // namespace hf
