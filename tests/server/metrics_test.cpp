// The metrics page of a node: its text is valid exposition format, read
// strictly, and every figure counts what happened through the real server.
#include "exposition.hpp"
#include "http_client.hpp"
#include "server/metrics.hpp"
#include "server_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace hf::testing {
namespace {

std::string Joined(const std::vector<std::string>& errors) {
  std::string out;
  for (const auto& e : errors) out += e + "\n";
  return out;
}

// The reader these tests trust must refuse what a scraper would refuse.
TEST(ExpositionReader, RefusesEveryMalformedPage) {
  const std::string good =
      "# HELP a_total A count.\n# TYPE a_total counter\na_total{kind=\"x\"} 3\n"
      "# HELP h_seconds Times.\n# TYPE h_seconds histogram\n"
      "h_seconds_bucket{le=\"0.1\"} 1\nh_seconds_bucket{le=\"+Inf\"} 2\nh_seconds_sum 0.5\nh_seconds_count 2\n";
  const Exposition ok = ParseExposition(good);
  ASSERT_TRUE(ok.errors.empty()) << Joined(ok.errors);
  EXPECT_EQ(ok.Value("a_total", {{"kind", "x"}}), 3);
  EXPECT_EQ(ok.Value("h_seconds_count"), 2);

  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"no HELP", "# TYPE a_total counter\na_total 1\n"},
      {"no TYPE", "# HELP a_total A.\na_total 1\n"},
      {"a counter without _total", "# HELP a A.\n# TYPE a counter\na 1\n"},
      {"a stray line", good + "hello\n"},
      {"an empty line", good + "\n"},
      {"an unquoted label", "# HELP a_total A.\n# TYPE a_total counter\na_total{k=x} 1\n"},
      {"a value that is no number", "# HELP a_total A.\n# TYPE a_total counter\na_total one\n"},
      {"a sample away from its family", good + "a_total{kind=\"y\"} 1\n"},
      {"a family without samples", "# HELP a_total A.\n# TYPE a_total counter\n"},
      {"buckets that fall", "# HELP h H.\n# TYPE h histogram\nh_bucket{le=\"1\"} 3\nh_bucket{le=\"+Inf\"} 2\n"
                            "h_sum 1\nh_count 2\n"},
      {"+Inf other than the count", "# HELP h H.\n# TYPE h histogram\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 3\n"},
      {"no +Inf bucket", "# HELP h H.\n# TYPE h histogram\nh_bucket{le=\"1\"} 2\nh_sum 1\nh_count 2\n"},
      {"a second TYPE", "# HELP g G.\n# TYPE g gauge\n# TYPE g gauge\ng 1\n"},
      {"an unknown comment", "# HELP g G.\n# TYPE g gauge\n# hello\ng 1\n"},
      {"no final line feed", "# HELP g G.\n# TYPE g gauge\ng 1"},
      {"a negative counter", "# HELP a_total A.\n# TYPE a_total counter\na_total -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ParseExposition(c.text).errors.empty());
  }
}

TEST(MetricsPage, AFreshNodesPageIsValidAndNamesEveryLabelOfItsSets) {
  server::ServerMetrics m;
  server::MetricsGauges g;
  const Exposition e = ParseExposition(server::MetricsText(m, g));
  ASSERT_TRUE(e.errors.empty()) << Joined(e.errors);
  for (const auto& op : server::kRequestKinds) {
    EXPECT_EQ(e.Value("harfiyen_requests_total", {{"op", std::string(op)}}), 0) << op;
    EXPECT_EQ(e.Value("harfiyen_writes_total", {{"op", std::string(op)}}), 0) << op;
  }
  for (const auto& reason : server::kRefusalNames)
    EXPECT_EQ(e.Value("harfiyen_connections_refused_total", {{"reason", std::string(reason)}}), 0);
  EXPECT_EQ(e.Value("harfiyen_refusals_total", {{"code", "rate_limited"}}), 0);
  EXPECT_EQ(e.Value("harfiyen_write_to_listener_seconds_count"), 0);
  EXPECT_GT(e.Value("process_resident_memory_bytes"), 0);
  // Without a shared store there is no change log to lag behind.
  EXPECT_FALSE(e.types.count("harfiyen_changelog_lag_changes"));
  g.changelog_lag = 3;
  EXPECT_EQ(ParseExposition(server::MetricsText(m, g)).Value("harfiyen_changelog_lag_changes"), 3);
}

TEST(MetricsPage, HistogramsCountEachObservationInItsBucketAndAnUnknownOperationAsOther) {
  server::ServerMetrics m;
  for (double s : {0.00005, 0.003, 0.003, 7.0, 99.0, -1.0}) m.store_commit.Observe(s);
  m.Requested("db.set");
  m.Requested("made.up");
  const Exposition e = ParseExposition(server::MetricsText(m, {}));
  ASSERT_TRUE(e.errors.empty()) << Joined(e.errors);
  struct Case {
    const char* le;
    double count;
  };
  for (const Case c : {Case{"0.0001", 2}, Case{"0.0025", 2}, Case{"0.005", 4}, Case{"5", 4}, Case{"10", 5},
                       Case{"+Inf", 6}}) {
    EXPECT_EQ(e.Value("harfiyen_store_commit_seconds_bucket", {{"le", c.le}}), c.count) << c.le;
  }
  EXPECT_NEAR(e.Value("harfiyen_store_commit_seconds_sum"), 0.00005 + 0.006 + 7 + 99, 1e-6);
  EXPECT_EQ(e.Value("harfiyen_requests_total", {{"op", "db.set"}}), 1);
  EXPECT_EQ(e.Value("harfiyen_requests_total", {{"op", "other"}}), 1);
}

// Two honest players and a few that are not, through the real server.
class MetricsNodeTest : public ServerTest {
 protected:
  server::ServerOptions Options() override {
    server::ServerOptions o = ServerTest::Options();
    o.admin = "127.0.0.1:0";
    o.connections.per_address = 4;
    return o;
  }
  Exposition Scrape() {
    HttpAnswer a = HttpCall(server_->AdminPort(), "GET", "/metrics");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Header("content-type"), "text/plain; version=0.0.4; charset=utf-8");
    Exposition e = ParseExposition(a.body);
    EXPECT_TRUE(e.errors.empty()) << Joined(e.errors);
    return e;
  }
};

TEST_F(MetricsNodeTest, EveryKindOfFigureCountsWhatHappened) {
  auto a = Connect();
  auto b = Connect();
  const std::string uid_a = SignUp(*a, "a@example.com");
  std::string token_b;
  SignUp(*b, "b@example.com", &token_b);
  // A listens to its record; its own writes reach it.
  Json sub = a->Call({{"op", "db.sub"}, {"sub", 1}, {"path", "Main/Scores/" + uid_a}});
  ASSERT_EQ(sub["ok"], true) << sub.dump();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Set(*a, "Main/Scores/" + uid_a + "/Hak", i)["ok"], true);
  // B may not write A's record.
  EXPECT_EQ(Set(*b, "Main/Scores/" + uid_a + "/Hak", 9)["code"], "permission_denied");
  // A sign-in, a wrong password, then the right one.
  auto c = Connect();
  EXPECT_EQ(c->Call({{"op", "account.signIn"}, {"email", "b@example.com"}, {"password", "nope"}})["ok"], false);
  EXPECT_EQ(c->Call({{"op", "account.signIn"}, {"email", "b@example.com"}, {"password", "secret1"}})["ok"], true);
  // A game's saved token, and one that is made up.
  auto d = std::make_unique<WsClient>();
  d->Connect(server_->Port());
  EXPECT_EQ(d->Call({{"op", "account.resume"}, {"token", token_b}})["ok"], true);
  EXPECT_EQ(d->Call({{"op", "account.resume"}, {"token", std::string(43, 'x')}})["ok"], false);
  // A fifth connection from one address is past its cap.
  auto e5 = std::make_unique<WsClient>();
  EXPECT_FALSE(e5->Connect(server_->Port()));
  // An admin request without the token.
  EXPECT_EQ(HttpCall(server_->AdminPort(), "GET", "/no-such-operator-page").status, 404);
  // A console sign-in with a wrong token: sent back, without a session.
  EXPECT_EQ(HttpCall(server_->AdminPort(), "POST", "/signin", "", "token=wrong").Header("set-cookie"), "");

  const Exposition e = Scrape();
  struct Figure {
    const char* name;
    std::map<std::string, std::string> labels;
  };
  const Figure figures[] = {
      {"harfiyen_connections_open", {}},
      {"harfiyen_connections_accepted_total", {}},
      {"harfiyen_connections_refused_total", {{"reason", "per_address"}}},
      {"harfiyen_sessions_signed_in", {}},
      {"harfiyen_requests_total", {{"op", "db.set"}}},
      {"harfiyen_requests_total", {{"op", "db.sub"}}},
      {"harfiyen_requests_total", {{"op", "account.signIn"}}},
      {"harfiyen_writes_total", {{"op", "db.set"}}},
      {"harfiyen_refusals_total", {{"code", "permission_denied"}}},
      {"harfiyen_refusals_total", {{"code", "auth_failed"}}},
      {"harfiyen_write_to_listener_seconds_count", {}},
      {"harfiyen_store_commit_seconds_count", {}},
      {"harfiyen_outgoing_bytes_total", {}},
      {"harfiyen_subscriptions", {}},
      {"harfiyen_sign_ins_total", {{"method", "password"}}},
      {"harfiyen_sign_ins_total", {{"method", "new_account"}}},
      {"harfiyen_sign_ins_total", {{"method", "token"}}},
      {"harfiyen_sign_ins_failed_total", {{"method", "password"}}},
      {"harfiyen_sign_ins_failed_total", {{"method", "token"}}},
      {"harfiyen_admin_refusals_total", {{"reason", "unauthenticated"}}},
      {"process_resident_memory_bytes", {}},
      {"process_open_fds", {}},
  };
  for (const Figure& f : figures) {
    SCOPED_TRACE(f.name);
    EXPECT_GT(e.Value(f.name, f.labels), 0);
  }
  EXPECT_EQ(e.Value("harfiyen_connections_open"), 4);
  EXPECT_EQ(e.Value("harfiyen_sessions_signed_in"), 4);
  EXPECT_EQ(e.Value("harfiyen_writes_total", {{"op", "db.set"}}), 3);
  EXPECT_EQ(e.Value("harfiyen_write_to_listener_seconds_count"), 3);
  EXPECT_EQ(e.Value("harfiyen_sign_ins_total", {{"method", "password"}}), 1);
  EXPECT_EQ(e.Value("harfiyen_sign_ins_total", {{"method", "new_account"}}), 2);
  EXPECT_EQ(e.Value("harfiyen_sign_ins_failed_total", {{"method", "password"}}), 1);
  EXPECT_EQ(e.Value("harfiyen_connections_refused_total", {{"reason", "total"}}), 0);
}

class SlowReaderMetricsTest : public MetricsNodeTest {
 protected:
  server::ServerOptions Options() override {
    server::ServerOptions o = MetricsNodeTest::Options();
    o.limits.outgoing_bytes = 2u << 20;
    return o;
  }
};

// A client that subscribes to a large value and stops reading: what waits
// for it is on the page, and when it is dropped the reason is counted.
TEST_F(SlowReaderMetricsTest, BytesQueuedForASlowReaderShowAndItsDropIsCounted) {
  auto writer = Connect();
  const std::string uid = SignUp(*writer, "w@example.com");
  const std::string deck = "Main/Decks/" + uid + "/bench";
  auto bulky = [](int i) { return Json{{"i", i}, {"pad", std::string(16 * 1024, 'x')}}; };
  ASSERT_EQ(Set(*writer, deck, bulky(-1))["ok"], true);
  auto slow = std::make_unique<WsClient>();
  ASSERT_TRUE(slow->Connect(server_->Port(), false, WsFrom("127.0.0.2", 4096)));
  slow->Send({{"id", 1}, {"op", "account.signIn"}, {"email", "w@example.com"}, {"password", "secret1"}});
  // Many subscriptions of the large value, never read.
  for (int i = 0; i < 50; ++i)
    slow->Send({{"id", 2 + i}, {"op", "db.sub"}, {"sub", 1 + i}, {"path", deck}});
  double queued = 0, dropped = 0;
  // Each change of the value is 800 KB more for it, until it is past its bound.
  for (int i = 0; i < 100 && dropped == 0; ++i) {
    const Exposition e = Scrape();
    queued = std::max(queued, e.Value("harfiyen_outgoing_queued_bytes"));
    dropped = e.Value("harfiyen_connections_dropped_total", {{"reason", "unread_bytes"}});
    if (dropped == 0) {
      ASSERT_EQ(Set(*writer, deck, bulky(i))["ok"], true);
    }
  }
  EXPECT_GT(queued, 0);
  EXPECT_GT(dropped, 0);
}

}  // namespace
}  // namespace hf::testing
