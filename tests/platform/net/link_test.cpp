// The WebSocket link against a fake peer: requests and replies, the order
// after a reconnect, and what a peer that breaks the protocol gets.
#include "platform/net/server_link.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <nlohmann/json.hpp>

#include "fake_server.hpp"
#include "platform/engine/log.hpp"

namespace hf::net {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using test::FakeServer;

LinkOptions Quick() {
  LinkOptions o;
  o.connect_timeout = 2000ms;
  o.backoff_first = 20ms;
  o.backoff_max = 100ms;
  return o;
}

ServerUrl UrlOf(const std::string& text) {
  ServerUrl u;
  EXPECT_EQ(ParseServerUrl(text, &u), "") << text;
  return u;
}

// Sends one call and waits for its completion (on the link's thread).
Reply Ask(ServerLink& link, json request, CallKind kind = CallKind::Read, std::chrono::milliseconds timeout = 5000ms) {
  auto done = std::make_shared<std::promise<Reply>>();
  auto f = done->get_future();
  link.Send(Call(std::move(request), kind, timeout, [done](const Reply& r) { done->set_value(r); }));
  if (f.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "no completion";
    return {};
  }
  return f.get();
}

TEST(ServerUrlTest, AcceptsWsAndWssAddressesAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool ok;
    bool tls;
    std::string host, port, target;
  };
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:8765", true, false, "127.0.0.1", "8765", "/"},
      {"ws://example.org/game", true, false, "example.org", "80", "/game"},
      {"wss://example.org", true, true, "example.org", "443", "/"},
      {"wss://[::1]:9000/x", true, true, "::1", "9000", "/x"},
      {"http://example.org", false, false, "", "", ""},
      {"ws://", false, false, "", "", ""},
      {"ws://host:0", false, false, "", "", ""},
      {"ws://host:70000", false, false, "", "", ""},
      {"ws://host:12a", false, false, "", "", ""},
      {"ws://user@host", false, false, "", "", ""},
      {"ws://ho st", false, false, "", "", ""},
      {"ws://host:", false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    ServerUrl u;
    const std::string error = ParseServerUrl(c.text, &u);
    EXPECT_EQ(error.empty(), c.ok) << c.text << ": " << error;
    if (!c.ok) continue;
    EXPECT_EQ(u.tls, c.tls) << c.text;
    EXPECT_EQ(u.host, c.host) << c.text;
    EXPECT_EQ(u.port, c.port) << c.text;
    EXPECT_EQ(u.target, c.target) << c.text;
  }
}

TEST(ServerLinkTest, RepliesReachTheirCallsAndRequestsCarryTheTokenOfTheirIssue) {
  FakeServer server;
  server.OnRequest([](FakeServer& s, const json& req) { s.ReplyOk(req, {{"echo", req.value("op", "")}}); });
  ServerLink link(UrlOf(server.Url()), Quick());
  link.Start();
  link.SetToken("T1");
  Reply a = Ask(link, {{"op", "first"}});
  link.SetToken("");
  Reply b = Ask(link, {{"op", "second"}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.Body().value("echo", ""), "first");
  EXPECT_EQ(b.Body().value("echo", ""), "second");
  auto got = server.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].value("token", ""), "T1");
  EXPECT_FALSE(got[1].contains("token"));
  EXPECT_NE(got[0]["id"], got[1]["id"]);
  EXPECT_EQ(link.ServerNow() / 100000, 1766525700123 / 100000) << "the clock comes from the greeting";
}

TEST(ServerLinkTest, AnUnreachableServerTimesCallsOutWithTheReason) {
  ServerLink link(UrlOf("ws://127.0.0.1:" + std::to_string(test::UnusedPort())), Quick());
  link.Start();
  Reply r = Ask(link, {{"op", "db.get"}, {"path", ""}}, CallKind::Read, 300ms);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, kTimedOut);
  EXPECT_NE(r.error.find("the server cannot be reached"), std::string::npos) << r.error;
  EXPECT_FALSE(link.Connected());
}

TEST(ServerLinkTest, AfterAReconnectTheHookGoesFirstThenWaitingWritesInOrderUnderTheToken) {
  FakeServer server;
  std::atomic<bool> answer{false};
  server.OnRequest([&](FakeServer& s, const json& req) {
    if (answer || req.value("op", "") == "hook") s.ReplyOk(req);
  });
  ServerLink link(UrlOf(server.Url()), Quick());
  std::atomic<int> hooks{0};
  link.AddConnectHook([&] {
    ++hooks;
    std::vector<Call> calls;
    calls.emplace_back(json{{"op", "hook"}}, CallKind::Once, 5000ms, nullptr);
    return calls;
  });
  link.SetToken("T9");
  link.Start();
  ASSERT_TRUE(server.WaitForOp("hook"));
  // Two writes the server does not answer; then the connection drops.
  std::promise<Reply> w1, w2;
  link.Send(Call({{"op", "db.set"}, {"path", "a"}, {"value", 1}}, CallKind::Write, 10000ms,
                 [&](const Reply& r) { w1.set_value(r); }));
  link.Send(Call({{"op", "db.set"}, {"path", "b"}, {"value", 2}}, CallKind::Write, 10000ms,
                 [&](const Reply& r) { w2.set_value(r); }));
  ASSERT_TRUE(server.WaitForOp("db.set", 2));
  answer = true;
  server.DropConnection();
  ASSERT_EQ(w1.get_future().wait_for(10s), std::future_status::ready);
  ASSERT_EQ(w2.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(link.Flush(5s));
  std::vector<std::string> ops;
  for (auto& r : server.Received()) ops.push_back(r.value("op", "") + r.value("path", ""));
  EXPECT_EQ(ops, (std::vector<std::string>{"hook", "db.seta", "db.setb", "hook", "db.seta", "db.setb"}));
  EXPECT_EQ(hooks.load(), 2);
  EXPECT_EQ(link.Connections(), 2u);
  // A new connection is signed in by nothing but the token its calls carry.
  for (auto& r : server.Received()) EXPECT_EQ(r.value("token", ""), "T9") << r.dump();
}

TEST(ServerLinkTest, AWriteThatTimedOutStaysQueuedUntilTheServerHasIt) {
  const unsigned short port = test::UnusedPort();
  ServerLink link(UrlOf("ws://127.0.0.1:" + std::to_string(port)), Quick());
  link.Start();
  Reply r = Ask(link, {{"op", "db.set"}, {"path", "late"}, {"value", 1}}, CallKind::Write, 100ms);
  EXPECT_EQ(r.code, kTimedOut);
  EXPECT_FALSE(link.Flush(0ms)) << "still queued";
  FakeServer server(port);
  ASSERT_TRUE(server.WaitForOp("db.set"));
  EXPECT_TRUE(link.Flush(5s));
  EXPECT_EQ(server.Received("db.set").front().value("path", ""), "late");
}

TEST(ServerLinkTest, AOnceCallFailsWhenTheConnectionDropsUnderIt) {
  FakeServer server;
  server.OnRequest([](FakeServer& s, const json&) { s.DropConnection(); });
  ServerLink link(UrlOf(server.Url()), Quick());
  link.Start();
  Reply r = Ask(link, {{"op", "account.signIn"}}, CallKind::Once);
  EXPECT_EQ(r.code, kConnectionLost);
  EXPECT_NE(r.error.find("connection to the server was lost"), std::string::npos) << r.error;
  EXPECT_EQ(server.Received("account.signIn").size(), 1u) << "never sent twice";
}

TEST(ServerLinkTest, ARequestPastTheServersLimitFailsWithoutBeingSent) {
  FakeServer server;
  ServerLink link(UrlOf(server.Url()), Quick());
  link.Start();
  ASSERT_TRUE(Ask(link, {{"op", "ping"}}).ok);
  Reply r = Ask(link, {{"op", "db.set"}, {"path", "big"}, {"value", std::string(70000, 'x')}}, CallKind::Write);
  EXPECT_EQ(r.code, kTooLarge);
  EXPECT_NE(r.error.find("65536"), std::string::npos) << r.error;
  EXPECT_TRUE(link.Flush(1s)) << "nothing left queued";
  EXPECT_TRUE(server.Received("db.set").empty());
}

// Whatever a hostile peer sends, the call gets a clear failure (or its
// answer once the peer behaves), and the link goes on.
TEST(ServerLinkTest, MessagesOutsideTheProtocolFailClearlyAndTheLinkRecovers) {
  struct Case {
    std::string name;
    std::string hello;  // "" : the default
    std::function<void(FakeServer&, const json&)> answer;
    std::string code;  // of the first call
    std::string text;  // in its error or in the log
  };
  const std::vector<Case> cases = {
      {"not JSON", "", [](FakeServer& s, const json&) { s.Send(std::string("{oops")); }, "", "not JSON"},
      {"an array", "", [](FakeServer& s, const json&) { s.Send(std::string("[1,2]")); }, "", "not an object"},
      {"binary", "", [](FakeServer& s, const json&) { s.SendBinary("\x01\x02"); }, "", "binary"},
      {"no ok", "", [](FakeServer& s, const json& r) { s.Send(json{{"id", r["id"]}}); }, kBadReply, "no \"ok\""},
      {"text id", "", [](FakeServer& s, const json&) { s.Send(json{{"id", "7"}, {"ok", true}}); }, "",
       "not a positive integer"},
      {"unknown event name", "", [](FakeServer& s, const json&) { s.Send(json{{"ev", 5}}); }, "",
       "event without a name"},
      {"no greeting", "{\"id\": 1, \"ok\": true}", nullptr, "", "did not greet first"},
      {"other protocol", "{\"ev\": \"hello\", \"protocol\": 2, \"time\": 1}", nullptr, "", "protocol 2"},
      {"greeting without clock", "{\"ev\": \"hello\", \"protocol\": 1}", nullptr, "", "no clock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log::Clear();
    FakeServer server;
    if (!c.hello.empty()) server.SetHello(c.hello);
    std::atomic<bool> hostile{true};
    server.OnRequest([&](FakeServer& s, const json& req) {
      if (hostile && c.answer) return c.answer(s, req);
      s.ReplyOk(req, {{"fine", true}});
    });
    ServerLink link(UrlOf(server.Url()), Quick());
    link.Start();
    Reply first = Ask(link, {{"op", "ping"}}, CallKind::Once, 1500ms);
    EXPECT_FALSE(first.ok);
    if (!c.code.empty()) {
      EXPECT_EQ(first.code, c.code) << first.error;
    }
    const bool said = first.error.find(c.text) != std::string::npos || log::Contains(log::Level::Warning, c.text) ||
                      log::Contains(log::Level::Error, c.text);
    EXPECT_TRUE(said) << "got: " << first.error;
    // The peer behaves from now on: the link carries on.
    hostile = false;
    server.SetHello(FakeServer::DefaultHello());
    Reply next = Ask(link, {{"op", "ping"}}, CallKind::Read, 10000ms);
    EXPECT_TRUE(next.ok) << next.error;
    link.Stop();
  }
}

TEST(ServerLinkTest, ManyRequestsAtOnceArePacedToTheServersRateInsteadOfRefused) {
  FakeServer server;
  server.SetHello(json{{"ev", "hello"}, {"protocol", 1}, {"time", 1}, {"limits", {{"rate", 20}, {"burst", 10}}}}.dump());
  // The server's own bucket: 10 at once, then 20 a second.
  double tokens = 10;
  auto last = std::chrono::steady_clock::now();
  server.OnRequest([&](FakeServer& s, const json& req) {
    const auto now = std::chrono::steady_clock::now();
    tokens = std::min(10.0, tokens + 20 * std::chrono::duration<double>(now - last).count());
    last = now;
    if (tokens < 1) return s.ReplyError(req, "rate_limited", "too many requests");
    tokens -= 1;
    s.ReplyOk(req);
  });
  ServerLink link(UrlOf(server.Url()), Quick());
  link.Start();
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < 40; ++i) {
    auto p = std::make_shared<std::promise<Reply>>();
    replies.push_back(p->get_future());
    link.Send(Call({{"op", "db.set"}, {"path", "n/" + std::to_string(i)}, {"value", i}}, CallKind::Write, 30000ms,
                   [p](const Reply& r) { p->set_value(r); }));
  }
  for (auto& f : replies) {
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    const Reply r = f.get();
    EXPECT_TRUE(r.ok) << r.code << ": " << r.error;
  }
  const auto sets = server.Received("db.set");
  ASSERT_EQ(sets.size(), 40u) << "each sent once";
  for (int i = 0; i < 40; ++i) EXPECT_EQ(sets[i]["path"], "n/" + std::to_string(i)) << "in the order issued";
}

TEST(ServerLinkTest, StopCancelsWhatIsWaitingAndLaterCallsAtOnce) {
  FakeServer server;
  server.OnRequest([](FakeServer&, const json&) {});  // never answers
  ServerLink link(UrlOf(server.Url()), Quick());
  link.Start();
  std::promise<Reply> waiting;
  link.Send(Call({{"op", "db.get"}}, CallKind::Read, 60000ms, [&](const Reply& r) { waiting.set_value(r); }));
  ASSERT_TRUE(server.WaitForOp("db.get"));
  link.Stop();
  auto f = waiting.get_future();
  ASSERT_EQ(f.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(f.get().code, kCancelled);
  Reply after;
  link.Send(Call({{"op", "db.get"}}, CallKind::Read, 1000ms, [&](const Reply& r) { after = r; }));
  EXPECT_EQ(after.code, kCancelled);
}

TEST(ServerLinkTest, ATokenRefusalReachesTheHandlerWithTheTokenRefused) {
  FakeServer server;
  server.OnRequest([](FakeServer& s, const json& req) { s.ReplyError(req, "token_refused", "expired"); });
  ServerLink link(UrlOf(server.Url()), Quick());
  std::promise<std::string> refused;
  link.AddTokenRefusedHandler([&](const std::string& t) { refused.set_value(t); });
  link.Start();
  link.SetToken("OLD");
  Reply r = Ask(link, {{"op", "db.get"}});
  EXPECT_EQ(r.code, kTokenRefused);
  EXPECT_EQ(r.error, "expired");
  auto f = refused.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(f.get(), "OLD");
}

TEST(ServerLinkTest, ARequestGoesOutAtMostFiveTimesWhenEveryConnectionDropsUnderIt) {
  FakeServer server;
  // The server drops the connection whenever the write arrives.
  server.OnRequest([](FakeServer& s, const json& req) {
    if (req.value("op", "") == "db.set")
      s.DropConnection();
    else
      s.ReplyOk(req);
  });
  ServerLink link(UrlOf(server.Url()), Quick());
  link.Start();
  Reply r = Ask(link, {{"op", "db.set"}, {"path", "p"}, {"value", 1}}, CallKind::Write, 30000ms);
  EXPECT_EQ(r.code, kConnectionLost) << r.error;
  // Connected once more, nothing brings it back.
  Reply later = Ask(link, {{"op", "db.get"}, {"path", "q"}});
  EXPECT_TRUE(later.ok) << later.error;
  EXPECT_EQ(server.Received("db.set").size(), 5u) << "five connections lost under it, no sixth send";
}

TEST(ServerLinkTest, TheBackOffStartsOverOnceAConnectionSucceeds) {
  const unsigned short port = test::UnusedPort();
  ServerLink link(UrlOf("ws://127.0.0.1:" + std::to_string(port)), Quick());
  link.Start();
  // Nobody listens: the attempts pile up.
  for (int i = 0; i < 1000 && link.RetryAttempts() < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(link.RetryAttempts(), 3);
  FakeServer server(port);
  for (int i = 0; i < 1000 && link.Connections() < 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(link.Connections(), 1u);
  Reply r = Ask(link, {{"op", "db.get"}, {"path", "q"}});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(link.RetryAttempts(), 0) << "the next drop is retried at the first step again";
  // A drop now: one attempt, answered at once.
  server.DropConnection();
  for (int i = 0; i < 1000 && link.Connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(link.Connections(), 2u);
  EXPECT_EQ(link.RetryAttempts(), 0);
}

}  // namespace
}  // namespace hf::net
