#pragma once
// harfiyen-server as a library: the WebSocket listener (plain or TLS) in front
// of the tree store, the account store and the access rules. apps/server runs
// one; tests start one on a free port inside the test.
//
// One network thread does everything but password hashing, which runs on a
// small pool of workers (so at most that many hashes run at once).
#include "server/figures.hpp"
#include "server/moderation.hpp"
#include "server/protocol.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hf::server {

// What the connection layer allows before the protocol's own limits apply.
struct ConnectionLimits {
  size_t per_address = 64;    // open connections from one address (0: no cap, for a proxy in front)
  size_t total = 10000;       // open connections in all (0: no cap)
  size_t outgoing_total = size_t{256} << 20;  // bytes queued for every client together
  int receive_ms = 30000;     // a message, or the opening handshake, arrives whole within this
};

struct ServerOptions {
  std::string listen = "127.0.0.1:8765";  // ADDR:PORT; port 0 takes a free port
  std::filesystem::path data_dir;          // empty: everything in memory, lost at exit
  std::string store;  // "postgresql://…": the tree in that shared database, not in data_dir
  std::filesystem::path tls_cert, tls_key;  // both or neither: wss://
  std::optional<std::string> publish_version;  // written to Main/Settings/Versiyon
  bool cheap_hashes = false;                  // the cheapest Argon2id cost: tests only
  Limits limits;
  ConnectionLimits connections;
  std::function<int64_t()> clock;  // milliseconds since 1970; default: the system clock
  size_t hash_workers = 2;
  // A shared store: how often a node reads the store's log for changes
  // whose notification it missed (notifications bring them at once).
  int64_t store_poll_ms = 1000;
  // The operator's address (admin_http.hpp): metrics, health, moderation.
  // Empty: none. PORT alone is 127.0.0.1:PORT; never the game's `listen`.
  std::string admin;
  std::filesystem::path admin_token_file;  // default: data_dir/admin-token
  std::vector<std::string> admin_origins;  // further origins of the console (a tunnel's)
  // How often the figures of the console's hour are sampled.
  int figure_interval_ms = 5000;
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the stores, binds and starts serving. False, with `error`, when the
  // server cannot start (nothing keeps running then).
  bool Start(std::string* error);
  uint16_t Port() const;
  bool Tls() const;
  // The admin address's port (0 without one).
  uint16_t AdminPort() const;
  // Stops accepting, answers what connections have sent, closes them (1001),
  // and returns when everything is closed (or after `grace_ms`). The stores
  // are durable after every acknowledged write; they are closed here.
  void Stop(int grace_ms = 5000);

  // An operator's request (moderation.hpp), handed to the network thread;
  // `done` runs there. Unavailable when the server is not running.
  void Moderate(ModerationRequest request, std::function<void(ModerationOutcome)> done);
  // The same, waiting for the answer (from any thread but the network
  // thread) at most `timeout_ms`.
  ModerationOutcome Moderate(const ModerationRequest& request, int timeout_ms = 30000);
  // The last hour of the node's figures (figures.hpp); nullptr before Start.
  const FigureHistory* Figures() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf::server
