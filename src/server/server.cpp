#include "server/server.hpp"

#include "core/spawn_manager_config.hpp"
#include "platform/auth/account_store.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "platform/engine/log.hpp"
#include "server/backend.hpp"
#include "server/client.hpp"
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
#include <deque>
#include <future>
#include <thread>

namespace hf::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// One WebSocket connection; the protocol itself is the ClientHandler's.
template <class Stream>
class Connection final : public Transport, public std::enable_shared_from_this<Connection<Stream>> {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  template <class... Args>
  Connection(Backend& backend, Args&&... args) : backend_(backend), ws_(std::forward<Args>(args)...) {
    beast::error_code ec;
    const auto peer = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    if (!ec) address_ = peer.address().to_string();
  }

  std::string PeerAddress() const override { return address_; }

  ~Connection() override {
    if (handler_) handler_->OnClosed();
  }

  void Run() {
    auto self = this->shared_from_this();
    if constexpr (kTls) {
      beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(30));
      ws_.next_layer().async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
        if (ec) return self->Gone(ec);
        self->AcceptWebSocket();
      });
    } else {
      AcceptWebSocket();
    }
  }

  void Send(Message text) override {
    if (gone_ || close_code_) return;
    out_bytes_ += text->size();
    if (out_bytes_ > backend_.Options().limits.outgoing_bytes) {
      log::Warning("server: a client does not read what it is sent; dropping it");
      return Abort();
    }
    out_.push_back(std::move(text));
    if (!writing_) WriteNext();
  }

  void Close(uint16_t code, std::string reason) override {
    if (gone_ || close_code_) return;
    close_code_ = code;
    close_reason_ = std::move(reason);
    if (!writing_) WriteNext();
  }

 private:
  void AcceptWebSocket() {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(beast::http::field::server, "harfiyen-server");
    }));
    ws_.read_message_max(backend_.Options().limits.message);
    auto self = this->shared_from_this();
    ws_.async_accept([self](beast::error_code ec) {
      if (ec) return self->Gone(ec);
      self->handler_ = std::make_shared<ClientHandler>(self->backend_, *self);
      self->handler_->Start();
      self->Read();
    });
  }

  void Read() {
    auto self = this->shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
      if (ec) return self->Gone(ec);
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      const bool binary = !self->ws_.got_text();
      if (self->handler_) self->handler_->OnMessage(std::move(text), binary);
      if (!self->gone_) self->Read();
    });
  }

  void WriteNext() {
    if (gone_) return;
    if (out_.empty()) {
      writing_ = false;
      if (close_code_ && !close_sent_) {
        close_sent_ = true;
        writing_ = true;
        auto self = this->shared_from_this();
        ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(close_code_), close_reason_), [self](beast::error_code) {
          self->writing_ = false;
          // The read loop ends when the peer answers the close; a peer that
          // does not is cut off by the stream's timeout.
        });
      }
      return;
    }
    writing_ = true;
    ws_.text(true);
    auto self = this->shared_from_this();
    ws_.async_write(net::buffer(*out_.front()), [self](beast::error_code ec, std::size_t) {
      self->out_bytes_ -= self->out_.front()->size();
      self->out_.pop_front();
      if (ec) return self->Abort();
      self->WriteNext();
    });
  }

  void Abort() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

  void Gone(beast::error_code ec) {
    if (gone_) return;
    gone_ = true;
    if (ec == websocket::error::message_too_big) log::Warning("server: a client sent a message past the limit; closed");
    if (handler_) {
      handler_->OnClosed();
      handler_.reset();
    }
    out_.clear();
  }

  Backend& backend_;
  std::string address_;  // the peer's
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::shared_ptr<ClientHandler> handler_;
  std::deque<Message> out_;  // shared with the other connections they go to
  size_t out_bytes_ = 0;
  bool writing_ = false;
  bool gone_ = false;
  uint16_t close_code_ = 0;
  bool close_sent_ = false;
  std::string close_reason_;
};

bool ParseListen(const std::string& text, net::ip::address* address, uint16_t* port, std::string* error) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 >= text.size()) {
    *error = "--listen takes ADDR:PORT, not \"" + text + "\"";
    return false;
  }
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port_text = text.substr(colon + 1);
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
  net::io_context io{1};
  PostgresStorage* shared = nullptr;  // the storage, when it is shared with other nodes
  std::unique_ptr<StoreFollower> follower;
  std::optional<ssl::context> tls;
  tcp::acceptor acceptor{io};
  net::steady_timer retry{io};
  net::steady_timer stop_timer{io};
  std::unique_ptr<net::thread_pool> workers;
  // Shared accounts: the session look-ups and other store calls that hash
  // nothing (each holds one database connection while it runs).
  static constexpr size_t kStoreWorkers = 4;
  std::unique_ptr<net::thread_pool> store_workers;
  std::thread thread;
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
    for (const auto& name : SpawnManagerConfig::Default().botids) bo.bot_names.insert(name);
    workers = std::make_unique<net::thread_pool>(std::max<size_t>(1, options.hash_workers));
    Executor on_main = [this](Task t) { net::post(io, std::move(t)); };
    Executor on_worker = [this](Task t) { net::post(*workers, std::move(t)); };
    if (shared_accounts) {
      backend = std::make_unique<Backend>(*store, *shared_accounts, on_main, on_worker, bo);
      store_workers = std::make_unique<net::thread_pool>(kStoreWorkers);
      backend->SetStoreExecutor([this](Task t) { net::post(*store_workers, std::move(t)); });
    } else {
      backend = std::make_unique<Backend>(*store, *accounts, on_main, on_worker, bo);
    }
    backend->LoadSessions();
    if (shared) {
      follower = std::make_unique<StoreFollower>(io, *shared, *store, options.store);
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

  bool Bind(std::string* error) {
    net::ip::address address;
    uint16_t wanted = 0;
    if (!ParseListen(options.listen, &address, &wanted, error)) return false;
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
      if (ec) {
        // Out of descriptors and the like: try again a little later.
        log::Warning("server: accepting a connection failed: " + ec.message());
        retry.expires_after(std::chrono::milliseconds(100));
        retry.async_wait([this](beast::error_code) {
          if (acceptor.is_open()) Accept();
        });
        return;
      }
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (tls) {
        std::make_shared<Connection<TlsStream>>(*backend, std::move(socket), *tls)->Run();
      } else {
        std::make_shared<Connection<PlainStream>>(*backend, std::move(socket))->Run();
      }
      Accept();
    });
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
  std::string why;
  if (!impl_->Open(&why) || !impl_->Bind(&why)) {
    if (error) *error = why;
    return false;
  }
  impl_->running = true;
  if (impl_->follower) impl_->follower->Start();
  impl_->Accept();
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
bool Server::Tls() const { return impl_->tls.has_value(); }

void Server::Stop(int grace_ms) {
  if (!impl_->running) return;
  impl_->running = false;
  Impl& m = *impl_;
  std::promise<void> closed;
  auto done = closed.get_future();
  net::post(m.io, [&m, &closed, grace_ms] {
    beast::error_code ignored;
    m.acceptor.close(ignored);
    m.retry.cancel();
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
  log::Info("server: stopped");
}

}  // namespace hf::server
