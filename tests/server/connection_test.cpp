// The connection layer under hostile clients: clients that stop reading,
// that open too many connections, that send a message or the handshake a
// byte at a time. Honest clients beside them keep being served.
#include "server_fixture.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <gmock/gmock.h>

#include <thread>

namespace hf::testing {
namespace {

using Json = nlohmann::json;
using Ms = std::chrono::milliseconds;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A receive buffer small enough that a client which does not read falls
// behind after a few kilobytes.
constexpr int kTinyBuffer = 4096;

// A value of 16 KiB: a client listening to it many times over falls behind
// fast.
Json Bulky(int i) { return Json{{"i", i}, {"pad", std::string(16 * 1024, 'x')}}; }

// The "i" of the value an event carries (a whole value, or a delta that
// sets the subscribed node), or -1.
int ValueI(const Json& ev) {
  const Json* v = nullptr;
  if (ev.value("ev", "") == "value") v = &ev["value"];
  if (ev.value("ev", "") == "delta" && ev["changes"].is_array() && !ev["changes"].empty())
    v = &ev["changes"].back()["value"];
  return v && v->is_object() ? v->value("i", -1) : -1;
}

// Reads what is left on `c` (it has not read until now) until the
// connection ends or `timeout` passes; the last value event's "i", or -1.
struct Drained {
  bool closed = false;
  int last = -1;
  int values = 0;
};
Drained Drain(WsClient& c, Ms timeout = Ms(10000)) {
  Drained d;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto m = c.NextEvent(Ms(300));
    if (!m) {
      if (c.Closed()) d.closed = true;
      break;
    }
    if (const int i = ValueI(*m); i >= 0) {
      ++d.values;
      d.last = i;
    }
  }
  return d;
}

class ServerConnectionTest : public ServerTest {
 protected:
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.data_dir.clear();  // the store is not what is under test
    o.limits.rate = 100000;
    o.limits.burst = 100000;
    o.limits.account_write_bytes = size_t{1} << 30;  // the writer is the load, not under test
    return o;
  }

  void TearDown() override {
    writer_.reset();  // gone before the server stops, which would wait for it
    ServerTest::TearDown();
  }

  // A signed-in writer and `path`, a node of any shape in its own deck.
  void SetUpWriter() {
    writer_ = Connect();
    uid_ = SignUp(*writer_, "writer@example.com", &token_);
    path_ = "Main/Decks/" + uid_ + "/bench";
    ASSERT_EQ(Set(*writer_, path_, Json{{"i", -1}})["ok"], true);
  }

  // A client of the writer's account (another of its games) listening to
  // `path` `times` over, with the first values read; from `from`.
  std::unique_ptr<WsClient> Subscriber(const std::string& path, int times, const WsClient::From& from = {}) {
    auto c = std::make_unique<WsClient>();
    EXPECT_TRUE(c->Connect(server_->Port(), false, from));
    EXPECT_EQ(c->Call({{"op", "account.resume"}, {"token", token_}})["ok"], true);
    for (int sub = 1; sub <= times; ++sub) {
      EXPECT_EQ(c->Call({{"op", "db.sub"}, {"sub", sub}, {"path", path}})["ok"], true);
      EXPECT_TRUE(c->NextEvent());
    }
    return c;
  }

  // `n` bulky writes into `path`, sent at once; true when all are acknowledged.
  bool WriteFast(const std::string& path, int n, int first = 0) {
    std::vector<int64_t> ids;
    for (int i = first; i < first + n; ++i) {
      const int64_t id = writer_->NextId();
      writer_->Send({{"id", id}, {"op", "db.set"}, {"path", path}, {"value", Bulky(i)}});
      ids.push_back(id);
    }
    bool all = true;
    for (int64_t id : ids) all = writer_->ReplyTo(id)["ok"] == true && all;
    return all;
  }

  std::unique_ptr<WsClient> writer_;
  std::string uid_, token_, path_;
};

class SlowReaders : public ServerConnectionTest {
 protected:
  server::ServerOptions Options() override {
    auto o = ServerConnectionTest::Options();
    o.limits.outgoing_bytes = 1u << 20;
    return o;
  }
};

TEST_F(SlowReaders, TwentyClientsThatNeverReadAreDroppedAndTheServerStaysUp) {
  SetUpWriter();
  std::vector<std::unique_ptr<WsClient>> slow;
  for (int i = 0; i < 20; ++i) slow.push_back(Subscriber(path_, 8, {"127.0.0.1", kTinyBuffer}));
  // An honest subscriber reads everything as it comes, on a thread of its own.
  auto honest = Subscriber(path_, 1);
  constexpr int kWrites = 100;
  Drained heard;
  std::thread reader([&] {
    while (heard.last < kWrites - 1) {
      auto m = honest->NextEvent(Ms(10000));
      if (!m) break;
      ++heard.values;
      heard.last = ValueI(*m);
    }
  });
  // About 13 MB to each slow reader, past what the sockets hold and the
  // per-connection cap.
  EXPECT_TRUE(WriteFast(path_, kWrites));
  reader.join();
  EXPECT_EQ(heard.last, kWrites - 1);
  EXPECT_EQ(heard.values, kWrites);
  for (auto& c : slow) {
    const Drained d = Drain(*c);
    EXPECT_TRUE(d.closed) << "a client that never read was not dropped";
    EXPECT_LT(d.last, kWrites - 1) << "it got everything, so it never fell behind";
  }
  // Still up, for those there and for new clients.
  EXPECT_EQ(writer_->Call({{"op", "ping"}})["ok"], true);
  auto fresh = Connect();
  EXPECT_EQ(fresh->Call({{"op", "ping"}})["ok"], true);
}

// Lobby viewers of a large node (the room table) that ask for it again and
// again and never read: the text they are sent is one shared buffer, yet
// each is dropped once its own unread passes the cap, while an honest viewer
// hears every change and gets the node whole.
TEST_F(SlowReaders, ViewersThatAskForALargeNodeAndNeverReadAreDroppedWhileOthersHearEveryChange) {
  SetUpWriter();
  const std::string table = path_ + "/table";
  // Made in updates under the message limit.
  for (int part = 0; part < 5; ++part) {
    Json rows;
    for (int i = 40 * part; i < 40 * (part + 1); ++i)
      rows["r" + std::to_string(1000 + i)] = Json{{"State", 0}, {"pad", std::string(900, 'p')}};
    ASSERT_EQ(writer_->Call({{"op", "db.update"}, {"path", table}, {"updates", rows}})["ok"], true);
  }
  std::vector<std::unique_ptr<WsClient>> slow;
  for (int i = 0; i < 10; ++i) {
    auto c = Subscriber(table, 1, {"127.0.0.1", kTinyBuffer});
    // The whole table, 30 times over (about 5.5 MB), unread.
    for (int k = 0; k < 30; ++k) c->Send({{"id", c->NextId()}, {"op", "db.get"}, {"path", table}});
    slow.push_back(std::move(c));
  }
  auto honest = Subscriber(table, 1);
  constexpr int kWrites = 40;
  for (int i = 0; i < kWrites; ++i)
    ASSERT_EQ(Set(*writer_, table + "/r1000/i", i)["ok"], true);
  int heard = 0;
  while (heard < kWrites) {
    auto m = honest->NextEvent(Ms(10000));
    ASSERT_TRUE(m) << "heard " << heard;
    if (m->value("ev", "") == "delta") ++heard;
  }
  const Json whole = Get(*honest, table);
  ASSERT_EQ(whole["ok"], true);
  EXPECT_EQ(whole["value"].size(), 200u);
  EXPECT_EQ(whole["value"]["r1000"]["i"], kWrites - 1);
  for (auto& c : slow) EXPECT_TRUE(Drain(*c).closed) << "a viewer that never read was not dropped";
  EXPECT_EQ(writer_->Call({{"op", "ping"}})["ok"], true);
}

class OutgoingBudget : public ServerConnectionTest {
 protected:
  server::ServerOptions Options() override {
    auto o = ServerConnectionTest::Options();
    o.connections.outgoing_total = 16u << 20;
    return o;
  }
};

TEST_F(OutgoingBudget, PastItTheClientWithTheMostUnreadIsDroppedFirst) {
  SetUpWriter();
  const std::string other = path_ + "/other";
  // Neither reads. The greedy one listens to the node twice as often as
  // the modest one, so twice as much waits for it.
  auto greedy = Subscriber(other, 16, {"127.0.0.1", kTinyBuffer});
  auto modest = Subscriber(other, 8, {"127.0.0.1", kTinyBuffer});
  // About 1.5 MB into the node: 36 MB owed in all, 12 MB of it to the
  // modest one, which is within the budget alone.
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(WriteFast(other, 24, 24 * round));
  }
  const Drained g = Drain(*greedy);
  EXPECT_TRUE(g.closed);
  const Drained m = Drain(*modest);
  EXPECT_FALSE(m.closed) << "the smaller queue was dropped";
  EXPECT_EQ(m.last, 95) << "the client kept lost messages";
  EXPECT_EQ(m.values, 8 * 96);
  EXPECT_EQ(modest->Call({{"op", "ping"}})["ok"], true);
}

class ConnectionCaps : public ServerConnectionTest {
 protected:
  server::ServerOptions Options() override {
    auto o = ServerConnectionTest::Options();
    o.connections.per_address = 3;
    o.connections.total = 5;
    return o;
  }

  std::unique_ptr<WsClient> From(const std::string& address) {
    auto c = std::make_unique<WsClient>();
    if (!c->Connect(server_->Port(), false, {address, 0})) return nullptr;
    return c;
  }
  // A connection that is let in once the server has seen one go (it
  // notices a closed connection a moment after).
  std::unique_ptr<WsClient> FromSoon(const std::string& address) {
    for (int i = 0; i < 100; ++i) {
      if (auto c = From(address)) return c;
      std::this_thread::sleep_for(Ms(20));
    }
    return nullptr;
  }
};

TEST_F(ConnectionCaps, OneAddressIsCappedWhileOthersGetInUpToTheTotal) {
  std::vector<std::unique_ptr<WsClient>> held;
  struct Step {
    const char* from;
    bool let_in;
  };
  const std::vector<Step> steps = {
      {"127.0.0.1", true}, {"127.0.0.1", true}, {"127.0.0.1", true},
      {"127.0.0.1", false},  // past the cap of one address
      {"127.0.0.1", false},
      {"127.0.0.2", true},   // another address still gets in
      {"127.0.0.2", true},
      {"127.0.0.3", false},  // past the total
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    auto c = From(steps[i].from);
    EXPECT_EQ(c != nullptr, steps[i].let_in) << "step " << i << " from " << steps[i].from;
    if (c) {
      EXPECT_EQ(c->Call({{"op", "ping"}})["ok"], true) << "step " << i;
      held.push_back(std::move(c));
    }
  }
  // Refused connections took no place: one that goes makes room for one.
  held.erase(held.begin());
  auto again = FromSoon("127.0.0.1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Call({{"op", "ping"}})["ok"], true);
  for (auto& c : held) EXPECT_EQ(c->Call({{"op", "ping"}})["ok"], true);
}

// ------------------------------------------------------------ slow senders

class SlowSenders : public ServerConnectionTest {
 protected:
  static constexpr int kBoundMs = 500;
  server::ServerOptions Options() override {
    auto o = ServerConnectionTest::Options();
    o.connections.receive_ms = kBoundMs;
    return o;
  }

  // A plain TCP connection to the server.
  std::unique_ptr<tcp::socket> Raw() {
    auto s = std::make_unique<tcp::socket>(io_);
    s->connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server_->Port()));
    s->non_blocking(true);
    return s;
  }
  // True when the server has closed `s` (what it sent before is skipped).
  static bool ClosedByServer(tcp::socket& s) {
    for (;;) {
      char buf[4096];
      boost::system::error_code ec;
      s.read_some(net::buffer(buf), ec);
      if (ec == net::error::would_block) return false;
      if (ec) return true;
    }
  }
  // Sends `bytes` one at a time, `gap` apart; the number sent before the
  // server closed the connection (all of them: it did not).
  static size_t Dribble(tcp::socket& s, const std::string& bytes, Ms gap) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (ClosedByServer(s)) return i;
      boost::system::error_code ec;
      net::write(s, net::buffer(&bytes[i], 1), ec);
      if (ec) return i;
      std::this_thread::sleep_for(gap);
    }
    return bytes.size();
  }

  static std::string Handshake() {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  }
  // A client's text frame (masked, as a client's must be).
  static std::string Frame(const std::string& text) {
    std::string f;
    f += static_cast<char>(0x81);
    f += static_cast<char>(0x80 | text.size());  // short texts only
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(mask, 4);
    for (size_t i = 0; i < text.size(); ++i) f += static_cast<char>(text[i] ^ mask[i % 4]);
    return f;
  }
  // A WebSocket connection through the handshake, its reply and hello read.
  std::unique_ptr<tcp::socket> Opened() {
    auto s = Raw();
    s->non_blocking(false);
    net::write(*s, net::buffer(Handshake()));
    std::string got;
    char buf[4096];
    while (got.find("\"hello\"") == std::string::npos) got.append(buf, s->read_some(net::buffer(buf)));
    s->non_blocking(true);
    return s;
  }
  // The reply to a ping with id `id`, read within a few seconds.
  static bool Pong(tcp::socket& s, int id) {
    std::string got;
    const std::string want = "\"id\":" + std::to_string(id);
    for (int i = 0; i < 300 && got.find(want) == std::string::npos; ++i) {
      char buf[4096];
      boost::system::error_code ec;
      const size_t n = s.read_some(net::buffer(buf), ec);
      if (ec == net::error::would_block) {
        std::this_thread::sleep_for(Ms(10));
        continue;
      }
      if (ec) return false;
      got.append(buf, n);
    }
    return got.find(want) != std::string::npos;
  }

  net::io_context io_;
};

TEST_F(SlowSenders, AHandshakeOrAMessageSentAByteAtATimeIsCutOff) {
  const std::string ping = Frame(R"({"id":1,"op":"ping"})");
  struct Case {
    const char* what;
    bool handshake_first;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"the opening handshake", false, Handshake()},
      {"a message", true, ping},
  };
  for (const Case& c : cases) {
    auto s = c.handshake_first ? Opened() : Raw();
    // 100 ms a byte: the whole would take seconds past the bound.
    const size_t sent = Dribble(*s, c.bytes, Ms(100));
    EXPECT_LT(sent, c.bytes.size()) << c.what << " was let to take " << c.bytes.size() * 100 << " ms";
  }
  auto fine = Connect();
  EXPECT_EQ(fine->Call({{"op", "ping"}})["ok"], true);
}

TEST_F(SlowSenders, TheBoundIsPerMessageNotOnIdlingOrOnAConnection) {
  auto s = Opened();
  // Idle past the bound: an idle client is not a slow one.
  std::this_thread::sleep_for(Ms(2 * kBoundMs));
  EXPECT_FALSE(ClosedByServer(*s));
  // Messages each sent in two halves a little apart, for longer in all than
  // the bound: every one is answered.
  for (int id = 1; id <= 8; ++id) {
    const std::string f = Frame(R"({"id":)" + std::to_string(id) + R"(,"op":"ping"})");
    const size_t half = f.size() / 2;
    net::write(*s, net::buffer(f.data(), half));
    std::this_thread::sleep_for(Ms(kBoundMs / 10));
    net::write(*s, net::buffer(f.data() + half, f.size() - half));
    EXPECT_TRUE(Pong(*s, id)) << "ping " << id;
  }
  EXPECT_FALSE(ClosedByServer(*s));
}

}  // namespace
}  // namespace hf::testing
