// Messages a client sends to harfiyen-server: each input is one connection
// (its lines are its messages) to a server kept in memory across inputs
// with the cheapest password hashes and a fixed clock. Work the server would
// hand to its hash workers and back to its network thread is queued here and
// run to the end after every message, so each input finishes on its own.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/auth/account_store.hpp"
#include "server/backend.hpp"
#include "server/client.hpp"
#include "server/storage.hpp"
#include "server/tree_store.hpp"

namespace {

using namespace hf;

// Messages taken from one input; more would only repeat the same paths.
constexpr size_t kMaxMessages = 16;
// What the inputs write and the accounts they make pile up in the server;
// it starts afresh after this many inputs so a long run stays small.
constexpr size_t kInputsPerWorld = 20000;

class Discard final : public server::Transport {
 public:
  void Send(server::Message) override {}
  void Close(uint16_t, std::string) override { closed = true; }
  bool closed = false;
};

struct World {
  std::deque<server::Task> tasks;
  std::unique_ptr<server::TreeStore> store;
  std::unique_ptr<auth::AccountStore> accounts;
  std::unique_ptr<server::Backend> backend;

  World() {
    store = std::make_unique<server::TreeStore>(server::MemoryStorage(), [] { return int64_t{1798027200000}; });
    std::string why;
    if (!store->Load(&why)) __builtin_trap();
    accounts = auth::AccountStore::Open({}, auth::HashCost::Cheapest());
    if (!accounts->CanHash()) __builtin_trap();
    auto queue = [this](server::Task t) { tasks.push_back(std::move(t)); };
    backend = std::make_unique<server::Backend>(*store, *accounts, queue, queue, server::BackendOptions{});
    backend->LoadSessions();
  }

  // Runs what was handed on (and what that hands on) in order.
  void Drain() {
    while (!tasks.empty()) {
      server::Task t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
  }
};

World& TheWorld() {
  static World* world = nullptr;  // reachable for the whole run
  static size_t inputs = 0;
  if (!world || ++inputs % kInputsPerWorld == 0) {
    delete world;
    world = new World();
  }
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Discard transport;
  {
    auto client = std::make_shared<server::ClientHandler>(*w.backend, transport);
    client->Start();
    size_t start = 0;
    for (size_t n = 0; n < kMaxMessages && start <= input.size() && !transport.closed; ++n) {
      size_t end = input.find('\n', start);
      if (end == std::string_view::npos) end = input.size();
      client->OnMessage(std::string(input.substr(start, end - start)), /*binary=*/false);
      w.Drain();
      start = end + 1;
    }
    client->OnClosed();
    w.Drain();
  }
  w.Drain();
  return 0;
}
