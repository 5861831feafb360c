// The account service's public headers keep SQLite and libsodium out.
#include "platform/auth/account_service.hpp"
#include "platform/auth/embedded_accounts.hpp"

#ifdef SQLITE3_H
#error "an account header includes sqlite3.h"
#endif
#ifdef sodium_H
#error "an account header includes sodium.h"
#endif
#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "an account header includes nlohmann/json.hpp"
#endif

#include <gtest/gtest.h>

TEST(HeaderHygiene, AccountHeadersAreLight) {
  hf::auth::Account a;
  EXPECT_FALSE(a.IsValid());
}
