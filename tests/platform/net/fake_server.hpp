#pragma once
// A small WebSocket peer for the network clients' tests: it greets, records
// every request and answers as the test tells it, including with messages a
// real server would never send.
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hf::test {

using json = nlohmann::json;

class FakeServer {
 public:
  // Called on the server's thread for every text message that parses as
  // JSON; the default answers {"id": …, "ok": true}.
  using Handler = std::function<void(FakeServer& server, const json& request)>;

  explicit FakeServer(unsigned short port = 0);  // 0: a free port
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  unsigned short Port() const;
  std::string Url() const;  // ws://127.0.0.1:PORT/

  // The first message of every connection; "" sends none.
  void SetHello(std::string text);
  static std::string DefaultHello(int64_t time_ms = 1766525700123);
  void OnRequest(Handler handler);

  // To the connection open now (any thread).
  void Send(std::string text);
  void Send(const json& message) { Send(message.dump()); }
  void SendBinary(std::string bytes);
  // {"id": request's id, "ok": true} with `fields` added.
  void ReplyOk(const json& request, json fields = json::object());
  void ReplyError(const json& request, const std::string& code, const std::string& error);
  // Closes the open connection's socket without a closing handshake.
  void DropConnection();

  std::vector<json> Received() const;
  // Requests received with this "op", in order.
  std::vector<json> Received(const std::string& op) const;
  // Waits until `pred` holds for the requests received; false after `limit`.
  bool WaitFor(const std::function<bool(const std::vector<json>&)>& pred,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  bool WaitForOp(const std::string& op, size_t count = 1,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  int Connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A port nothing listens on now.
unsigned short UnusedPort();

}  // namespace hf::test
