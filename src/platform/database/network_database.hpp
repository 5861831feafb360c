#pragma once
// The realtime database of harfiyen-server, reached through the game's link
// (platform/net/server_link.hpp; the messages are those of
// src/server/PROTOCOL.md). The same interface and the same threads as the
// embedded store: completions on the link's thread, listeners on the frame
// thread.
//
// Writes and queries are checked here first with the shared write checks, so
// that what the embedded store refuses is refused with the same text before
// anything is sent. The server checks them again, with its access rules.
//
// Each listener is one subscription. The client keeps a copy of the node (a
// tree of the embedded store's kind), replaces it with the whole value the
// server sends when the subscription is made, applies each change the server
// sends after a write to it (as the tree itself applies a write) and hands
// the listener a snapshot of the copy: it shares the copy's nodes, so a
// change costs what it changed, not the size of the node. A change that
// changes nothing is not handed on. After a reconnect every listener is
// subscribed again; a value equal to the one the listener last received is
// not handed on again.
//
// A message from the server that does not have the protocol's shape fails
// the call it answers ("malformed reply from the server: …"); a listener
// whose subscription receives one gets an error event and is detached.
//
// Push keys take their time from the server's clock (learned at connect) and
// their random part from the system's secure random source, never from the
// game's seed, so that two games never make the same key.
#include "platform/database/database.hpp"

#include <chrono>
#include <memory>

namespace hf::engine {
class FrameQueue;
}
namespace hf::net {
class ServerLink;
}

namespace hf::db {

struct NetworkDatabaseOptions {
  std::chrono::milliseconds call_timeout{15000};  // a read or write the server has not answered by then fails
  std::chrono::milliseconds ready_wait{10000};    // how long the readiness check waits for the first connection
};

class NetworkDatabase final : public Database {
 public:
  // `frames` receives the listener reports; both must outlive this object.
  // The link is started by its owner.
  NetworkDatabase(engine::FrameQueue& frames, net::ServerLink& link, NetworkDatabaseOptions options = {});
  ~NetworkDatabase() override;  // Shutdown with no wait
  NetworkDatabase(const NetworkDatabase&) = delete;
  NetworkDatabase& operator=(const NetworkDatabase&) = delete;

  void CheckReady(ReadyCallback done) override;
  bool Settle(std::chrono::milliseconds deadline = kSettleDeadline) override;
  void Shutdown(std::chrono::milliseconds deadline) override;
  void Read(const QuerySpec& query, ReadCallback done) override;
  void Set(const std::string& path, Value value, WriteCallback done) override;
  void Update(const std::string& path, Value updates, WriteCallback done) override;
  ListenerId Listen(const QuerySpec& query, ValueListener listener) override;
  void Unlisten(ListenerId id) override;
  std::string NewPushKey() override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace hf::db
