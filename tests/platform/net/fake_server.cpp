#include "fake_server.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace hf::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

struct Session : std::enable_shared_from_this<Session> {
  explicit Session(tcp::socket s) : ws(std::move(s)) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  struct Out {
    std::string data;
    bool text;
  };
  std::deque<Out> outbox;
  bool writing = false;
  bool open = false;
  bool dead = false;

  void Write(std::string data, bool text) {
    if (dead) return;
    outbox.push_back({std::move(data), text});
    if (open && !writing) WriteNext();
  }

  void WriteNext() {
    if (outbox.empty() || dead) {
      writing = false;
      return;
    }
    writing = true;
    auto self = shared_from_this();
    ws.text(outbox.front().text);
    ws.async_write(asio::buffer(outbox.front().data), [self](beast::error_code ec, size_t) {
      self->outbox.pop_front();
      if (ec) {
        self->writing = false;
        self->dead = true;
        return;
      }
      self->WriteNext();
    });
  }
};

}  // namespace

struct FakeServer::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  tcp::acceptor acceptor{io};
  std::thread thread;
  FakeServer* owner = nullptr;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<json> received;
  int connections = 0;
  std::string hello = FakeServer::DefaultHello();
  Handler handler;

  std::shared_ptr<Session> current;  // io thread

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto s = std::make_shared<Session>(std::move(socket));
      s->ws.read_message_max(std::size_t{1} << 20);
      if (current) {
        current->dead = true;
        beast::error_code ignored;
        beast::get_lowest_layer(current->ws).socket().close(ignored);
      }
      current = s;
      s->ws.async_accept([this, s](beast::error_code ec2) {
        if (ec2) return;
        s->open = true;
        std::string first;
        {
          std::lock_guard lock(mutex);
          ++connections;
          first = hello;
        }
        changed.notify_all();
        if (!first.empty()) s->outbox.push_front({first, true});
        s->WriteNext();
        Read(s);
      });
      Accept();
    });
  }

  void Read(const std::shared_ptr<Session>& s) {
    s->ws.async_read(s->buffer, [this, s](beast::error_code ec, size_t) {
      if (ec) {
        s->dead = true;
        return;
      }
      std::string text = beast::buffers_to_string(s->buffer.data());
      s->buffer.consume(s->buffer.size());
      json msg = json::parse(text, nullptr, false);
      if (!msg.is_discarded()) {
        Handler h;
        {
          std::lock_guard lock(mutex);
          received.push_back(msg);
          h = handler;
        }
        changed.notify_all();
        if (h) {
          h(*owner, msg);
        } else {
          owner->ReplyOk(msg);
        }
      }
      if (!s->dead) Read(s);
    });
  }
};

FakeServer::FakeServer(unsigned short port) : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->Accept();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

FakeServer::~FakeServer() {
  asio::post(impl_->io, [this] {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    if (impl_->current) beast::get_lowest_layer(impl_->current->ws).socket().close(ignored);
    impl_->current.reset();
    impl_->io.stop();
  });
  impl_->thread.join();
}

unsigned short FakeServer::Port() const { return impl_->acceptor.local_endpoint().port(); }
std::string FakeServer::Url() const { return "ws://127.0.0.1:" + std::to_string(Port()) + "/"; }

void FakeServer::SetHello(std::string text) {
  std::lock_guard lock(impl_->mutex);
  impl_->hello = std::move(text);
}

std::string FakeServer::DefaultHello(int64_t time_ms) {
  return json{{"ev", "hello"},
              {"protocol", 1},
              {"server", "fake"},
              {"time", time_ms},
              {"limits", {{"message", 65536}, {"depth", 32}, {"subs", 256}}}}
      .dump();
}

void FakeServer::OnRequest(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

void FakeServer::Send(std::string text) {
  asio::post(impl_->io, [this, t = std::move(text)]() mutable {
    if (impl_->current) impl_->current->Write(std::move(t), true);
  });
}

void FakeServer::SendBinary(std::string bytes) {
  asio::post(impl_->io, [this, t = std::move(bytes)]() mutable {
    if (impl_->current) impl_->current->Write(std::move(t), false);
  });
}

void FakeServer::ReplyOk(const json& request, json fields) {
  fields["id"] = request.value("id", json());
  fields["ok"] = true;
  Send(fields);
}

void FakeServer::ReplyError(const json& request, const std::string& code, const std::string& error) {
  Send(json{{"id", request.value("id", json())}, {"ok", false}, {"code", code}, {"error", error}});
}

void FakeServer::DropConnection() {
  asio::post(impl_->io, [this] {
    if (!impl_->current) return;
    impl_->current->dead = true;
    beast::error_code ignored;
    beast::get_lowest_layer(impl_->current->ws).socket().close(ignored);
    impl_->current.reset();
  });
}

std::vector<json> FakeServer::Received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

std::vector<json> FakeServer::Received(const std::string& op) const {
  std::vector<json> out;
  for (auto& r : Received()) {
    if (r.value("op", "") == op) out.push_back(r);
  }
  return out;
}

bool FakeServer::WaitFor(const std::function<bool(const std::vector<json>&)>& pred,
                         std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, limit, [&] { return pred(impl_->received); });
}

bool FakeServer::WaitForOp(const std::string& op, size_t count, std::chrono::milliseconds limit) const {
  return WaitFor(
      [&](const std::vector<json>& all) {
        size_t n = 0;
        for (auto& r : all) n += r.value("op", "") == op;
        return n >= count;
      },
      limit);
}

int FakeServer::Connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

unsigned short UnusedPort() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

}  // namespace hf::test
