#pragma once
// The saved password's protected form: encrypted and authenticated with the
// installation's key from the key store, so the save file never holds it in
// clear. The form is the marker followed by base64(nonce | ciphertext).
#include <optional>
#include <string>
#include <string_view>

namespace hf {

namespace keystore {
class KeyStore;
}

inline constexpr std::string_view kProtectedPasswordMarker = "hfp1:";

// True when `stored` is in the protected form (starts with the marker).
bool IsProtected(std::string_view stored);

// The protected form of `password`, with a key from `keys` (made on first
// use). nullopt when no key can be had (the key store logs why).
std::optional<std::string> ProtectPassword(std::string_view password, keystore::KeyStore& keys);

struct UnprotectedPassword {
  std::string password;
  // The stored value had no marker: a plain password, taken as it is. The
  // caller should write it back protected.
  bool wasPlain = false;
  // A protected value that could not be opened (no key, another key, damage);
  // `password` is then empty.
  bool failed = false;
};

// The password from its stored form. An empty value is an empty password.
UnprotectedPassword UnprotectPassword(std::string_view stored, keystore::KeyStore& keys);

}  // namespace hf
