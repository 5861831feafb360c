#pragma once
// The private cluster run_with_cluster.sh starts for these tests, and plain
// SQL on it for looking behind the servers.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace hf::server::cluster {

// The database's address; empty when the test was not started through
// run_with_cluster.sh.
inline std::string Url() {
  const char* url = std::getenv("HARFIYEN_TEST_POSTGRES");
  return url ? url : "";
}

// Runs `statement` on a connection of its own; its rows as texts.
inline std::vector<std::vector<std::string>> Sql(const std::string& statement) {
  std::vector<std::vector<std::string>> rows;
  PGconn* c = PQconnectdb(Url().c_str());
  PGresult* r = PQexec(c, statement.c_str());
  EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK) << PQerrorMessage(c);
  for (int i = 0; i < PQntuples(r); ++i) {
    rows.emplace_back();
    for (int j = 0; j < PQnfields(r); ++j) rows.back().push_back(PQgetvalue(r, i, j));
  }
  PQclear(r);
  PQfinish(c);
  return rows;
}

}  // namespace hf::server::cluster
