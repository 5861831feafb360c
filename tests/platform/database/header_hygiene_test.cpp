// The public headers of the platform services keep heavy or private headers
// out (ARCHITECTURE.md): only value.hpp may bring in nlohmann/json, and
// SQLite and libsodium stay behind the implementations.
#include "platform/database/database.hpp"
#include "platform/database/embedded_database.hpp"
#include "platform/database/push_key.hpp"

#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "database.hpp or embedded_database.hpp includes nlohmann/json.hpp"
#endif
#ifdef SQLITE3_H
#error "a public database header includes sqlite3.h"
#endif

#include <gtest/gtest.h>

TEST(HeaderHygiene, DatabaseHeadersAreLight) {
  hf::db::Snapshot s;  // usable without value.hpp
  EXPECT_FALSE(s.Exists());
}
