/*
 * Turns a password into a marked text that can be stored, and back, using libsodium's secretbox
 * with a key from the key store. ProtectPassword packs nonce, authentication tag and ciphertext
 * into one buffer and appends its base64 to the marker. UnprotectPassword undoes these steps in
 * reverse, and hands back text without the marker as a plain password.
 */
#include "account/password_protect.hpp"

#include <sodium.h>

#include <vector>

#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"

namespace hf {
namespace {

static_assert(keystore::kKeyBytes == crypto_secretbox_KEYBYTES);

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool InitSodium() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure and calling this before each use is harmless.
  if (sodium_init() < 0) {
    log::Error("the crypto library could not be initialised");
    return false;
  }
  return true;
}

}  // namespace

bool IsProtected(std::string_view stored) { return stored.starts_with(kProtectedPasswordMarker); }

std::optional<std::string> ProtectPassword(std::string_view password, keystore::KeyStore& keys) {
  if (!InitSodium()) return std::nullopt;
  std::optional<keystore::Key> key = keys.GetOrCreate();
  if (!key) return std::nullopt;

  // An 8-byte password needs 24 + 16 + 8 = 48 bytes here, which become 64 base64 characters.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size());
  unsigned char* nonce = box.data();
  // A fresh nonce for each call: reusing one under the same key would break the cipher's secrecy.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(password.data()), password.size(), nonce,
                        key->bytes().data());

  std::string encoded(sodium_base64_encoded_len(box.size(), kBase64), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), box.data(), box.size(), kBase64);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  sodium_memzero(box.data(), box.size());
  return std::string(kProtectedPasswordMarker) + encoded;
}

UnprotectedPassword UnprotectPassword(std::string_view stored, keystore::KeyStore& keys) {
  UnprotectedPassword out;
  if (!IsProtected(stored)) {
    out.password = std::string(stored);
    out.wasPlain = !stored.empty();
    return out;
  }
  auto fail = [&](const char* why) {
    log::Warning(std::string("the saved password cannot be unprotected (") + why + "); it reads as empty");
    out.failed = true;
    return out;
  };
  if (!InitSodium()) return fail("no crypto library");

  const std::string_view encoded = stored.substr(kProtectedPasswordMarker.size());
  // Decoding never yields more bytes than 3/4 of the text.
  std::vector<unsigned char> box(encoded.size() / 4 * 3 + 3);
  std::size_t boxLen = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at a foreign character without failing, so the end
  // must also be compared with the end of the text.
  if (sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &boxLen, &end,
                        kBase64) != 0 ||
      end != encoded.data() + encoded.size()) {
    return fail("damaged");
  }
  // Below 40 bytes the unsigned subtractions that follow would wrap around.
  if (boxLen < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return fail("damaged");

  // Get, not GetOrCreate: a newly made key could not open an existing box.
  std::optional<keystore::Key> key = keys.Get();
  if (!key) return fail("no key");

  const unsigned char* nonce = box.data();
  const unsigned char* cipher = box.data() + crypto_secretbox_NONCEBYTES;
  const std::size_t cipherLen = boxLen - crypto_secretbox_NONCEBYTES;
  std::string plain(cipherLen - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherLen, nonce,
                                 key->bytes().data()) != 0) {
    sodium_memzero(plain.data(), plain.size());
    return fail("wrong key or damaged");
  }
  out.password = std::move(plain);
  return out;
}

}  // namespace hf
