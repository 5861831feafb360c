#pragma once
// A small blocking WebSocket client for the server's tests: every wait is
// bounded, so a server that does not answer fails the test instead of
// hanging it.
#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace hf::testing {

class WsClient {
 public:
  using Json = nlohmann::json;
  using Ms = std::chrono::milliseconds;

  // Connects and reads the hello event. False when either fails.
  bool Connect(uint16_t port, bool tls = false) {
    namespace beast = boost::beast;
    tls_ = tls;
    boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port);
    beast::error_code ec;
    if (tls) {
      ssl_.set_verify_mode(boost::asio::ssl::verify_none);
      wss_ = std::make_unique<Wss>(io_, ssl_);
      beast::get_lowest_layer(*wss_).connect(at, ec);
      if (!ec) wss_->next_layer().handshake(boost::asio::ssl::stream_base::client, ec);
      if (!ec) wss_->read_message_max(64u << 20);
      if (!ec) wss_->handshake("127.0.0.1", "/", ec);
    } else {
      ws_ = std::make_unique<Ws>(io_);
      beast::get_lowest_layer(*ws_).connect(at, ec);
      if (!ec) ws_->read_message_max(64u << 20);
      if (!ec) ws_->handshake("127.0.0.1", "/", ec);
    }
    if (ec) return false;
    auto hello = Next();
    if (!hello || (*hello)["ev"] != "hello") return false;
    hello_ = *hello;
    return true;
  }

  const Json& Hello() const { return hello_; }

  void SendText(const std::string& text, bool binary = false) {
    boost::beast::error_code ec;
    With([&](auto& ws) {
      ws.binary(binary);
      ws.write(boost::asio::buffer(text), ec);
    });
  }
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
  using Ws = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  using Wss = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

  template <class F>
  void With(F&& f) {
    if (tls_) {
      f(*wss_);
    } else {
      f(*ws_);
    }
  }

  // One read stays pending across calls, so a wait that times out leaves
  // the connection as it was.
  std::optional<Json> ReadOne(Ms timeout) {
    if (closed_) return std::nullopt;
    if (!reading_) {
      reading_ = true;
      done_ = false;
      With([&](auto& ws) {
        ws.async_read(buffer_, [this](boost::beast::error_code ec, std::size_t) {
          done_ = true;
          result_ = ec;
        });
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    io_.restart();
    while (!done_) {
      const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      io_.run_one_for(left);
      if (io_.stopped()) io_.restart();
    }
    if (!done_) return std::nullopt;
    reading_ = false;
    if (result_) {
      closed_ = true;
      With([&](auto& ws) { close_code_ = ws.reason().code; });
      return std::nullopt;
    }
    std::string text = boost::beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    return Json::parse(text, nullptr, false);
  }

  boost::asio::io_context io_;
  boost::asio::ssl::context ssl_{boost::asio::ssl::context::tls_client};
  std::unique_ptr<Ws> ws_;
  std::unique_ptr<Wss> wss_;
  bool tls_ = false;
  Json hello_;
  std::deque<Json> queued_, events_;
  int64_t next_id_ = 1;
  bool closed_ = false;
  int close_code_ = 0;
  boost::beast::flat_buffer buffer_;
  bool reading_ = false;
  bool done_ = false;
  boost::beast::error_code result_;
};

}  // namespace hf::testing
