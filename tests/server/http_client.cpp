#include "http_client.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cctype>

namespace hf::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct HttpConnection::Impl {
  net::io_context io;
  beast::tcp_stream stream{io};
  beast::flat_buffer buffer;
};

HttpConnection::HttpConnection() : impl_(std::make_unique<Impl>()) {}
HttpConnection::~HttpConnection() = default;

bool HttpConnection::Connect(uint16_t port) {
  beast::error_code ec;
  impl_->stream.socket().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
  return !ec;
}

bool HttpConnection::Raw(const std::string& bytes) {
  beast::error_code ec;
  net::write(impl_->stream.socket(), net::buffer(bytes), ec);
  return !ec;
}

HttpAnswer HttpConnection::Read(Ms wait) {
  HttpAnswer out;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 << 20);
  bool done = false;
  beast::error_code result;
  impl_->stream.expires_after(wait);
  http::async_read(impl_->stream, impl_->buffer, parser, [&](beast::error_code ec, size_t) {
    result = ec;
    done = true;
  });
  impl_->io.restart();
  impl_->io.run();
  if (!done || result) return out;
  auto& res = parser.get();
  out.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string& slot = out.headers[name];
    slot += (slot.empty() ? "" : "\n") + std::string(f.value());
  }
  out.body = res.body();
  return out;
}

bool HttpConnection::ClosedWithin(Ms wait) {
  char byte;
  bool closed = false, done = false;
  impl_->stream.expires_after(wait);
  impl_->stream.async_read_some(net::buffer(&byte, 1), [&](beast::error_code ec, size_t n) {
    done = true;
    closed = ec && ec != beast::error::timeout;
    (void)n;
  });
  impl_->io.restart();
  impl_->io.run();
  return done && closed;
}

HttpAnswer HttpCall(uint16_t port, const std::string& method, const std::string& target, const std::string& headers,
                    const std::string& body) {
  HttpConnection c;
  if (!c.Connect(port)) return {};
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n" + headers;
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  if (!c.Raw(request)) return {};
  return c.Read();
}

}  // namespace hf::testing
