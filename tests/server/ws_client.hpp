#pragma once
// A small blocking WebSocket client for the server's tests: every wait is
// bounded, so a server that does not answer fails the test instead of
// hanging it. The WebSocket and TLS parts live in ws_client.cpp, compiled
// once for every test program that uses the client.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace hf::testing {

// How a client reaches the server: from which local address (another
// loopback address, 127.0.0.2 …, stands for another client machine), and a
// small receive buffer (bytes; 0: the system's) for a client that is to fall
// behind.
struct WsFrom {
  WsFrom(std::string from = "", int buffer = 0) : address(std::move(from)), receive_buffer(buffer) {}
  WsFrom(const char* from) : address(from) {}
  std::string address;  // "": any (127.0.0.1)
  int receive_buffer = 0;
};

class WsClient {
 public:
  using Json = nlohmann::json;
  using Ms = std::chrono::milliseconds;

  WsClient();
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  using From = WsFrom;

  // Connects and reads the hello event. False when either fails.
  bool Connect(uint16_t port, bool tls = false, const From& from = From());

  const Json& Hello() const { return hello_; }

  void SendText(const std::string& text, bool binary = false);
  void Send(const Json& message) { SendText(message.dump()); }

  // The next message, or nothing when none comes within `timeout` (or the
  // connection ended: see CloseCode()).
  std::optional<Json> Next(Ms timeout = Ms(5000)) {
    if (!queued_.empty()) {
      Json j = std::move(queued_.front());
      queued_.pop_front();
      return j;
    }
    return ReadOne(timeout);
  }

  // Sends `request` with a new id and waits for its reply; events that
  // arrive meanwhile are kept for NextEvent.
  Json Call(Json request, Ms timeout = Ms(10000)) {
    const int64_t id = next_id_++;
    request["id"] = id;
    Send(request);
    return ReplyTo(id, timeout);
  }
  Json ReplyTo(int64_t id, Ms timeout = Ms(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Json{{"timeout", true}};
      auto m = ReadOne(left);
      if (!m) return Json{{"timeout", true}};
      if (m->contains("id") && (*m)["id"] == id) return *m;
      events_.push_back(std::move(*m));
    }
  }
  int64_t NextId() { return next_id_++; }

  // The next event (a message without an id), or nothing within `timeout`.
  std::optional<Json> NextEvent(Ms timeout = Ms(5000)) {
    if (!events_.empty()) {
      Json j = std::move(events_.front());
      events_.pop_front();
      return j;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto m = ReadOne(left);
      if (!m) return std::nullopt;
      if (!m->contains("id")) return m;
      queued_.push_back(std::move(*m));
    }
  }
  // True when no event comes within `timeout`.
  bool Quiet(Ms timeout = Ms(300)) { return !NextEvent(timeout).has_value(); }

  // Reads until the server closes; its close code (0: no close within the
  // timeout, or the connection just broke).
  int WaitClosed(Ms timeout = Ms(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
      const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      ReadOne(left);
    }
    return close_code_;
  }
  bool Closed() const { return closed_; }
  int CloseCode() const { return close_code_; }

 private:
  struct Link;

  // One read stays pending across calls, so a wait that times out leaves
  // the connection as it was.
  std::optional<Json> ReadOne(Ms timeout);

  std::unique_ptr<Link> link_;
  Json hello_;
  std::deque<Json> queued_, events_;
  int64_t next_id_ = 1;
  bool closed_ = false;
  int close_code_ = 0;
};

}  // namespace hf::testing
