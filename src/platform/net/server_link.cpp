#include "platform/net/server_link.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/engine/log.hpp"

namespace hf::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// ------------------------------------------------------------------ helpers

std::string ParseServerUrl(std::string_view url, ServerUrl* out) {
  ServerUrl u;
  u.text = std::string(url);
  std::string_view rest;
  if (url.substr(0, 5) == "ws://") {
    rest = url.substr(5);
  } else if (url.substr(0, 6) == "wss://") {
    u.tls = true;
    rest = url.substr(6);
  } else {
    return "the server address must start with ws:// or wss://";
  }
  const size_t slash = rest.find('/');
  // Without a slash the position is npos, and substr then takes the whole rest.
  std::string_view authority = rest.substr(0, slash);
  u.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.find('@') != std::string_view::npos) return "the server address must not carry a user name";
  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    // An IPv6 address has colons of its own, so the brackets decide where the host ends and the
    // port may begin.
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return "the server address has an unclosed [";
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return "the server address has text after ]";
      port = after.substr(1);
    }
  } else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return "the server address has an empty port";
  }
  if (host.empty()) return "the server address names no host";
  for (char c : host) {
    // The colon is let through for IPv6 addresses, whose brackets have been removed by now.
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_';
    if (!ok) return "the server's host name has a character that cannot be in one";
  }
  if (!port.empty()) {
    // At most five digits keeps n at 99999 or below, so the sum cannot overflow before the range
    // check.
    if (port.size() > 5) return "the server's port must be a number from 1 to 65535";
    int n = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return "the server's port must be a number from 1 to 65535";
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return "the server's port must be a number from 1 to 65535";
    // Written back from the number, which drops leading zeros: "00080" becomes "80".
    u.port = std::to_string(n);
  } else {
    u.port = u.tls ? "443" : "80";
  }
  u.host = std::string(host);
  *out = std::move(u);
  return {};
}

const json& Reply::Body() const {
  // Replies made by Failure carry no body; they share this null value, so the returned reference
  // stays valid.
  static const json null_body;
  return body ? *body : null_body;
}

Call::Call() : request(std::make_shared<json>(json::object())) {}

Call::Call(json req, CallKind k, std::chrono::milliseconds t, ReplyHandler d)
    : request(std::make_shared<json>(std::move(req))), kind(k), timeout(t), done(std::move(d)) {}

namespace {

// Wall time in milliseconds, for comparison with the server's clock. Deadlines and pacing use the
// steady clock instead, which does not jump when the system time is set.
int64_t WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Reply Failure(std::string code, std::string error) {
  Reply r;
  r.ok = false;
  r.code = std::move(code);
  r.error = std::move(error);
  return r;
}


// The text of a message for the log, cut short.
std::string Excerpt(std::string_view text) {
  // The limit is 80 bytes, not characters. Control characters become spaces below, so that a
  // message with line breaks stays on one log line.
  std::string out(text.substr(0, 80));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (text.size() > 80) out += "…";
  return out;
}

// ------------------------------------------------------------------ a connection

struct ConnEvents {
  std::function<void()> opened;
  std::function<void(std::string&&, bool text)> message;
  // Called at most once per connection, and not at all after the owner has called Close.
  std::function<void(const std::string& why)> closed;
};

// Lets the link hold a plain or a TLS connection through one pointer; the two are different types
// because the stream layers differ.
class ConnBase {
 public:
  virtual ~ConnBase() = default;
  virtual void Open() = 0;
  virtual void Write(std::shared_ptr<const std::string> text) = 0;
  virtual void Close(websocket::close_code code) = 0;
};

// One connection, used for a single attempt: resolve, connect, TLS if asked for, WebSocket
// handshake, then reading until an error. The handlers of pending operations hold a shared_ptr to
// the object, so it outlives the owner's pointer until the last of them has run. It must therefore
// be made with make_shared.
template <bool Tls>
class Conn final : public ConnBase, public std::enable_shared_from_this<Conn<Tls>> {
 public:
  using Layer = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

  template <class... Args>
  Conn(asio::io_context& io, const ServerUrl& url, const LinkOptions& options, ConnEvents events, Args&&... args)
      : resolver_(io), ws_(io, std::forward<Args>(args)...), url_(url), options_(options),
        events_(std::move(events)) {}

  void Open() override {
    auto self = this->shared_from_this();
    resolver_.async_resolve(url_.host, url_.port, [self](beast::error_code ec, tcp::resolver::results_type results) {
      if (ec) return self->Fail("cannot find " + self->url_.host + ": " + ec.message());
      self->Connect(results);
    });
  }

  void Write(std::shared_ptr<const std::string> text) override {
    // Once closing, text is dropped here without notice; the link keeps its own copy in Pending
    // and decides there what to send again.
    if (closing_) return;
    outbox_.push_back(std::move(text));
    // A WebSocket stream allows one write at a time. While one is running, new text waits in
    // outbox_ and WriteNext picks it up.
    if (!writing_) WriteNext();
  }

  void Close(websocket::close_code code) override {
    if (closing_) return;
    closing_ = true;
    // Setting this before the operations are cancelled keeps their error handlers from reporting a
    // failure to an owner that has already moved on.
    reported_ = true;  // the owner has let go of this connection
    // Before the handshake is done there is no WebSocket to close politely, so the lookup is
    // cancelled and the socket closed directly.
    if (!open_) {
      beast::error_code ignored;
      resolver_.cancel();
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return;
    }
    auto self = this->shared_from_this();
    ws_.async_close(code, [self](beast::error_code) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

 private:
  void Connect(const tcp::resolver::results_type& results) {
    auto self = this->shared_from_this();
    // This timer covers the TCP connect and, with TLS, the secure handshake too, because it is not
    // set anew between them.
    beast::get_lowest_layer(ws_).expires_after(options_.connect_timeout);
    beast::get_lowest_layer(ws_).async_connect(
        results, [self](beast::error_code ec, const tcp::resolver::results_type::endpoint_type&) {
          if (ec) return self->Fail("cannot connect to " + self->url_.host + ":" + self->url_.port + ": " + ec.message());
          self->SecureThenHandshake();
        });
  }

  void SecureThenHandshake() {
    // Has to be decided at compile time: the plain stream has no TLS handle, so this branch would
    // not compile for it.
    if constexpr (Tls) {
      auto self = this->shared_from_this();
      auto& stream = ws_.next_layer();
      // Names the host during the TLS handshake, so that a server with several names can choose
      // the right certificate.
      if (!SSL_set_tlsext_host_name(stream.native_handle(), url_.host.c_str()))
        return Fail("cannot set the TLS server name");
      stream.set_verify_mode(ssl::verify_peer);
      // verify_peer checks the certificate chain; this callback also requires the certificate to
      // be issued for the host in the address.
      stream.set_verify_callback(ssl::host_name_verification(url_.host));
      stream.async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
        if (ec) return self->Fail("the secure connection failed: " + ec.message());
        self->Handshake();
      });
    } else {
      Handshake();
    }
  }

  void Handshake() {
    // The WebSocket stream has its own timeouts, set just below. Left running, the TCP timer would
    // cut off a working connection.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = options_.connect_timeout;
    t.idle_timeout = options_.keep_alive;
    // With pings on, a quiet but living connection is kept open, while a peer that answers nothing
    // within the idle timeout is given up.
    t.keep_alive_pings = true;
    ws_.set_option(t);
    ws_.read_message_max(options_.max_incoming);
    ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(beast::http::field::user_agent, "harfiyen " HARFIYEN_VERSION);
    }));
    // An IPv6 address gets its brackets back for the Host header: "::1" with port 8080 becomes
    // "[::1]:8080".
    std::string host = url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host;
    host += ":" + url_.port;
    auto self = this->shared_from_this();
    ws_.async_handshake(host, url_.target, [self](beast::error_code ec) {
      if (ec) return self->Fail("the WebSocket handshake failed: " + ec.message());
      self->open_ = true;
      if (!self->reported_ && self->events_.opened) self->events_.opened();
      // The next read is started from the handler of the one before, so one read is pending at a
      // time and messages arrive in order.
      self->ReadNext();
    });
  }

  void ReadNext() {
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
      if (ec) {
        if (ec == websocket::error::closed) {
          const auto& reason = self->ws_.reason();
          std::string why = "the server closed the connection (" + std::to_string(reason.code);
          if (!reason.reason.empty()) why += ": " + std::string(reason.reason.c_str());
          return self->Fail(why + ")");
        }
        if (ec == websocket::error::message_too_big) return self->Fail("the server sent a message larger than allowed");
        return self->Fail("the connection was lost: " + ec.message());
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      // The read appends to the buffer, so the finished message has to be removed or the next one
      // would be joined to it.
      self->buffer_.consume(self->buffer_.size());
      if (!self->reported_ && self->events_.message) self->events_.message(std::move(text), self->ws_.got_text());
      // The message handler may have closed this connection, in which case reading ends here.
      if (!self->reported_) self->ReadNext();
    });
  }

  void WriteNext() {
    if (outbox_.empty() || closing_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    auto self = this->shared_from_this();
    auto text = outbox_.front();
    ws_.text(true);
    // The handler holds text as well, because the buffer given to async_write must stay alive
    // until the write has finished.
    ws_.async_write(asio::buffer(*text), [self, text](beast::error_code ec, std::size_t) {
      self->outbox_.pop_front();
      if (ec) {
        self->writing_ = false;
        return self->Fail("cannot send to the server: " + ec.message());
      }
      self->WriteNext();
    });
  }

  void Fail(const std::string& why) {
    // A broken connection often fails both its read and its write; the first to get here is
    // reported and the second ignored.
    if (reported_) return;
    reported_ = true;
    if (events_.closed) events_.closed(why);
  }

  tcp::resolver resolver_;
  websocket::stream<Layer> ws_;
  beast::flat_buffer buffer_;
  // References, not copies: the link's address and options must outlive the connection's
  // operations.
  const ServerUrl& url_;
  const LinkOptions& options_;
  ConnEvents events_;
  std::deque<std::shared_ptr<const std::string>> outbox_;
  bool writing_ = false;
  bool open_ = false;
  bool closing_ = false;
  bool reported_ = false;
};

}  // namespace

// ------------------------------------------------------------------ the link

struct ServerLink::Impl {
  // Declared first: destroyed last, after everything that uses it.
  asio::io_context io;
  // Keeps io.run() from returning while no operation is pending; Stop releases it.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  ssl::context tls{ssl::context::tls_client};

  ServerUrl url;
  LinkOptions options;
  std::vector<std::function<void(const json&)>> event_handlers;
  std::vector<std::function<std::vector<Call>()>> connect_hooks;
  std::vector<std::function<void(const std::string&)>> refused_handlers;
  std::vector<std::function<void(bool)>> state_handlers;
  std::vector<std::function<void(const std::string&)>> token_handlers;
  std::condition_variable connected_changed;

  mutable std::mutex mutex;  // token, problem, write counts
  std::condition_variable writes_done;
  std::string token;
  std::string problem;
  std::map<uint64_t, size_t> writes_by_owner;
  size_t writes_total = 0;

  // A call goes under the token the link holds when the call is issued (a
  // connect hook's calls too: a new connection is signed in by nothing else).
  void AttachToken(Call& call) const {
    // A token the caller put into the request is left alone, and with an empty link token no field
    // is added.
    if (!call.attach_token || call.request->contains("token")) return;
    std::lock_guard lock(mutex);
    if (!token.empty()) (*call.request)["token"] = token;
  }

  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  std::atomic<bool> connected{false};
  std::atomic<int64_t> offset{0};
  std::atomic<size_t> message_limit{65536};
  std::atomic<uint64_t> connections{0};
  // Starts at 1 because Issue returns 0 to say that the call is already over.
  std::atomic<uint64_t> next_id{1};
  std::thread thread;
  std::atomic<std::thread::id> thread_id{};

  // Link thread only.
  struct Pending {
    // wire holds the text as first written, so a repeat carries the same id and token. sent refers
    // to the current connection and is cleared by Drop, while sends counts over all of them.
    // completed means that the callback has had its turn, though a timed-out Write may stay in the
    // map afterwards.
    Call call;
    std::string wire;
    SteadyClock::time_point deadline;
    bool sent = false;
    bool completed = false;
    int sends = 0;
  };
  std::map<uint64_t, Pending> outstanding;  // by id: the order issued
  std::shared_ptr<ConnBase> conn;
  uint64_t generation = 0;
  bool greeted = false;
  std::atomic<int> attempts{0};  // written on the link's thread
  asio::steady_timer retry{io};
  asio::steady_timer sweep{io};
  asio::steady_timer hello_wait{io};
  // Pacing: requests go out no faster than the server's rate allows (a
  // token bucket a little below the server's own), in the order queued.
  asio::steady_timer pace{io};
  std::deque<uint64_t> to_send;
  // A token stands for one request: rate is how many come back per second and capacity how many
  // can be saved up for a burst. OnHello replaces these values when the greeting names limits.
  double rate = 100, capacity = 150, tokens = 150;
  SteadyClock::time_point refilled = SteadyClock::now();
  bool pace_armed = false;
  std::minstd_rand jitter{std::random_device{}()};

  static constexpr int kMaxSends = 5;

  Impl(ServerUrl u, LinkOptions o) : url(std::move(u)), options(std::move(o)) {
    if (url.tls) {
      beast::error_code ec;
      // Failures here are logged and do not stop construction; a certificate that cannot be
      // verified later fails the handshake.
      tls.set_default_verify_paths(ec);
      if (ec) log::Warning("server link: the system's certificate authorities could not be loaded: " + ec.message());
      if (!options.ca_file.empty()) {
        // Added to the system's authorities, not put in their place.
        tls.load_verify_file(options.ca_file, ec);
        if (ec) log::Error("server link: cannot read the certificate authority " + options.ca_file + ": " + ec.message());
      }
    }
  }

  void SetConnected(bool now) {
    {
      std::lock_guard lock(mutex);
      if (connected == now) return;
      connected = now;
    }
    connected_changed.notify_all();
    for (const auto& h : state_handlers) log::RunSafely("server link: a state handler", [&] { h(now); });
  }

  void SetProblem(std::string why) {
    std::lock_guard lock(mutex);
    problem = std::move(why);
  }
  std::string Problem() const {
    std::lock_guard lock(mutex);
    return problem;
  }

  // ------------------------------------------------ connecting

  void Connect() {
    if (stopped) return;
    const uint64_t gen = ++generation;
    greeted = false;
    ConnEvents events;
    events.opened = [this, gen] {
      if (gen != generation) return;
      hello_wait.expires_after(options.connect_timeout);
      hello_wait.async_wait([this, gen](beast::error_code ec) {
        // The greeting cancels this timer, but an expiry already queued still arrives without an
        // error, hence the checks of gen and greeted.
        if (!ec && gen == generation && !greeted) Drop("the server sent no greeting", websocket::close_code::protocol_error);
      });
    };
    events.message = [this, gen](std::string&& text, bool is_text) {
      if (gen == generation) OnMessage(std::move(text), is_text);
    };
    events.closed = [this, gen](const std::string& why) {
      if (gen == generation) Drop(why, websocket::close_code::normal);
    };
    if (url.tls) {
      conn = std::make_shared<Conn<true>>(io, url, options, std::move(events), tls);
    } else {
      conn = std::make_shared<Conn<false>>(io, url, options, std::move(events));
    }
    conn->Open();
  }

  void Drop(const std::string& why, websocket::close_code code) {
    // Without a connection there is nothing to drop, so a repeated call does not schedule a second
    // retry.
    if (!conn) return;
    log::Warning("server link: " + url.text + ": " + why);
    SetProblem(why);
    // Raised before Close, so that whatever the old connection still reports is ignored.
    ++generation;
    hello_wait.cancel();
    conn->Close(code);
    conn.reset();
    greeted = false;
    to_send.clear();
    SetConnected(false);
    for (auto it = outstanding.begin(); it != outstanding.end();) {
      Pending& p = it->second;
      // A Once call that has gone out may or may not have been carried out by the server, so it
      // fails rather than risk happening twice. The other kinds, and calls not yet sent, stay and
      // are queued again by OnHello.
      if (p.sent && p.call.kind == CallKind::Once) {
        Complete(p, Failure(kConnectionLost, "the connection to the server was lost (" + why + ")"));
        it = Erase(it);
        continue;
      }
      p.sent = false;
      ++it;
    }
    ScheduleRetry();
  }

  void ScheduleRetry() {
    if (stopped) return;
    const int shift = std::min(attempts.load(), 16);
    ++attempts;
    auto delay = options.backoff_first * (int64_t{1} << shift);
    if (delay > options.backoff_max || delay.count() <= 0) delay = options.backoff_max;
    // Between half and all of it, so that many games do not come back at once.
    std::uniform_int_distribution<int64_t> pick(delay.count() / 2, delay.count());
    retry.expires_after(std::chrono::milliseconds(pick(jitter)));
    retry.async_wait([this](beast::error_code ec) {
      if (!ec && !stopped && !conn) Connect();
    });
  }

  void OnMessage(std::string&& text, bool is_text) {
    if (!is_text) return Drop("the server sent a binary message", websocket::close_code::protocol_error);
    json msg = json::parse(text, nullptr, false);
    if (msg.is_discarded())
      return Drop("the server sent a message that is not JSON: " + Excerpt(text), websocket::close_code::protocol_error);
    if (!msg.is_object())
      return Drop("the server sent a message that is not an object: " + Excerpt(text),
                  websocket::close_code::protocol_error);
    if (!greeted) return OnHello(msg, text);
    if (auto ev = msg.find("ev"); ev != msg.end()) {
      if (!ev->is_string()) return Drop("the server sent an event without a name", websocket::close_code::protocol_error);
      if (*ev == "hello") {
        log::Warning("server link: a second greeting from the server; ignored");
        return;
      }
      for (const auto& h : event_handlers) log::RunSafely("server link: an event handler", [&] { h(msg); });
      return;
    }
    auto id = msg.find("id");
    if (id == msg.end()) return Drop("the server sent a message that is neither a reply nor an event: " + Excerpt(text),
                                     websocket::close_code::protocol_error);
    if (id->is_null()) {
      log::Error("server link: the server could not read a request: " + Excerpt(text));
      return;
    }
    if (!id->is_number_unsigned() && !(id->is_number_integer() && id->get<int64_t>() > 0)) {
      return Drop("the server sent a reply with an id that is not a positive integer",
                  websocket::close_code::protocol_error);
    }
    const uint64_t which = id->get<uint64_t>();
    OnReply(which, std::make_shared<const json>(std::move(msg)));
  }

  void OnHello(const json& msg, const std::string& text) {
    auto str = [&](const char* k) -> const json* {
      auto it = msg.find(k);
      return it == msg.end() ? nullptr : &*it;
    };
    const json* ev = str("ev");
    if (!ev || *ev != "hello")
      return Drop("the server did not greet first: " + Excerpt(text), websocket::close_code::protocol_error);
    const json* protocol = str("protocol");
    if (!protocol || !protocol->is_number_integer() || protocol->get<int64_t>() != 1) {
      const std::string which = protocol ? protocol->dump() : "none";
      return Drop("the server speaks protocol " + which + "; this game speaks 1", websocket::close_code::protocol_error);
    }
    const json* time = str("time");
    if (!time || !time->is_number_integer())
      return Drop("the server's greeting has no clock", websocket::close_code::protocol_error);
    size_t limit = 65536;
    if (const json* limits = str("limits"); limits && limits->is_object()) {
      auto m = limits->find("message");
      if (m != limits->end() && m->is_number_unsigned() && m->get<uint64_t>() >= 1024 &&
          m->get<uint64_t>() <= (uint64_t{1} << 30))
        limit = m->get<size_t>();
      auto r = limits->find("rate");
      auto b = limits->find("burst");
      double server_rate = 100, server_burst = 300;
      if (r != limits->end() && r->is_number() && r->get<double>() >= 1) server_rate = r->get<double>();
      if (b != limits->end() && b->is_number() && b->get<double>() >= 1) server_burst = b->get<double>();
      rate = server_rate * 0.9;
      capacity = std::max(1.0, server_burst / 2);
    }
    tokens = capacity;
    refilled = SteadyClock::now();
    hello_wait.cancel();
    greeted = true;
    attempts = 0;
    offset = time->get<int64_t>() - WallMs();
    message_limit = limit;
    ++connections;
    SetProblem({});
    SetConnected(true);
    log::Info("server link: connected to " + url.text);

    // What the hooks ask for first, then everything waiting, in the order issued.
    std::vector<uint64_t> first;
    for (const auto& hook : connect_hooks) {
      std::vector<Call> calls;
      log::RunSafely("server link: a connect hook", [&] { calls = hook(); });
      for (auto& c : calls) {
        AttachToken(c);
        if (auto id = Issue(std::move(c), false)) first.push_back(id);
      }
    }
    to_send.clear();
    for (uint64_t id : first) to_send.push_back(id);
    const std::set<uint64_t> hooked(first.begin(), first.end());
    for (const auto& [id, p] : outstanding) {
      if (!p.sent && !hooked.count(id)) to_send.push_back(id);
    }
    Pump();
  }

  // Sends what is queued, in order, as fast as the bucket allows.
  void Pump() {
    if (!greeted || !conn) return;
    const auto now = SteadyClock::now();
    // Adds the tokens earned since the last visit: at a rate of 90, half a second brings 45, but
    // never more than capacity in total.
    tokens = std::min(capacity, tokens + rate * std::chrono::duration<double>(now - refilled).count());
    refilled = now;
    while (!to_send.empty()) {
      auto it = outstanding.find(to_send.front());
      // A call may have timed out or been cancelled while queued; its id is thrown away without
      // costing a token.
      if (it == outstanding.end() || it->second.sent) {
        to_send.pop_front();
        continue;
      }
      if (tokens < 1) break;
      tokens -= 1;
      to_send.pop_front();
      SendNow(it);
      if (!conn) return;
    }
    // One wait is enough. Setting the timer again would cancel the wait already running.
    if (to_send.empty() || pace_armed) return;
    pace_armed = true;
    // The time until a whole token is there: with 0.1 left and a rate of 90, 0.9 / 90 is 10 ms.
    // The extra millisecond makes up for the cast, which rounds down and could wake Pump too
    // early.
    const auto wait = std::chrono::duration<double>((1 - tokens) / rate);
    pace.expires_after(std::chrono::duration_cast<std::chrono::milliseconds>(wait) + std::chrono::milliseconds(1));
    pace.async_wait([this](beast::error_code ec) {
      pace_armed = false;
      if (!ec) Pump();
    });
  }

  // ------------------------------------------------ calls

  // Link thread. Returns the id, or 0 when the call completed at once.
  uint64_t Issue(Call call, bool send_now) {
    if (stopped) {
      CompleteNow(call, Failure(kCancelled, "cancelled: the game is closing"));
      return 0;
    }
    const uint64_t id = next_id++;
    (*call.request)["id"] = id;
    Pending p;
    try {
      // strict makes dump throw on text that is not valid UTF-8; the call then fails by itself and
      // nothing is sent.
      p.wire = call.request->dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const std::exception& e) {
      CompleteNow(call, Failure("invalid", std::string("cannot write the request: ") + e.what()));
      return 0;
    }
    // Measured on the final text, including the id and the token. Before the first greeting the
    // default of 65536 applies.
    if (p.wire.size() > message_limit) {
      CompleteNow(call, Failure(kTooLarge, "the request is " + std::to_string(p.wire.size()) +
                                               " bytes; the server takes at most " +
                                               std::to_string(message_limit.load())));
      return 0;
    }
    // Counted from here and not from sending, so time spent without a connection uses up the
    // timeout as well.
    p.deadline = SteadyClock::now() + call.timeout;
    p.call = std::move(call);
    // Counted as unfinished for Flush; Erase takes it off again.
    if (p.call.kind == CallKind::Write) {
      std::lock_guard lock(mutex);
      ++writes_by_owner[p.call.owner];
      ++writes_total;
    }
    auto it = outstanding.emplace(id, std::move(p)).first;
    // Without a greeting the call just stays in outstanding, and OnHello queues it.
    if (send_now && greeted) {
      to_send.push_back(it->first);
      Pump();
    }
    return id;
  }

  void SendNow(std::map<uint64_t, Pending>::iterator it) {
    Pending& p = it->second;
    // Drop clears sent but not sends, so a request that itself brings the connection down cannot
    // do so without end.
    if (p.sends >= kMaxSends) {
      // The connection has dropped every time this went out: it is not sent again.
      log::Error("server link: a request was dropped after " + std::to_string(p.sends) +
                 " connections were lost while it was on its way");
      Complete(p, Failure(kConnectionLost, "the connection to the server was lost"));
      Erase(it);
      return;
    }
    p.sent = true;
    ++p.sends;
    conn->Write(std::make_shared<const std::string>(p.wire));
  }

  void CompleteNow(Call& call, const Reply& r) {
    if (call.done) log::RunSafely("server link: a completion", [&] { call.done(r); });
  }

  void Complete(Pending& p, const Reply& r) {
    if (p.completed) return;
    p.completed = true;
    if (p.call.done) log::RunSafely("server link: a completion", [&] { p.call.done(r); });
  }

  // Entries leave outstanding through here, which keeps the write counts in step with the map.
  // Callers run Complete first, so a write's callback has had its turn before Flush sees the write
  // as done.
  std::map<uint64_t, Pending>::iterator Erase(std::map<uint64_t, Pending>::iterator it) {
    if (it->second.call.kind == CallKind::Write) {
      std::lock_guard lock(mutex);
      auto w = writes_by_owner.find(it->second.call.owner);
      if (w != writes_by_owner.end() && --w->second == 0) writes_by_owner.erase(w);
      --writes_total;
      // Notified for each write and not just at zero, since a Flush may be waiting for one owner
      // while others still have writes open.
      writes_done.notify_all();
    }
    return outstanding.erase(it);
  }

  void OnReply(uint64_t id, std::shared_ptr<const json> msg) {
    auto it = outstanding.find(id);
    if (it == outstanding.end()) return;  // timed out and forgotten, or never ours
    Pending& p = it->second;
    if (!p.sent) return;  // an answer to a request of a previous connection: it goes out again
    Reply r;
    r.body = msg;
    auto ok = msg->find("ok");
    if (ok == msg->end() || !ok->is_boolean()) {
      r = Failure(kBadReply, "malformed reply from the server (no \"ok\")");
    } else if (ok->get<bool>()) {
      r.ok = true;
    } else {
      r.ok = false;
      auto code = msg->find("code");
      auto error = msg->find("error");
      r.code = code != msg->end() && code->is_string() ? code->get<std::string>() : std::string("internal");
      r.error = error != msg->end() && error->is_string() ? error->get<std::string>() : std::string();
      if (r.error.empty()) r.error = "the server refused the request (" + r.code + ")";
    }
    if (!r.ok && r.code == kTokenRefused) {
      const auto t = p.call.request->find("token");
      const std::string refused = t != p.call.request->end() && t->is_string() ? t->get<std::string>() : std::string();
      for (const auto& h : refused_handlers) log::RunSafely("server link: a sign-out handler", [&] { h(refused); });
    }
    if (p.completed && !r.ok)
      log::Error("server link: a request that had timed out was refused at last: " + r.error);
    Complete(p, r);
    Erase(it);
  }

  void Sweep() {
    const auto now = SteadyClock::now();
    for (auto it = outstanding.begin(); it != outstanding.end();) {
      Pending& p = it->second;
      if (!p.completed && now >= p.deadline) {
        std::string why = "timed out";
        if (!greeted) {
          const std::string problem_now = Problem();
          why += ": the server cannot be reached" + (problem_now.empty() ? std::string() : " (" + problem_now + ")");
        }
        Complete(p, Failure(kTimedOut, why));
        // A timed-out Write stays in the map although its caller has been told: it is still sent
        // again after a lost connection, and Flush still waits for it. Other kinds are forgotten,
        // and a late reply to them finds no entry.
        if (p.call.kind != CallKind::Write) {
          it = Erase(it);
          continue;
        }
      }
      ++it;
    }
    ArmSweep();
  }

  void ArmSweep() {
    if (stopped) return;
    // Deadlines are checked about every 25 ms, so a timeout can be reported that much late.
    sweep.expires_after(std::chrono::milliseconds(25));
    sweep.async_wait([this](beast::error_code ec) {
      if (!ec) Sweep();
    });
  }

  // With everyone set, owner is not looked at. A request already sent is not called back from the
  // server; its reply simply finds no entry.
  void CancelOwner(uint64_t owner, bool everyone) {
    for (auto it = outstanding.begin(); it != outstanding.end();) {
      if (everyone || it->second.call.owner == owner) {
        Complete(it->second, Failure(kCancelled, "cancelled: the game is closing"));
        it = Erase(it);
      } else {
        ++it;
      }
    }
  }

  // Runs `fn` on the link thread and waits for it (inline when the thread is
  // not running).
  void RunAndWait(const std::function<void()>& fn) {
    // On the link thread itself, waiting for a posted task would block the very thread that has to
    // run it.
    if (std::this_thread::get_id() == thread_id.load()) return fn();
    if (!started || !thread.joinable() || io.stopped()) return fn();
    std::promise<void> done;
    auto f = done.get_future();
    asio::post(io, [&] {
      fn();
      done.set_value();
    });
    if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      log::Error("server link: the link's thread did not answer");
  }
};

// ------------------------------------------------------------------ ServerLink

ServerLink::ServerLink(ServerUrl url, LinkOptions options)
    : impl_(std::make_shared<Impl>(std::move(url), std::move(options))) {}

ServerLink::~ServerLink() { Stop(); }

const ServerUrl& ServerLink::Url() const { return impl_->url; }

void ServerLink::AddEventHandler(std::function<void(const json&)> handler) {
  impl_->event_handlers.push_back(std::move(handler));
}
void ServerLink::AddConnectHook(std::function<std::vector<Call>()> hook) {
  impl_->connect_hooks.push_back(std::move(hook));
}
void ServerLink::AddTokenRefusedHandler(std::function<void(const std::string&)> handler) {
  impl_->refused_handlers.push_back(std::move(handler));
}

void ServerLink::AddStateHandler(std::function<void(bool)> handler) {
  impl_->state_handlers.push_back(std::move(handler));
}

void ServerLink::AddTokenHandler(std::function<void(const std::string&)> handler) {
  impl_->token_handlers.push_back(std::move(handler));
}

// Returns at once when already connected. On the link thread it would use up the whole deadline,
// because the greeting is handled there.
bool ServerLink::WaitConnected(std::chrono::milliseconds deadline) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->connected_changed.wait_for(lock, deadline, [&] { return impl_->connected.load(); });
}

void ServerLink::Start() {
  // A second Start does nothing, even after Stop.
  if (impl_->started.exchange(true)) return;
  Impl* impl = impl_.get();
  impl->thread = std::thread([impl] {
    // Set before the loop runs, so that OnLinkThread is right in the first handler already.
    impl->thread_id = std::this_thread::get_id();
    asio::post(impl->io, [impl] {
      impl->Connect();
      impl->ArmSweep();
    });
    for (;;) {
      try {
        impl->io.run();
        // run() returns normally when it is stopped or out of work. After an exception it has not
        // stopped, so the loop calls it again and the remaining handlers go on.
        break;
      } catch (const std::exception& e) {
        log::Error(std::string("server link: ") + e.what());
      }
    }
  });
}

void ServerLink::Send(Call call) {
  impl_->AttachToken(call);
  if (impl_->stopped || !impl_->started) {
    if (call.done) {
      Reply r = Failure(kCancelled, impl_->stopped ? "cancelled: the game is closing" : "the link is not started");
      log::RunSafely("server link: a completion", [&] { call.done(r); });
    }
    return;
  }
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, c = std::move(call)]() mutable { impl->Issue(std::move(c), true); });
}

bool ServerLink::Post(std::function<void()> task) {
  if (impl_->stopped || !impl_->started) return false;
  asio::post(impl_->io, [task = std::move(task)] { log::RunSafely("server link: a task", task); });
  return true;
}

bool ServerLink::OnLinkThread() const { return std::this_thread::get_id() == impl_->thread_id.load(); }

void ServerLink::SetToken(std::string token) {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->token == token) return;
    impl_->token = token;
  }
  if (impl_->token_handlers.empty()) return;
  Impl* impl = impl_.get();
  // After what the caller is doing on the link's thread (a sign-in's reply).
  Post([impl, token = std::move(token)] {
    for (const auto& h : impl->token_handlers) log::RunSafely("server link: a token handler", [&] { h(token); });
  });
}

std::string ServerLink::Token() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->token;
}

bool ServerLink::Connected() const { return impl_->connected; }
std::string ServerLink::LastProblem() const { return impl_->Problem(); }
int64_t ServerLink::ServerNow() const { return WallMs() + impl_->offset.load(); }
std::size_t ServerLink::MessageLimit() const { return impl_->message_limit; }
uint64_t ServerLink::Connections() const { return impl_->connections; }

int ServerLink::RetryAttempts() const { return impl_->attempts.load(); }

bool ServerLink::Flush(std::chrono::milliseconds deadline, uint64_t owner) {
  // Replies are handled on the link thread, so waiting on it would hold up the very writes it
  // waits for.
  if (OnLinkThread()) return false;
  std::unique_lock lock(impl_->mutex);
  return impl_->writes_done.wait_for(lock, deadline, [&] {
    // Owner 0 stands for the writes of all owners. For one owner a missing entry means done, since
    // Erase removes a count that reaches zero.
    if (owner == 0) return impl_->writes_total == 0;
    return impl_->writes_by_owner.find(owner) == impl_->writes_by_owner.end();
  });
}

void ServerLink::Cancel(uint64_t owner) {
  // outstanding belongs to the link thread, so the work is handed over to it.
  Impl* impl = impl_.get();
  impl->RunAndWait([impl, owner] { impl->CancelOwner(owner, false); });
}

void ServerLink::Stop() {
  Impl* impl = impl_.get();
  // Set before anything is taken down, so that Connect, ScheduleRetry, ArmSweep and Issue start
  // nothing new. Later calls return here.
  if (impl->stopped.exchange(true)) return;
  if (!impl->started || !impl->thread.joinable()) return;
  asio::post(impl->io, [impl] {
    // The waiting calls are completed as cancelled before the connection closes, so their
    // callbacks run while the loop is still alive.
    impl->CancelOwner(0, true);
    impl->retry.cancel();
    impl->sweep.cancel();
    impl->hello_wait.cancel();
    impl->pace.cancel();
    if (impl->conn) {
      impl->conn->Close(websocket::close_code::normal);
      impl->conn.reset();
    }
    // Set directly and not through SetConnected, so state handlers are not told of a shutdown.
    impl->connected = false;
    impl->work.reset();
    // A polite close gets a moment; then the loop ends whatever is left.
    auto last = std::make_shared<asio::steady_timer>(impl->io, std::chrono::milliseconds(300));
    // The timer's handler holds the timer itself, which keeps it alive until it fires. Its pending
    // wait also keeps run() going after the work guard is released.
    last->async_wait([impl, last](beast::error_code) { impl->io.stop(); });
  });
  // Once the thread has ended, no handler can use impl any more, and the destructor can release
  // it.
  impl->thread.join();
}

}  // namespace hf::net
