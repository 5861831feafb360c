#include "server/server.hpp"

#include "platform/auth/account_store.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/log.hpp"
#include "platform/roster/roster.hpp"
#include "server/admin_http.hpp"
#include "server/backend.hpp"
#include "server/backup.hpp"
#include "server/client.hpp"
#include "server/metrics.hpp"
#include "server/moderation.hpp"
#include "server/moderation_console.hpp"
#include "server/postgres_accounts.hpp"
#include "server/postgres_storage.hpp"
#include "server/store_follower.hpp"
#include "server/storage.hpp"
#include "server/tree_store.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <chrono>
#include <array>
#include <map>
#include <set>
#include <future>
#include <thread>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace hf::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

// ------------------------------------------------------------ outgoing bytes

// Bytes queued for every client together, and what is already on its way
// out for clients that have been dropped (freed when their write ends).
struct OutgoingTotal {
  size_t queued = 0;
  size_t releasing = 0;
  uint64_t ever = 0;  // bytes queued since the start
};

// The layer under the WebSocket stream. Every byte a connection sends goes
// through its one queue, so the server's messages (framed here, all that is
// queued in one gathered write) and the WebSocket layer's own writes (the
// handshake reply, pings, pongs, the close frame) never interleave. It also
// tells the connection when bytes arrive.
template <class Next>
class Outbox {
 public:
  using executor_type = typename Next::executor_type;
  using next_layer_type = Next;

  template <class... Args>
  explicit Outbox(Args&&... args) : next_(std::forward<Args>(args)...) {}
  ~Outbox() {
    // A write still in flight here was never finished (the server stopped).
    Discard();
    Release(in_flight_bytes_);
    if (dropped_ && total_) total_->releasing -= in_flight_bytes_;
  }
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }

  // `owner` is kept alive while a write is in flight; `on_bytes` runs when
  // bytes arrive.
  void Attach(std::weak_ptr<void> owner, OutgoingTotal* total, std::function<void()> on_bytes) {
    owner_ = std::move(owner);
    total_ = total;
    on_bytes_ = std::move(on_bytes);
  }

  // Bytes queued or in flight.
  size_t Bytes() const { return queued_bytes_ + in_flight_bytes_; }
  bool Dropped() const { return dropped_; }
  static constexpr size_t kMaxHeader = 10;

  // One text message, framed here (a server's frames are not masked).
  void PushText(Message text) {
    if (failed_ || dropped_) return;
    Piece p;
    const uint64_t n = text->size();
    p.head[0] = 0x81;  // the final frame of a text message
    if (n < 126) {
      p.head[1] = static_cast<uint8_t>(n);
      p.head_size = 2;
    } else if (n <= 0xFFFF) {
      p.head[1] = 126;
      p.head[2] = static_cast<uint8_t>(n >> 8);
      p.head[3] = static_cast<uint8_t>(n);
      p.head_size = 4;
    } else {
      p.head[1] = 127;
      for (int i = 0; i < 8; ++i) p.head[2 + i] = static_cast<uint8_t>(n >> (56 - 8 * i));
      p.head_size = 10;
    }
    p.body = std::move(text);
    Queue(std::move(p));
    Flush();
  }

  // Nothing more is sent: what is queued goes now, what is in flight when
  // its write ends; the socket is closed.
  void Drop() {
    if (dropped_) return;
    dropped_ = true;
    Discard();
    if (total_) total_->releasing += in_flight_bytes_;
    beast::close_socket(beast::get_lowest_layer(next_));
  }
  // Forgets what is queued and not yet in flight.
  void Discard() {
    Release(queued_bytes_);
    queued_bytes_ = 0;
    queue_.clear();
  }

  // The WebSocket layer's reads: passed on, noting that bytes came.
  template <class Buffers, class Handler>
  void async_read_some(const Buffers& buffers, Handler&& handler) {
    next_.async_read_some(buffers, [this, h = std::forward<Handler>(handler)](beast::error_code ec, std::size_t n) mutable {
      if (n && on_bytes_) on_bytes_();
      std::move(h)(ec, n);
    });
  }

  // The WebSocket layer's writes: copied into the queue and done at once
  // (they are small: the handshake reply and control frames).
  template <class Buffers, class Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    const size_t n = net::buffer_size(buffers);
    beast::error_code ec = failed_;
    if (!ec && dropped_) ec = net::error::operation_aborted;
    if (!ec && n) {
      auto bytes = std::make_shared<std::string>(n, '\0');
      net::buffer_copy(net::buffer(bytes->data(), n), buffers);
      Piece p;
      p.body = std::move(bytes);
      Queue(std::move(p));
      Flush();
    }
    net::post(get_executor(), beast::bind_front_handler(std::forward<Handler>(handler), ec, ec ? 0 : n));
  }

  // Runs `then` once everything queued has been written (or cannot be).
  template <class F>
  void WhenDrained(F&& then) {
    if (Idle()) return std::forward<F>(then)();
    drained_ = std::make_unique<Later<std::decay_t<F>>>(std::forward<F>(then));
  }

 private:
  struct Piece {
    std::array<uint8_t, kMaxHeader> head{};
    uint8_t head_size = 0;
    std::shared_ptr<const std::string> body;
    size_t Size() const { return head_size + body->size(); }
  };
  // A move-only call kept for later.
  struct Pending {
    virtual ~Pending() = default;
    virtual void Run() = 0;
  };
  template <class F>
  struct Later final : Pending {
    explicit Later(F f) : f(std::move(f)) {}
    void Run() override { std::move(f)(); }
    F f;
  };
  // Bodies up to this size are copied beside their headers into one buffer;
  // larger ones are sent from where they are.
  static constexpr size_t kCopyAtMost = 2048;

  bool Idle() const { return failed_ || dropped_ || (!writing_ && queue_.empty()); }

  void Queue(Piece p) {
    const size_t n = p.Size();
    queued_bytes_ += n;
    if (total_) {
      total_->queued += n;
      total_->ever += n;
    }
    queue_.push_back(std::move(p));
  }
  void Release(size_t n) {
    if (total_) total_->queued -= n;
  }

  void Flush() {
    if (writing_ || failed_ || dropped_ || queue_.empty()) return;
    auto keep = owner_.lock();
    if (!keep) return;
    batch_.swap(queue_);
    queue_.clear();
    in_flight_bytes_ = queued_bytes_;
    queued_bytes_ = 0;
    size_t flat = 0;
    for (const Piece& p : batch_) flat += p.head_size + (p.body->size() <= kCopyAtMost ? p.body->size() : 0);
    flat_.clear();
    flat_.reserve(flat);  // never grows below: the buffers point into it
    buffers_.clear();
    size_t from = 0;
    auto cut = [&] {
      if (flat_.size() > from) buffers_.emplace_back(flat_.data() + from, flat_.size() - from);
      from = flat_.size();
    };
    for (const Piece& p : batch_) {
      flat_.append(reinterpret_cast<const char*>(p.head.data()), p.head_size);
      if (p.body->size() <= kCopyAtMost) {
        flat_.append(*p.body);
      } else {
        cut();
        buffers_.emplace_back(p.body->data(), p.body->size());
      }
    }
    cut();
    writing_ = true;
    net::async_write(next_, buffers_, [this, keep = std::move(keep)](beast::error_code ec, std::size_t) {
      writing_ = false;
      // What was in flight is done with, whatever became of the connection.
      Release(in_flight_bytes_);
      if (dropped_ && total_) total_->releasing -= in_flight_bytes_;
      in_flight_bytes_ = 0;
      batch_.clear();
      buffers_.clear();
      if (ec && !failed_) {
        failed_ = ec;
        Discard();
        beast::close_socket(beast::get_lowest_layer(next_));
      }
      Flush();
      if (drained_ && Idle()) {
        auto then = std::move(drained_);
        then->Run();
      }
    });
  }

  Next next_;
  std::weak_ptr<void> owner_;
  OutgoingTotal* total_ = nullptr;
  std::function<void()> on_bytes_;
  std::vector<Piece> queue_, batch_;
  std::string flat_;
  std::vector<net::const_buffer> buffers_;
  size_t queued_bytes_ = 0, in_flight_bytes_ = 0;
  bool writing_ = false;
  bool dropped_ = false;
  beast::error_code failed_;
  std::unique_ptr<Pending> drained_;
};

// The WebSocket layer's teardown after a close: once what is queued before
// the close frame has been written.
template <class Next>
void teardown(beast::role_type role, Outbox<Next>& s, beast::error_code& ec) {
  using beast::websocket::teardown;
  teardown(role, s.next_layer(), ec);
}
template <class Next, class Handler>
void async_teardown(beast::role_type role, Outbox<Next>& s, Handler&& handler) {
  s.WhenDrained([&s, role, h = std::forward<Handler>(handler)]() mutable {
    using beast::websocket::async_teardown;
    async_teardown(role, s.next_layer(), std::move(h));
  });
}

// ------------------------------------------------------------ connections

// What the server's book of connections knows of one.
class Link {
 public:
  // Bytes queued for it (0 once it has been dropped).
  virtual size_t Queued() const = 0;
  // Dropped to free memory.
  virtual void Shed() = 0;
  virtual std::string Address() const = 0;

 protected:
  ~Link() = default;
};

// Every open connection: counts per address and in all, and the bytes
// queued for all of them.
class Book {
 public:
  explicit Book(ConnectionLimits limits) : limits_(limits) {}

  const ConnectionLimits& Limits() const { return limits_; }
  OutgoingTotal& Outgoing() { return outgoing_; }
  size_t Open() const { return open_; }
  // Where refusals and drops are counted (set once, before serving).
  void CountInto(ServerMetrics* m) { metrics_ = m; }
  void Count(Drop d) {
    if (metrics_) metrics_->Dropped(d);
  }

  // A place for a connection from `address`, or false (logged) past a cap.
  bool Admit(const net::ip::address& address) {
    if (limits_.total && open_ >= limits_.total) {
      Refused(total_log_, "server: refused a connection from " + address.to_string() + ": " +
                              std::to_string(open_) + " connections are open, the most allowed in all");
      if (metrics_) metrics_->Refused(Refusal::Total);
      return false;
    }
    size_t& mine = per_address_[address];
    if (limits_.per_address && mine >= limits_.per_address) {
      Refused(address_log_, "server: refused a connection from " + address.to_string() + ": " + std::to_string(mine) +
                                " connections from that address are open, the most allowed from one address");
      if (metrics_) metrics_->Refused(Refusal::PerAddress);
      return false;
    }
    ++mine;
    ++open_;
    if (metrics_) metrics_->connections_accepted.Add();
    return true;
  }
  void Leave(const net::ip::address& address) {
    --open_;
    auto at = per_address_.find(address);
    if (at != per_address_.end() && --at->second == 0) per_address_.erase(at);
  }

  void Add(Link* l) { links_.insert(l); }
  void Remove(Link* l) { links_.erase(l); }

  // Past the budget of bytes queued for all clients together, the clients
  // with the most unread are dropped first until it is kept.
  void Keep() {
    for (;;) {
      const size_t kept = outgoing_.queued - outgoing_.releasing;
      if (kept <= limits_.outgoing_total) return;
      Link* largest = nullptr;
      size_t most = 0;
      for (Link* l : links_) {
        const size_t q = l->Queued();
        if (q > most) {
          most = q;
          largest = l;
        }
      }
      if (!largest) return;
      log::Warning("server: " + Mib(kept) + " queued for clients, past the budget of " + Mib(limits_.outgoing_total) +
                   "; dropping the client with the most unread (" + Mib(most) + ", at " + largest->Address() + ")");
      Count(Drop::OutgoingBudget);
      largest->Shed();
    }
  }

  static std::string Mib(size_t bytes) {
    const size_t tenths = bytes * 10 / (size_t{1} << 20);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
  }

 private:
  // A flood of refusals logs its first one, then one line (with a count of
  // the others) at most every ten seconds.
  struct RefusalLog {
    std::chrono::steady_clock::time_point last{};
    size_t quiet = 0;
  };
  static void Refused(RefusalLog& r, const std::string& line) {
    const auto now = std::chrono::steady_clock::now();
    if (r.last != std::chrono::steady_clock::time_point{} && now - r.last < std::chrono::seconds(10)) {
      ++r.quiet;
      return;
    }
    log::Warning(line + (r.quiet ? " (and " + std::to_string(r.quiet) + " refused since the last such line)" : ""));
    r.last = now;
    r.quiet = 0;
  }

  ConnectionLimits limits_;
  ServerMetrics* metrics_ = nullptr;
  size_t open_ = 0;
  std::map<net::ip::address, size_t> per_address_;
  std::set<Link*> links_;
  OutgoingTotal outgoing_;
  RefusalLog total_log_, address_log_;
};

// A connection's place in the book, given back when it goes.
class Seat {
 public:
  Seat(Book& book, net::ip::address address) : book_(&book), address_(std::move(address)) {}
  ~Seat() {
    if (book_) book_->Leave(address_);
  }
  Seat(Seat&& o) noexcept : book_(std::exchange(o.book_, nullptr)), address_(o.address_) {}
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;
  Seat& operator=(Seat&&) = delete;

  const net::ip::address& Address() const { return address_; }

 private:
  Book* book_;
  net::ip::address address_;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One WebSocket connection; the protocol itself is the ClientHandler's.
template <class Stream>
class Connection final : public Transport, public Link, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  template <class... Args>
  Connection(Backend& backend, Book& book, Seat seat, Args&&... args)
      : backend_(backend),
        book_(book),
        seat_(std::move(seat)),
        ws_(std::forward<Args>(args)...),
        deadline_(ws_.get_executor()) {
    book_.Add(this);
  }

  std::string PeerAddress() const override { return seat_.Address().to_string(); }

  ~Connection() override {
    book_.Remove(this);
    if (handler_) handler_->OnClosed();
  }

  void Run() {
    auto self = this->shared_from_this();
    Connection* me = this;
    ws_.next_layer().Attach(self, &book_.Outgoing(), [me] { me->BytesCame(); });
    // The handshake (TLS and WebSocket) is bounded as a message is.
    Arm();
    if constexpr (kTls) {
      ws_.next_layer().next_layer().async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return self->Gone(ec);
        self->AcceptWebSocket();
      });
    } else {
      AcceptWebSocket();
    }
  }

  void Send(Message text) override {
    if (gone_ || closing_ || Out().Dropped() || !ws_.is_open()) return;
    const size_t unread = Out().Bytes() + text->size() + Out().kMaxHeader;
    if (unread > backend_.Options().limits.outgoing_bytes) {
      log::Warning("server: the client at " + PeerAddress() + " does not read what it is sent (" + Book::Mib(unread) +
                   " unread); dropping it");
      book_.Count(Drop::UnreadBytes);
      return Out().Drop();
    }
    Out().PushText(std::move(text));
    book_.Keep();
  }

  void Close(uint16_t code, std::string reason) override {
    if (gone_ || closing_ || Out().Dropped()) return;
    closing_ = true;
    auto self = this->shared_from_this();
    // The close frame goes after what is queued. The read loop ends when the
    // peer answers it; a peer that does not is cut off by the stream's
    // timeout.
    ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                    [self](beast::error_code) {});
  }

  size_t Queued() const override { return ws_.next_layer().Dropped() ? 0 : ws_.next_layer().Bytes(); }
  void Shed() override { Out().Drop(); }
  std::string Address() const override { return PeerAddress(); }

 private:
  Outbox<Stream>& Out() { return ws_.next_layer(); }

  void AcceptWebSocket() {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(beast::http::field::server, "harfiyen-server");
    }));
    ws_.read_message_max(backend_.Options().limits.message);
    // A control frame (a pong, say) is a whole frame too.
    Connection* me = this;
    ws_.control_callback([me](websocket::frame_type, beast::string_view) { me->Disarm(); });
    auto self = this->shared_from_this();
    ws_.async_accept([self](beast::error_code ec) {
      if (ec) return self->Gone(ec);
      self->Disarm();
      self->handler_ = std::make_shared<ClientHandler>(self->backend_, *self);
      self->handler_->Start();
      self->Read();
    });
  }

  void Read() {
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
      if (ec) return self->Gone(ec);
      self->Disarm();
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      const bool binary = !self->ws_.got_text();
      if (self->handler_) self->handler_->OnMessage(std::move(text), binary);
      if (!self->gone_) self->Read();
    });
  }

  // A message (or the handshake) must arrive whole within the bound from
  // its first byte, however slowly its bytes come.
  void BytesCame() {
    if (!armed_) Arm();
  }
  void Arm() {
    if (gone_) return;
    armed_ = true;
    const uint64_t round = ++round_;
    deadline_.expires_after(std::chrono::milliseconds(book_.Limits().receive_ms));
    auto self = this->shared_from_this();
    deadline_.async_wait([self, round](beast::error_code ec) {
      if (ec || round != self->round_ || !self->armed_ || self->gone_) return;
      log::Warning("server: the client at " + self->PeerAddress() + " took more than " +
                   std::to_string(self->book_.Limits().receive_ms) +
                   " ms to send a message or its handshake; dropped");
      self->book_.Count(Drop::ReceiveTimeout);
      self->Out().Drop();
    });
  }
  void Disarm() {
    if (!armed_) return;
    armed_ = false;
    ++round_;
    deadline_.cancel();
  }

  void Gone(beast::error_code ec) {
    if (gone_) return;
    gone_ = true;
    Disarm();
    if (ec == websocket::error::message_too_big) log::Warning("server: a client sent a message past the limit; closed");
    if (handler_) {
      handler_->OnClosed();
      handler_.reset();
    }
    // What is in flight stays with its write until that ends.
    Out().Discard();
  }

  Backend& backend_;
  Book& book_;
  Seat seat_;
  websocket::stream<Outbox<Stream>> ws_;
  beast::flat_buffer buffer_;
  std::shared_ptr<ClientHandler> handler_;
  net::steady_timer deadline_;
  uint64_t round_ = 0;
  bool armed_ = false;
  bool gone_ = false;
  bool closing_ = false;
};

// Splits at the last colon, so IPv6 works in brackets: "[::1]:8765" gives the host "::1" and port
// 8765. Host names are not resolved; "localhost" is refused as no IP address.
bool ParseListen(const std::string& text, net::ip::address* address, uint16_t* port, std::string* error) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 >= text.size()) {
    *error = "--listen takes ADDR:PORT, not \"" + text + "\"";
    return false;
  }
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port_text = text.substr(colon + 1);
  // At most five digits get as far as stoul, so it cannot throw: "65536" fails the range test,
  // "123456" the length test.
  if (port_text.find_first_not_of("0123456789") != std::string::npos || port_text.size() > 5 ||
      std::stoul(port_text) > 65535) {
    *error = "--listen: \"" + port_text + "\" is not a port";
    return false;
  }
  beast::error_code ec;
  *address = net::ip::make_address(host, ec);
  if (ec) {
    *error = "--listen: \"" + host + "\" is not an IP address";
    return false;
  }
  *port = static_cast<uint16_t>(std::stoul(port_text));
  return true;
}

}  // namespace

struct Server::Impl {
  explicit Impl(ServerOptions o) : options(std::move(o)) {
    if (!options.clock) options.clock = SystemNowMs;
  }

  ServerOptions options;
  // Declared before the network parts: whatever those still hold when they
  // go is handed back while the stores are alive.
  std::unique_ptr<TreeStore> store;
  std::unique_ptr<auth::AccountStore> accounts;
  std::unique_ptr<Accounts> shared_accounts;  // instead, with a shared store
  std::unique_ptr<Backend> backend;
  std::unique_ptr<Moderation> moderation;
  // Before the io context: the admin server's requests posted to the network
  // thread hold its connections, which go when the io context does.
  std::unique_ptr<AdminServer> admin;
  std::unique_ptr<FigureHistory> figures;
  Book book{options.connections};  // outlives the connections the io context still holds
  net::io_context io{1};
  PostgresStorage* shared = nullptr;  // the storage, when it is shared with other nodes
  std::unique_ptr<StoreFollower> follower;
  std::optional<ssl::context> tls;
  tcp::acceptor acceptor{io};
  net::steady_timer retry{io};
  int accept_failures = 0;  // in a row
  std::chrono::steady_clock::time_point accept_logged{};
  net::steady_timer stop_timer{io};
  net::steady_timer figure_timer{io};
  std::chrono::steady_clock::time_point last_figures{};
  std::unique_ptr<net::thread_pool> workers;
  // Shared accounts: the session look-ups and other store calls that hash
  // nothing (each holds one database connection while it runs).
  static constexpr size_t kStoreWorkers = 4;
  std::unique_ptr<net::thread_pool> store_workers;
  std::thread thread;
  // The port really bound, which differs from the one in options.listen when that is 0.
  uint16_t port = 0;
  bool running = false;

  bool Open(std::string* error) {
    std::unique_ptr<Storage> storage;
    const auth::HashCost cost = options.cheap_hashes ? auth::HashCost::Cheapest() : auth::HashCost{};
    if (!options.store.empty()) {
      if (!IsPostgresUrl(options.store)) {
        *error = "--store takes a postgresql:// URL";
        return false;
      }
      auto postgres = PostgresStorage::Open(options.store, error);
      if (!postgres) return false;
      shared = postgres.get();
      storage = std::move(postgres);
    }
    if (shared) {
      // Accounts and sessions in the same database, for every node.
      auto postgres = PostgresAccounts::Open(options.store, cost, error);
      if (!postgres) return false;
      shared_accounts = std::move(postgres);
      std::error_code ec;
      if (!options.data_dir.empty() && std::filesystem::exists(options.data_dir / "accounts.sqlite3", ec))
        log::Warning("server: the accounts are kept in the shared store; " +
                     (options.data_dir / "accounts.sqlite3").string() + " is not used");
    } else if (options.data_dir.empty()) {
      log::Warning("server: no data folder; the database and the accounts are kept in memory only");
      storage = MemoryStorage();
      accounts = auth::AccountStore::Open({}, cost);
    } else {
      std::error_code ec;
      std::filesystem::create_directories(options.data_dir, ec);
      storage = OpenSqliteStorage(options.data_dir / "tree.sqlite3", error);
      if (!storage) return false;
      accounts = auth::AccountStore::Open(options.data_dir / "accounts.sqlite3", cost);
      if (!accounts->IsPersistent()) {
        *error = "the account store cannot be used: " + accounts->MemoryOnlyReason();
        return false;
      }
    }
    if (!(shared_accounts ? shared_accounts->CanHash() : accounts->CanHash())) {
      *error = "the password hashing library could not start";
      return false;
    }
    if (options.cheap_hashes) log::Warning("server: password hashes at the cheapest cost (tests only)");
    store = std::make_unique<TreeStore>(std::move(storage), options.clock);
    std::string why;
    if (!store->Load(&why)) {
      *error = "the database cannot be read: " + why;
      return false;
    }
    BackendOptions bo;
    bo.limits = options.limits;
    for (const roster::Bot& bot : roster::Bots()) bo.bot_names.insert(bot.name);
    workers = std::make_unique<net::thread_pool>(std::max<size_t>(1, options.hash_workers));
    Executor on_main = [this](Task t) { net::post(io, std::move(t)); };
    // The file is saved on a thread of its own, in groups; the network
    // thread never waits for the disk.
    store->CommitInGroups(on_main);
    Executor on_worker = [this](Task t) { net::post(*workers, std::move(t)); };
    if (shared_accounts) {
      backend = std::make_unique<Backend>(*store, *shared_accounts, on_main, on_worker, bo);
      store_workers = std::make_unique<net::thread_pool>(kStoreWorkers);
      backend->SetStoreExecutor([this](Task t) { net::post(*store_workers, std::move(t)); });
    } else {
      backend = std::make_unique<Backend>(*store, *accounts, on_main, on_worker, bo);
    }
    backend->LoadSessions();
    book.CountInto(&backend->Metrics());
    store->CountCommitsInto(&backend->Metrics().store_commit);
    // The operators' actions are audited in the data folder (in memory
    // without one).
    figures = std::make_unique<FigureHistory>(NodeFigureSeries());
    moderation = std::make_unique<Moderation>(
        *backend, options.data_dir.empty() ? std::filesystem::path() : options.data_dir / "moderation-audit.log");
    if (shared) {
      follower = std::make_unique<StoreFollower>(io, *shared, *store, options.store);
      follower->SetPollInterval(std::chrono::milliseconds(options.store_poll_ms));
      Backend* b = backend.get();
      follower->OnAccountNews(
          [b](const std::string& news) {
            if (news.rfind("session ", 0) == 0) b->SessionRevoked(news.substr(8));
            if (news.rfind("account ", 0) == 0) b->AccountErased(news.substr(8));
          },
          [b] { b->RecheckSessions(); });
      StoreFollower* f = follower.get();
      backend->SetCatchUp([f] { return f->CatchUpNow(); });
    }
    if (options.publish_version) {
      std::vector<db::WritePart> parts;
      std::string bad = db::PrepareSet("Main/Settings/Versiyon", db::Value(*options.publish_version), &parts);
      if (bad.empty()) bad = store->Write(std::move(parts));
      if (!bad.empty()) {
        *error = "cannot publish the version: " + bad;
        return false;
      }
      log::Info("server: published version \"" + *options.publish_version + "\"");
    }
    return true;
  }

  // Loads the certificate and key before the socket is opened, so a bad TLS file fails the start
  // without taking the port.
  bool Bind(std::string* error) {
    net::ip::address address;
    uint16_t wanted = 0;
    if (!ParseListen(options.listen, &address, &wanted, error)) return false;
    // True when just one of the two is given.
    if (options.tls_cert.empty() != options.tls_key.empty()) {
      *error = "--tls-cert and --tls-key go together";
      return false;
    }
    if (!options.tls_cert.empty()) {
      tls.emplace(ssl::context::tls_server);
      tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
      beast::error_code ec;
      tls->use_certificate_chain_file(options.tls_cert.string(), ec);
      if (ec) {
        *error = "cannot use the certificate " + options.tls_cert.string() + ": " + ec.message();
        return false;
      }
      tls->use_private_key_file(options.tls_key.string(), ssl::context::pem, ec);
      if (ec) {
        *error = "cannot use the private key " + options.tls_key.string() + ": " + ec.message();
        return false;
      }
    }
    beast::error_code ec;
    const tcp::endpoint endpoint(address, wanted);
    acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while old connections on the port still linger. Each step runs
    // only if the last one succeeded, so ec keeps the first failure.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      *error = "cannot listen on " + options.listen + ": " + ec.message();
      return false;
    }
    port = acceptor.local_endpoint().port();
    return true;
  }

  // The operator's address, when asked for, with its routes.
  bool StartAdmin(std::string* error) {
    if (options.admin.empty()) return true;
    AdminOptions ao;
    ao.listen = options.admin;
    ao.token_file = options.admin_token_file;
    if (ao.token_file.empty() && !options.data_dir.empty()) ao.token_file = options.data_dir / "admin-token";
    ao.extra_origins = options.admin_origins;
    admin = std::make_unique<AdminServer>(std::move(ao), [this](std::function<void()> t) { net::post(io, std::move(t)); });
    AddHealthRoutes();
    AddMetricsRoute();
    AddBackupRoute();
    AddModerationConsole(*admin, *moderation, figures.get());
    return admin->Start(error);
  }

  // Liveness: the process answers (on the admin thread, whatever the
  // network thread is doing). Readiness: the network thread and the store
  // answer within two seconds.
  void AddHealthRoutes() {
    AdminRoute live;
    live.method = "GET";
    live.path = "/livez";
    live.access = AdminAccess::Open;
    live.runs = AdminRuns::OnAdmin;
    live.handler = [](const AdminRequest&, const AdminReply& reply) { reply(AdminResponse::Text(200, "ok\n")); };
    admin->Route(std::move(live));
    AdminRoute ready;
    ready.method = "GET";
    ready.path = "/readyz";
    ready.access = AdminAccess::Open;
    ready.timeout_ms = kReadyMs;
    ready.on_timeout = AdminResponse::Text(503, "not ready: the store did not answer within " +
                                                    std::to_string(kReadyMs / 1000) + " s\n");
    TreeStore* s = store.get();
    ready.handler = [s](const AdminRequest&, const AdminReply& reply) {
      s->Probe([reply](const std::string& error) {
        reply(error.empty() ? AdminResponse::Text(200, "ready\n") : AdminResponse::Text(503, "not ready: " + error + "\n"));
      });
    };
    admin->Route(std::move(ready));
  }
  static constexpr int kReadyMs = 2000;

  // One sample of the console's figures, then the next one later.
  void SampleFigures() {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed =
        last_figures == std::chrono::steady_clock::time_point{} ? 0 : std::chrono::duration<double>(now - last_figures).count();
    last_figures = now;
    NodeFigures now_figures;
    now_figures.connections = backend->Clients().size();
    now_figures.sessions = backend->SessionCount();
    now_figures.subscriptions = store->SubscriptionCount();
    now_figures.commits = store->CommittedGroups();
    now_figures.queued_bytes = book.Outgoing().queued;
    now_figures.resident_mib = ResidentMib();
    figures->Add(options.clock(), elapsed, NodeFigureSample(now_figures, backend->Metrics()));
    figure_timer.expires_after(std::chrono::milliseconds(std::max(10, options.figure_interval_ms)));
    figure_timer.async_wait([this](beast::error_code ec) {
      if (!ec && running) SampleFigures();
    });
  }
  static double ResidentMib() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  }

  // POST /api/backup {"folder": "/absolute/path"}: the database and the
  // accounts copied while the node serves (backup.hpp). The database's copy
  // is made between two commits, after every write acknowledged before the
  // request; writes go on meanwhile and wait only for their commit.
  void AddBackupRoute() {
    AdminRoute route;
    route.method = "POST";
    route.path = "/api/backup";
    route.access = AdminAccess::OperatorChange;
    route.timeout_ms = 30 * 60 * 1000;
    route.handler = [this](const AdminRequest& req, const AdminReply& reply) {
      auto refuse = [&reply](int status, const std::string& error) {
        reply(AdminResponse::Json(status, db::Value{{"error", error}}.dump()));
      };
      const db::Value body = db::Value::parse(req.body, nullptr, false);
      std::string folder = req.Form()["folder"];
      if (body.is_object() && body.contains("folder") && body["folder"].is_string()) folder = body["folder"];
      if (shared) return refuse(409, "the store is PostgreSQL: back it up with pg_dump (see the README)");
      if (options.data_dir.empty() || !accounts) return refuse(409, "this server keeps everything in memory: nothing to back up");
      std::string error;
      if (!PrepareBackupFolder(folder, &error)) return refuse(400, error);
      const std::string who = req.operator_name;
      log::Info("server: operator " + who + " backs up the data folder into " + folder);
      const auto began = std::chrono::steady_clock::now();
      const std::filesystem::path dest(folder);
      auto failed = [dest, refuse](const std::string& what) {
        log::Error("server: the backup into " + dest.string() + " failed: " + what);
        std::error_code ec;
        for (const char* name : {kTreeFile, kAccountsFile, kAuditFile}) std::filesystem::remove(dest / name, ec);
        refuse(500, "the backup failed: " + what);
      };
      store->Backup(dest / kTreeFile, [this, dest, reply, began, who, failed](const std::string& why) {
        if (!why.empty()) return failed(why);
        backend->RunOnWorker([this, dest, reply, began, who, failed] {
          std::string error;
          BackupReport report;
          if (!accounts->Backup(dest / kAccountsFile, &error) || !FinishBackup(options.data_dir, dest, &report, &error))
            return failed(error);
          const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
          log::Info("server: operator " + who + "'s backup into " + dest.string() + " is done (" +
                    std::to_string(report.bytes) + " bytes)");
          reply(AdminResponse::Json(200, db::Value{{"folder", dest.string()},
                                                   {"files", report.files},
                                                   {"bytes", report.bytes},
                                                   {"seconds", seconds}}
                                             .dump()));
        });
      });
    };
    admin->Route(std::move(route));
  }

  // The figures of the node, read on the network thread that owns them.
  void AddMetricsRoute() {
    admin->Route("GET", "/metrics", AdminAccess::Open, [this](const AdminRequest&) {
      MetricsGauges g;
      g.connections_open = book.Open();
      for (const ClientHandler* c : backend->Clients())
        if (!c->SessionUid().empty()) ++g.sessions_signed_in;
      g.outgoing_queued_bytes = book.Outgoing().queued;
      g.outgoing_bytes_total = book.Outgoing().ever;
      g.subscriptions = store->SubscriptionCount();
      g.pending_writes = store->PendingWrites();
      if (follower) g.changelog_lag = follower->Lag();
      g.admin_refusals = admin->Refusals();
      AdminResponse r = AdminResponse::Text(200, MetricsText(backend->Metrics(), g));
      r.content_type = kMetricsContentType;
      return r;
    });
  }

  // Polls every 10 ms by timer instead of blocking, because the connections need this same thread
  // to finish closing. The promise lives on the stack of Stop, which waits for it and then joins
  // the thread.
  void WaitForClients(std::promise<void>* closed, std::chrono::steady_clock::time_point deadline) {
    if (backend->Clients().empty() || std::chrono::steady_clock::now() >= deadline) {
      closed->set_value();
      return;
    }
    stop_timer.expires_after(std::chrono::milliseconds(10));
    stop_timer.async_wait([this, closed, deadline](beast::error_code) { WaitForClients(closed, deadline); });
  }

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      if (ec) return AcceptFailed(ec);
      accept_failures = 0;
      beast::error_code ignored;
      const tcp::endpoint peer = socket.remote_endpoint(ignored);
      if (ignored) return Accept();  // gone already
      net::ip::address from = peer.address();
      if (from.is_v6() && from.to_v6().is_v4_mapped()) from = from.to_v6().to_v4();
      if (!book.Admit(from)) {
        socket.close(ignored);
        return Accept();
      }
      Seat seat(book, from);
      socket.set_option(tcp::no_delay(true), ignored);
      if (tls) {
        std::make_shared<Connection<TlsStream>>(*backend, book, std::move(seat), std::move(socket), *tls)->Run();
      } else {
        std::make_shared<Connection<PlainStream>>(*backend, book, std::move(seat), std::move(socket))->Run();
      }
      Accept();
    });
  }

  // Out of descriptors and the like: accepting again waits longer after
  // each failure in a row (up to a second), and failures are logged once
  // every ten seconds at most.
  void AcceptFailed(const beast::error_code& ec) {
    ++accept_failures;
    const auto now = std::chrono::steady_clock::now();
    if (accept_logged == std::chrono::steady_clock::time_point{} || now - accept_logged >= std::chrono::seconds(10)) {
      log::Warning("server: accepting a connection failed: " + ec.message() + " (" + std::to_string(accept_failures) +
                   " in a row); trying again shortly");
      accept_logged = now;
    }
    const int ms = std::min(1000, 10 << std::min(accept_failures - 1, 7));
    retry.expires_after(std::chrono::milliseconds(ms));
    retry.async_wait([this](beast::error_code) {
      if (acceptor.is_open()) Accept();
    });
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
  std::string why;
  if (!impl_->options.admin.empty() && AdminServer::SameSocket(impl_->options.admin, impl_->options.listen)) {
    if (error) *error = "--admin " + impl_->options.admin + " is the game's own address (--listen); give it another port";
    return false;
  }
  if (!impl_->Open(&why) || !impl_->Bind(&why) || !impl_->StartAdmin(&why)) {
    if (error) *error = why;
    return false;
  }
  impl_->running = true;
  if (impl_->follower) impl_->follower->Start();
  impl_->Accept();
  net::post(impl_->io, [m = impl_.get()] { m->SampleFigures(); });
  impl_->thread = std::thread([this] {
    for (;;) {
      try {
        impl_->io.run();
        return;
      } catch (const std::exception& e) {
        log::Error(std::string("server: ") + e.what());
      }
    }
  });
  log::Info("server: listening on " + std::string(impl_->tls ? "wss" : "ws") + "://" + impl_->options.listen.substr(0, impl_->options.listen.rfind(':')) + ":" + std::to_string(impl_->port) + " (" + impl_->store->GetStorage().Describe() + ")");
  return true;
}

uint16_t Server::Port() const { return impl_->port; }
uint16_t Server::AdminPort() const { return impl_->admin ? impl_->admin->Port() : 0; }
bool Server::Tls() const { return impl_->tls.has_value(); }

void Server::Stop(int grace_ms) {
  if (!impl_->running) return;
  impl_->running = false;
  Impl& m = *impl_;
  // The operator's address first: nothing it asks reaches a stopping node.
  if (m.admin) m.admin->Stop();
  std::promise<void> closed;
  auto done = closed.get_future();
  net::post(m.io, [&m, &closed, grace_ms] {
    beast::error_code ignored;
    m.acceptor.close(ignored);
    m.retry.cancel();
    m.figure_timer.cancel();
    if (m.follower) m.follower->Stop();
    std::vector<ClientHandler*> clients(m.backend->Clients().begin(), m.backend->Clients().end());
    for (ClientHandler* c : clients) c->Stop();
    // Wait for every connection to go, within the grace period.
    m.WaitForClients(&closed, std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms));
  });
  done.wait();
  m.workers->join();
  if (m.store_workers) m.store_workers->join();
  m.io.stop();
  if (m.thread.joinable()) m.thread.join();
  m.store->StopCommitting();
  log::Info("server: stopped");
}

void Server::Moderate(ModerationRequest request, std::function<void(ModerationOutcome)> done) {
  if (!impl_->running || !impl_->moderation) {
    ModerationOutcome o;
    o.status = ModerationOutcome::Status::Unavailable;
    o.error = "The server is not running.";
    return done(std::move(o));
  }
  Impl* m = impl_.get();
  net::post(m->io, [m, request = std::move(request), done = std::move(done)]() mutable {
    m->moderation->Handle(request, std::move(done));
  });
}

const FigureHistory* Server::Figures() const { return impl_->figures.get(); }

ModerationOutcome Server::Moderate(const ModerationRequest& request, int timeout_ms) {
  auto answer = std::make_shared<std::promise<ModerationOutcome>>();
  auto future = answer->get_future();
  Moderate(request, [answer](ModerationOutcome o) { answer->set_value(std::move(o)); });
  if (future.wait_for(std::chrono::milliseconds(timeout_ms)) != std::future_status::ready) {
    ModerationOutcome o;
    o.status = ModerationOutcome::Status::Unavailable;
    o.error = "The server did not answer in time.";
    return o;
  }
  return future.get();
}

}  // namespace hf::server
