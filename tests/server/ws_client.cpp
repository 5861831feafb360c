#include "ws_client.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace hf::testing {

struct WsClient::Link {
  using Ws = boost::beast::websocket::stream<boost::beast::tcp_stream>;
  using Wss = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

  template <class F>
  void With(F&& f) {
    if (tls) {
      f(*wss);
    } else {
      f(*ws);
    }
  }

  boost::asio::io_context io;
  boost::asio::ssl::context ssl{boost::asio::ssl::context::tls_client};
  std::unique_ptr<Ws> ws;
  std::unique_ptr<Wss> wss;
  bool tls = false;
  boost::beast::flat_buffer buffer;
  bool reading = false;
  bool done = false;
  boost::beast::error_code result;
};

WsClient::WsClient() : link_(std::make_unique<Link>()) {}
WsClient::~WsClient() = default;

bool WsClient::Connect(uint16_t port, bool tls, const From& from) {
  namespace beast = boost::beast;
  using tcp = boost::asio::ip::tcp;
  Link& l = *link_;
  l.tls = tls;
  tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port);
  beast::error_code ec;
  auto bind = [&](tcp::socket& s) {
    if (from.address.empty() && !from.receive_buffer) return;
    s.open(tcp::v4(), ec);
    if (!ec && from.receive_buffer) s.set_option(boost::asio::socket_base::receive_buffer_size(from.receive_buffer), ec);
    if (!ec && !from.address.empty()) s.bind(tcp::endpoint(boost::asio::ip::make_address(from.address), 0), ec);
  };
  if (tls) {
    l.ssl.set_verify_mode(boost::asio::ssl::verify_none);
    l.wss = std::make_unique<Link::Wss>(l.io, l.ssl);
    bind(beast::get_lowest_layer(*l.wss).socket());
    if (!ec) beast::get_lowest_layer(*l.wss).connect(at, ec);
    if (!ec) beast::get_lowest_layer(*l.wss).socket().set_option(boost::asio::ip::tcp::no_delay(true), ec);
    if (!ec) l.wss->next_layer().handshake(boost::asio::ssl::stream_base::client, ec);
    if (!ec) l.wss->read_message_max(64u << 20);
    if (!ec) l.wss->handshake("127.0.0.1", "/", ec);
  } else {
    l.ws = std::make_unique<Link::Ws>(l.io);
    bind(beast::get_lowest_layer(*l.ws).socket());
    if (!ec) beast::get_lowest_layer(*l.ws).connect(at, ec);
    // Each request waits for its reply: no waiting for a delayed ACK.
    if (!ec) beast::get_lowest_layer(*l.ws).socket().set_option(boost::asio::ip::tcp::no_delay(true), ec);
    if (!ec) l.ws->read_message_max(64u << 20);
    if (!ec) l.ws->handshake("127.0.0.1", "/", ec);
  }
  if (ec) return false;
  auto hello = Next();
  if (!hello || (*hello)["ev"] != "hello") return false;
  hello_ = *hello;
  return true;
}

void WsClient::SendText(const std::string& text, bool binary) {
  boost::beast::error_code ec;
  link_->With([&](auto& ws) {
    ws.binary(binary);
    ws.write(boost::asio::buffer(text), ec);
  });
}

std::optional<WsClient::Json> WsClient::ReadOne(Ms timeout) {
  if (closed_) return std::nullopt;
  Link& l = *link_;
  if (!l.reading) {
    l.reading = true;
    l.done = false;
    l.With([&](auto& ws) {
      ws.async_read(l.buffer, [&l](boost::beast::error_code ec, std::size_t) {
        l.done = true;
        l.result = ec;
      });
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  l.io.restart();
  while (!l.done) {
    const auto left = std::chrono::duration_cast<Ms>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    l.io.run_one_for(left);
    if (l.io.stopped()) l.io.restart();
  }
  if (!l.done) return std::nullopt;
  l.reading = false;
  if (l.result) {
    closed_ = true;
    l.With([&](auto& ws) { close_code_ = ws.reason().code; });
    return std::nullopt;
  }
  std::string text = boost::beast::buffers_to_string(l.buffer.data());
  l.buffer.consume(l.buffer.size());
  return Json::parse(text, nullptr, false);
}

}  // namespace hf::testing
