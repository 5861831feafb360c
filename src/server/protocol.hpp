#pragma once
// What harfiyen-server and its clients agree on (PROTOCOL.md beside this file
// describes it for people): error codes, limits, session tokens.
#include "platform/database/value.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hf::server {

inline constexpr int kProtocolVersion = 1;

struct Limits {
  size_t message = 64 * 1024;       // incoming frame, bytes
  int depth = 32;                   // levels of objects in a value
  size_t path_keys = 32;            // keys in a path, and down to a written value's deepest leaf
  double rate = 100;                // requests a second, on average
  double burst = 300;               // requests at once
  size_t refused_in_a_row = 1000;   // refused for the rate: then closed
  size_t subscriptions = 256;       // live, per connection
  size_t ordered_subscriptions = 16;  // of them ordered (orderBy or limitToLast)
  size_t ordered_queries = 1024;    // different ordered queries subscribed, in all
  size_t query_indexes = 512;       // ordered-query indexes kept in memory
  size_t pending = 1024;            // requests received and not answered
  size_t outgoing_bytes = 64u << 20;  // queued for a client that does not read
  // Writes of the server clock ("TimeSetter/Time", open to anybody): a game
  // writes it once when it starts.
  double clock_writes = 3;                 // at once, per connection
  int64_t clock_write_interval_ms = 10000;  // then one each
  // Failed sign-ins and re-authentications (a wrong password, an unknown
  // address), counted per client address and per account: past the free
  // ones, the next try waits the first delay, doubled at each further
  // failure up to the longest; forgotten after a while without any.
  int sign_in_failures_per_address = 5;
  int sign_in_failures_per_account = 10;
  int64_t sign_in_delay_ms = 1000;
  int64_t sign_in_max_delay_ms = 15 * 60 * 1000;
  int64_t sign_in_forget_ms = 60 * 60 * 1000;
  // Password hashes at once for sign-ins under throttle (failures counted
  // against their address or account, or another try of the address under
  // way); the other hash workers stay free for everyone else.
  size_t throttled_hashes = 1;
  // A record (a player's record, review deck, day entry or room; a name of
  // the index; a feed) holds at most this many bytes (as compact JSON).
  size_t record_bytes = 1u << 20;
  // What one account writes (bytes of the values and their paths): at most
  // this many in any window, refilled evenly (0: no cap).
  size_t account_write_bytes = 1u << 20;
  int64_t account_write_window_ms = 60 * 1000;
};

enum class Code {
  BadRequest,
  UnknownOp,
  Invalid,
  Unauthenticated,
  TokenRefused,
  PermissionDenied,
  AuthFailed,
  TooLarge,
  RateLimited,
  TooManySubscriptions,
  Unavailable,
  Internal,
};
std::string_view CodeName(Code code);

// How many keys below the root the deepest plain value of a write lies: its
// path's keys and the levels of objects in its value. The store keeps
// values at most `Limits::path_keys` keys deep (and refuses deeper ones when
// it loads), so a write past that is refused whole before it is
// acknowledged.
size_t LeafDepth(size_t path_keys, const db::Value& value);

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t SystemNowMs();

// A new session token: 32 random bytes as 43 characters of unpadded base64url.
std::string NewSessionToken();
// What the server keeps of a token: its SHA-256, in hex.
std::string HashToken(std::string_view token);

}  // namespace hf::server
