#include "server/protocol.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>

namespace hf::server {

std::string_view CodeName(Code code) {
  switch (code) {
    case Code::BadRequest: return "bad_request";
    case Code::UnknownOp: return "unknown_op";
    case Code::Invalid: return "invalid";
    case Code::Unauthenticated: return "unauthenticated";
    case Code::TokenRefused: return "token_refused";
    case Code::PermissionDenied: return "permission_denied";
    case Code::AuthFailed: return "auth_failed";
    case Code::TooLarge: return "too_large";
    case Code::RateLimited: return "rate_limited";
    case Code::TooManySubscriptions: return "too_many_subscriptions";
    case Code::Unavailable: return "unavailable";
    case Code::Internal: return "internal";
  }
  // Reached only by a value outside the enum. With no default label, a compiler can warn when a
  // new Code has no case here.
  return "internal";
}

size_t LeafDepth(size_t path_keys, const db::Value& value) {
  // The timestamp placeholder becomes a plain number where it stands.
  if (!value.is_object() || db::IsServerTimestamp(value)) return path_keys;
  size_t deepest = path_keys;
  for (const auto& child : value) deepest = std::max(deepest, LeafDepth(path_keys + 1, child));
  return deepest;
}

int64_t SystemNowMs() {
  using namespace std::chrono;
  return static_cast<int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::string NewSessionToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // The length macro counts the ending zero too: 43 characters make an array of 44.
  char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return text;
}

std::string HashToken(std::string_view token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace hf::server
