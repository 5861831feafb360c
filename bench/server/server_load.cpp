// Load generator for harfiyen-server. Starts its own server (and, for the
// baseline, its own redis-server when one is installed) on free ports with
// throw-away data, then measures:
//   1. idle subscribed connections held, and the server's memory per connection;
//   2. write-to-listener latency (p50/p99) at a fixed write rate with S subscribers;
//   3. ordered last-10 queries a second over a node of 100,000 records;
//   4. the same publish/subscribe latency against redis-server (SET then PUBLISH).
// Usage: server_load [--connections N] [--seconds S] [--rate W] [--records R]
#include "platform/database/node_file.hpp"
#include "platform/database/tree.hpp"

#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Microseconds on the steady clock, which doesn't jump with wall time. The absolute value has no
// meaning elsewhere; subtracting works here because the same process stamps a message and receives
// it back.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A child process; its stderr goes to `log`.
struct Child {
  // -1 means no process is running. Stop() puts it back to -1, so an explicit Stop() followed by
  // the destructor signals and reaps once.
  pid_t pid = -1;
  ~Child() { Stop(); }
  // Forks and replaces the child with args[0], which execvp looks up on PATH. Call Stop() before a
  // second Start(): pid is overwritten, and the earlier process could then no longer be stopped or
  // reaped.
  void Start(const std::vector<std::string>& args, const std::string& log, bool cheap) {
    pid = fork();
    if (pid == 0) {
      // Mode "w" empties the log, so after a restart WaitForPort can't match the address line of
      // the previous run. Both stdout and stderr are pointed at it.
      FILE* f = std::fopen(log.c_str(), "w");
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
      // Set after the fork, so the variable exists in this child alone and not in the load
      // generator or in children started later.
      if (cheap) setenv("HARFIYEN_SERVER_CHEAP_HASHES", "1", 1);
      std::vector<char*> argv;
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      // Reached when execvp fails, for example because the program isn't installed. _exit skips
      // the exit handlers and stdio buffers copied from the parent, which would otherwise run or
      // be flushed a second time.
      _exit(127);
    }
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Blocks until the child has ended, so its files and port are no longer in use when Stop()
    // returns, and no zombie is left.
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  // CPU seconds the process has used.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The second field of /proc/<pid>/stat is the program name in parentheses and may itself hold
    // spaces or parentheses. Splitting therefore starts after the last ')': skipping two
    // characters lands on field 3, which is why the loop counts from 3.
    const size_t close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
      if (i == 14) utime = std::stol(f);
      if (i == 15) stime = std::stol(f);
    }
    // Fields 14 and 15 are user and system time in clock ticks. At 100 ticks a second, 200 + 50
    // ticks give 2.5 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // Resident memory in KiB, from the VmRSS line of /proc/<pid>/status. stol skips the padding
  // before the number and stops at the unit after it. Gives 0 when the line isn't found, such as
  // after the process has gone.
  long RssKb() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
  }
};

// Polls the child's log for the address line and returns the port in it. The whole file is read
// again on each try, so a line that was half written last time is matched later. Gives up after
// 200 tries of 50 ms, about 10 seconds, and returns 0.
uint16_t WaitForPort(const std::string& log) {
  const std::regex where("listening on ws://[^:]+:([0-9]+)");
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    if (std::regex_search(text, m, where)) return static_cast<uint16_t>(std::stoi(m[1]));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// Binding to port 0 makes the kernel choose an unused port. The acceptor closes on return, which
// releases the port for the process that is to listen on it.
uint16_t FreePort() {
  net::io_context io;
  tcp::acceptor a(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// One WebSocket client connection on a shared io_context.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  using Handler = std::function<void(const Json&)>;
  using RawHandler = std::function<void(const std::string&)>;
  explicit Conn(net::io_context& io) : ws_(io) {}

  // Connects, does the WebSocket handshake, starts the read loop and then calls `done` with the
  // outcome. Nothing happens until the io_context is run. The handlers hold `self`, so the
  // connection outlives the caller's pointer while an operation is pending.
  void Open(uint16_t port, std::function<void(bool)> done) {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port),
                                               [self, done](beast::error_code ec) {
      if (ec) return done(false);
      // Raises the limit on one incoming message to 64 MiB; a larger one would end the read loop
      // with an error.
      self->ws_.read_message_max(64u << 20);
      self->ws_.async_handshake("127.0.0.1", "/", [self, done](beast::error_code ec2) {
        if (ec2) return done(false);
        self->Read();
        done(true);
      });
    });
  }
  // Queues a message, and starts writing if the queue was empty. A WebSocket stream allows one
  // write at a time, so later messages wait in out_ and WriteNext sends them in order as each
  // write finishes.
  void Send(const Json& j) {
    out_.push_back(j.dump());
    if (out_.size() == 1) WriteNext();
  }
  Handler on_message;
  RawHandler on_raw;  // when set, messages are not parsed

 private:
  void Read() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
      // An error, which includes a close by the server, ends the loop silently. Callers notice it
      // through counters that stop growing and a RunUntil that times out.
      if (ec) return;
      std::string text = beast::buffers_to_string(self->buffer_.data());
      // Consumed before the handler runs; otherwise the next message would be appended to this one
      // in the buffer.
      self->buffer_.consume(self->buffer_.size());
      if (self->on_raw) {
        self->on_raw(text);
      } else if (self->on_message) {
        self->on_message(Json::parse(text, nullptr, false));
      }
      self->Read();
    });
  }
  void WriteNext() {
    auto self = shared_from_this();
    ws_.text(true);
    // The buffer refers to the string inside out_, so the front element must stay until the write
    // completes and is popped in the handler. Appending to a deque doesn't move its existing
    // elements, so Send may add more meanwhile.
    ws_.async_write(net::buffer(out_.front()), [self](beast::error_code ec, std::size_t) {
      self->out_.pop_front();
      if (!ec && !self->out_.empty()) self->WriteNext();
    });
  }
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::string> out_;
};

// Runs `io` until `done()` or `seconds` pass.
bool RunUntil(net::io_context& io, const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // An io_context that ran out of work stays stopped, and run_for would return at once without
  // this call.
  io.restart();
  while (!done() && Clock::now() < deadline) io.run_for(std::chrono::milliseconds(5));
  return done();
}

// Sorts its own copy, so the caller's samples keep their order. The rank is p times the count,
// rounded down and capped at the last element: 10 samples at p = 0.5 give index 5, the sixth
// smallest. No samples give 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Options {
  int connections = 10000;
  double seconds = 5;
  int rate = 1000;
  int records = 100000;
};

// ------------------------------------------------------------ harfiyen-server

struct Account {
  std::string uid, token;
};

// Creates an account over a connection of its own and waits for the answer to request id 1. If no
// answer comes within 10 seconds, uid and token are returned empty.
Account SignUp(net::io_context& io, uint16_t port, const std::string& email) {
  Account a;
  auto c = std::make_shared<Conn>(io);
  bool open = false, done = false;
  c->Open(port, [&](bool ok) { open = ok; });
  RunUntil(io, [&] { return open; }, 10);
  c->on_message = [&](const Json& j) {
    if (j.value("id", 0) == 1) {
      a.uid = j["user"]["uid"];
      a.token = j["token"];
      done = true;
    }
  };
  c->Send({{"id", 1}, {"op", "account.create"}, {"email", email}, {"password", "secret12"}});
  RunUntil(io, [&] { return done; }, 10);
  return a;
}

// Opens the connections, subscribes on each, and divides the growth of the server's resident
// memory by the number that received a first value. A connection therefore counts as held once its
// subscription has answered, not when its socket opens.
void IdleConnections(uint16_t port, Child& server, const Options& o) {
  net::io_context io;
  std::vector<std::shared_ptr<Conn>> conns;
  const long before = server.RssKb();
  int opened = 0, failed = 0, values = 0;
  const auto start = Clock::now();
  for (int i = 0; i < o.connections; ++i) {
    auto c = std::make_shared<Conn>(io);
    c->on_message = [&](const Json& j) {
      if (j.value("ev", "") == "value") ++values;
    };
    conns.push_back(c);
    c->Open(port, [&, c](bool ok) {
      if (!ok) return void(++failed);
      ++opened;
      c->Send({{"id", 1}, {"op", "db.sub"}, {"sub", 1}, {"path", "TimeSetter"}});
    });
    // Limits how many opens are under way. After the 200th (i = 199) it waits until at least 100
    // have opened or failed, after the 400th until at least 300, so about 100 may carry over into
    // the next batch. A stalled batch is waited for at most 10 seconds.
    if (i % 200 == 199) RunUntil(io, [&] { return opened + failed > i - 100; }, 10);
  }
  RunUntil(io, [&] { return values + failed >= o.connections; }, 60);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const long after = server.RssKb();
  std::printf("| idle subscribed connections held | %d of %d (%d failed), opened in %.1f s |\n", values, o.connections,
              failed, took);
  std::printf("| server memory per connection | %.1f KiB (RSS %ld -> %ld KiB) |\n",
              values ? static_cast<double>(after - before) / values : 0.0, before, after);
}

// User plus system time of this process, from getrusage. Latency prints it beside the server's
// share, which shows whether the generator itself was the busy side.
double OwnCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Subscribers open one path, writers set it at a fixed rate, and each value carries its sending
// time. The delay is measured when a subscriber receives the delta, so it covers the sender's
// queue, the server and the delivery.
void Latency(uint16_t port, Child& server, int subscribers, const Options& o, const Account& writer, double* p50, double* p99) {
  net::io_context io;
  std::vector<std::shared_ptr<Conn>> subs;
  std::vector<double> latencies_ms;
  int ready = 0;
  const std::string path = "Main/Scores/" + writer.uid + "/bench";
  for (int i = 0; i < subscribers; ++i) {
    auto c = std::make_shared<Conn>(io);
    // Deltas are not parsed: the subscriber only finds the sending time.
    c->on_raw = [&](const std::string& text) {
      // The initial value event marks this subscription as live. Writes begin after these have
      // arrived, or after the 60 second limit, so that deltas aren't missed by late subscribers.
      if (text.find("\"ev\":\"value\"") != std::string::npos) ++ready;
      if (text.find("\"ev\":\"delta\"") == std::string::npos) return;
      const size_t at = text.find("\"t\":");
      // Skips the four characters of "t": and strtoll stops at the first non-digit. A stamp of
      // 5,000,000 received at 5,002,500 is 2.5 ms.
      if (at != std::string::npos) latencies_ms.push_back((NowUs() - std::strtoll(text.c_str() + at + 4, nullptr, 10)) / 1000.0);
    };
    subs.push_back(c);
    c->Open(port, [&, c](bool ok) {
      if (ok) c->Send({{"id", 1}, {"op", "db.sub"}, {"sub", 1}, {"path", path}, {"token", writer.token}});
    });
  }
  RunUntil(io, [&] { return ready >= subscribers; }, 60);
  // Writes are spread over writer connections, each under the server's
  // per-connection request rate.
  const int writers = std::max(1, o.rate / 50);
  std::vector<std::shared_ptr<Conn>> ws;
  int open = 0, acked = 0, refused = 0;
  for (int k = 0; k < writers; ++k) {
    auto w = std::make_shared<Conn>(io);
    w->on_message = [&](const Json& j) {
      // Id 1 is the answer to account.resume. The writes use ids from 2 up, so this check keeps
      // the resume out of the acknowledged and refused counts.
      if (!j.contains("id") || j["id"].get<int64_t>() < 2) return;
      if (j.value("ok", false)) ++acked; else ++refused;
    };
    w->Open(port, [&, w](bool ok) {
      if (!ok) return;
      ++open;
      w->Send({{"id", 1}, {"op", "account.resume"}, {"token", writer.token}});
    });
    ws.push_back(w);
  }
  RunUntil(io, [&] { return open == writers; }, 10);
  // `open` counts handshakes, not answers to account.resume, so this pause gives the resumes time
  // to finish before the first write.
  RunUntil(io, [] { return false; }, 0.2);
  const int total = static_cast<int>(o.rate * o.seconds);
  const double server_cpu = server.CpuSeconds(), own_cpu = OwnCpuSeconds();
  const auto start = Clock::now();
  for (int i = 0; i < total; ++i) {
    // Due times are computed from the start and not from the previous write, so delays don't add
    // up: at 1000 a second, write 1500 is due 1.5 seconds in. A write that is already late skips
    // the waiting loop and goes out at once.
    const auto due = start + std::chrono::microseconds(static_cast<int64_t>(1e6 * i / o.rate));
    io.restart();
    while (Clock::now() < due) io.run_for(std::chrono::microseconds(200));
    ws[i % writers]->Send({{"id", 2 + i}, {"op", "db.set"}, {"path", path}, {"value", {{"t", NowUs()}, {"i", i}}}});
  }
  // Waits for an answer to each write and for a delivery to each subscriber of each acknowledged
  // one: 5000 acknowledged with 100 subscribers means 500,000 samples. Refused writes aren't
  // expected to be delivered. After 60 seconds the figures are taken from what has arrived.
  RunUntil(io, [&] { return acked + refused >= total && latencies_ms.size() >= static_cast<size_t>(acked) * subscribers; }, 60);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  *p50 = Percentile(latencies_ms, 0.5);
  *p99 = Percentile(latencies_ms, 0.99);
  // The share is of one core, so a process with several busy threads can show more than 100%. The
  // time includes the wait for the last deliveries.
  std::printf("| (CPU during it: server %.0f%%, load generator %.0f%%) | |\n", 100 * (server.CpuSeconds() - server_cpu) / took,
              100 * (OwnCpuSeconds() - own_cpu) / took);
  std::printf("| harfiyen-server, %d subscribers, %d writes/s over %d connections | p50 %.2f ms, p99 %.2f ms; %d writes acknowledged, %d refused, in %.1f s; %zu of %lld deliveries |\n",
              subscribers, o.rate, writers, Percentile(latencies_ms, 0.5), Percentile(latencies_ms, 0.99), acked, refused,
              took, latencies_ms.size(), static_cast<long long>(total) * subscribers);
}

void OrderedQueries(uint16_t port, const Options& o, const Account& reader) {
  // 300 connections, each at 90 queries a second at most (the server allows
  // 100), 4 in flight each: the server's capacity shows when it answers fewer.
  net::io_context io;
  const int n = 300;
  struct Q {
    std::shared_ptr<Conn> c;
    int sent = 0, answered = 0;
  };
  std::vector<Q> qs(n);
  int open = 0, answered = 0, failed = 0;
  size_t rows = 0;
  for (auto& q : qs) {
    q.c = std::make_shared<Conn>(io);
    // The handlers keep this pointer into qs. It stays valid because the vector gets its full size
    // up front and is never resized.
    Q* me = &q;
    q.c->on_message = [&, me](const Json& j) {
      if (!j.contains("id") || j["id"].get<int64_t>() < 2) return;
      // Refusals count here too. They free a place among the four in flight; without that, a
      // connection would stop asking after four refusals.
      ++me->answered;
      if (j.contains("order")) {
        ++answered;
        rows = j["order"].size();
      } else {
        ++failed;
      }
    };
    q.c->Open(port, [&, me](bool ok) {
      if (!ok) return;
      ++open;
      me->c->Send({{"id", 1}, {"op", "account.resume"}, {"token", reader.token}});
    });
  }
  RunUntil(io, [&] { return open == n; }, 10);
  RunUntil(io, [] { return false; }, 0.2);
  const auto start = Clock::now();
  const double seconds = o.seconds;
  io.restart();
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& q : qs) {
      // Two limits hold at once: the schedule and the answers still missing. After 0.5 seconds a
      // connection may have sent 45 queries, but it stops earlier while four are unanswered, and
      // catches up once answers come in.
      while (q.sent < 90 * t && q.sent - q.answered < 4) {
        q.c->Send({{"id", 2 + q.sent}, {"op", "db.get"}, {"path", "Main/Scores"}, {"orderBy", "Maraton"}, {"limitToLast", 10}});
        ++q.sent;
      }
    }
    io.run_for(std::chrono::milliseconds(1));
  }
  // Queries still in flight at the end aren't waited for. The rate is the answers handled so far
  // over the time that really passed.
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("| ordered last-10 queries over %d records | %.0f a second (%d answered, %d refused, in %.1f s, %zu rows each; offered at most %d a second) |\n",
              o.records, answered / took, answered, failed, took, rows, 90 * n);
}

// Seeds `records` player records straight into the server's file.
bool Seed(const std::filesystem::path& file, int records) {
  std::string error;
  auto f = hf::db::detail::NodeFile::Open(file, &error);
  if (!f || !f->Begin()) return false;
  for (int i = 0; i < records; ++i) {
    // The multiplier spreads the scores so that key order and score order differ: record 12 gets
    // 95028, record 13 gets 102947 - 100003 = 2944. Since 7919 and 100003 share no factor, the
    // default 100,000 records all get different scores.
    const hf::db::Value v = {{"Name", "p" + std::to_string(i)}, {"Maraton", (i * 7919) % 100003}};
    if (!f->Write({"Main", "Scores", "seed" + std::to_string(i)}, &v, {})) return false;
  }
  return f->Commit();
}

// ------------------------------------------------------------ redis-server

// A raw RESP connection: enough for SUBSCRIBE, SET and PUBLISH.
class Resp : public std::enable_shared_from_this<Resp> {
 public:
  explicit Resp(net::io_context& io) : socket_(io) {}
  bool Connect(uint16_t port) {
    beast::error_code ec;
    socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    // Turns off Nagle's algorithm, so that small commands go out at once instead of waiting for
    // earlier data to be acknowledged.
    if (!ec) socket_.set_option(tcp::no_delay(true), ec);
    return !ec;
  }
  // Encodes a command as a RESP array of strings, each preceded by its length in bytes: {"SET",
  // "k", "5"} becomes *3, $3, SET, $1, k, $1, 5, with CRLF after each part. The write blocks until
  // the kernel has taken it all.
  void Command(const std::vector<std::string>& parts) {
    std::string out = "*" + std::to_string(parts.size()) + "\r\n";
    for (const auto& p : parts) out += "$" + std::to_string(p.size()) + "\r\n" + p + "\r\n";
    net::write(socket_, net::buffer(out));
  }
  // Calls `on_payload` with the payload of every published message.
  void Listen(std::function<void(const std::string&)> on_payload) {
    on_payload_ = std::move(on_payload);
    Read();
  }
  // Reads replies without a payload handler. The publisher needs this because its unread replies
  // would otherwise fill the socket buffers and in time hold up the server's side.
  void Drain() { Read(); }

 private:
  void Read() {
    auto self = shared_from_this();
    socket_.async_read_some(net::buffer(chunk_), [self](beast::error_code ec, std::size_t n) {
      if (ec) return;
      self->pending_.append(self->chunk_.data(), n);
      self->Parse();
      self->Read();
    });
  }
  // Pushes look like *3 $7 message $N channel $M payload.
  void Parse() {
    for (;;) {
      // Searching for the marker also passes over the array header and the reply to SUBSCRIBE;
      // erasing up to p removes them together with the message. The marker is 13 characters long,
      // so p starts at the channel's length.
      const size_t at = pending_.find("$7\r\nmessage\r\n");
      if (at == std::string::npos) break;
      size_t p = at + 13;
      std::string fields[2];
      bool complete = true;
      for (auto& field : fields) {
        const size_t eol = pending_.find("\r\n", p);
        if (eol == std::string::npos || pending_[p] != '$') {
          complete = false;
          break;
        }
        const size_t len = std::stoul(pending_.substr(p + 1, eol - p - 1));
        // The field and its closing CRLF must both be here. TCP may split a push anywhere; an
        // incomplete one stays in pending_ and is parsed again from its marker when the next chunk
        // arrives.
        if (pending_.size() < eol + 2 + len + 2) {
          complete = false;
          break;
        }
        field = pending_.substr(eol + 2, len);
        p = eol + 2 + len + 2;
      }
      if (!complete) break;
      if (on_payload_) on_payload_(fields[1]);
      pending_.erase(0, p);
    }
    // Replies to SET and PUBLISH never match the marker, so on the draining connection nothing
    // else removes them. This keeps the buffer near 1 MiB at most.
    if (pending_.size() > (1 << 20)) pending_.clear();
  }
  tcp::socket socket_;
  std::array<char, 16384> chunk_{};
  std::string pending_;
  std::function<void(const std::string&)> on_payload_;
};

// The Redis counterpart of Latency, with the same pacing and payload stamps. Returns the p50 in
// milliseconds, or -1 when a connection can't be made, in which case *p99 isn't written.
double RedisLatency(uint16_t port, int subscribers, const Options& o, double* p99) {
  net::io_context io;
  std::vector<std::shared_ptr<Resp>> subs;
  std::vector<double> latencies_ms;
  for (int i = 0; i < subscribers; ++i) {
    auto s = std::make_shared<Resp>(io);
    if (!s->Connect(port)) return -1;
    s->Command({"SUBSCRIBE", "bench"});
    s->Listen([&](const std::string& payload) { latencies_ms.push_back((NowUs() - std::stoll(payload)) / 1000.0); });
    subs.push_back(s);
  }
  RunUntil(io, [] { return false; }, 0.5);  // subscriptions settle
  auto pub = std::make_shared<Resp>(io);
  if (!pub->Connect(port)) return -1;
  pub->Drain();
  const int total = static_cast<int>(o.rate * o.seconds);
  const auto start = Clock::now();
  for (int i = 0; i < total; ++i) {
    const auto due = start + std::chrono::microseconds(static_cast<int64_t>(1e6 * i / o.rate));
    io.restart();
    while (Clock::now() < due) io.run_for(std::chrono::microseconds(200));
    // Stamped before the SET, so the measured delay covers both commands, as a write to
    // harfiyen-server both stores and notifies.
    const std::string t = std::to_string(NowUs());
    pub->Command({"SET", "bench", t});
    pub->Command({"PUBLISH", "bench", t});
  }
  RunUntil(io, [&] { return latencies_ms.size() >= static_cast<size_t>(total) * subscribers; }, 30);
  *p99 = Percentile(latencies_ms, 0.99);
  std::printf("| redis-server, %d subscribers, %d SET+PUBLISH/s | p50 %.2f ms, p99 %.2f ms; %zu of %lld deliveries |\n",
              subscribers, o.rate, Percentile(latencies_ms, 0.5), *p99, latencies_ms.size(),
              static_cast<long long>(total) * subscribers);
  return Percentile(latencies_ms, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string store;
  // Reads flags in pairs. A last flag without a value is ignored, and an unknown flag is skipped
  // along with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--connections") o.connections = std::stoi(argv[i + 1]);
    if (flag == "--seconds") o.seconds = std::stod(argv[i + 1]);
    if (flag == "--rate") o.rate = std::stoi(argv[i + 1]);
    if (flag == "--records") o.records = std::stoi(argv[i + 1]);
    // The tree in a shared store instead (the seeded records are then not there).
    if (flag == "--store") store = argv[i + 1];
  }
  // A write to a connection closed by the other end then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  // The process id in the name keeps simultaneous runs apart. The directory is removed at the end
  // of a full run; the early returns leave it, so the server log named in the error message can
  // still be read.
  const auto dir = std::filesystem::temp_directory_path() / ("hf_server_load_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "data");
  if (!Seed(dir / "data" / "tree.sqlite3", o.records)) {
    std::fprintf(stderr, "cannot seed the records\n");
    return 1;
  }
  Child server;
  const std::string log = (dir / "server.log").string();
  // Port 0 lets the server take any free port; WaitForPort learns from the log which one it got.
  std::vector<std::string> args{HF_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--data-dir", (dir / "data").string()};
  if (!store.empty()) {
    args.push_back("--store");
    args.push_back(store);
  }
  args.push_back("--log-level");
  args.push_back("warning");
  server.Start(args, log, true);
  // The port line is an info line: read it from a second, quiet start is not
  // needed; the server logs its address at warning level too when asked.
  uint16_t port = WaitForPort(log);
  if (!port) {
    // The address line is logged at info level.
    server.Stop();
    // Drops "--log-level warning", which works because those two were added last; keep them at the
    // end when adding arguments. The server then starts again at its default level.
    args.resize(args.size() - 2);
    server.Start(args, log, true);
    port = WaitForPort(log);
  }
  if (!port) {
    std::fprintf(stderr, "the server did not start; see %s\n", log.c_str());
    return 1;
  }
  std::printf("| measurement | result |\n|---|---|\n");
  net::io_context io;
  const Account writer = SignUp(io, port, "writer@example.com");
  IdleConnections(port, server, o);
  OrderedQueries(port, o, writer);
  const int sub_counts[2] = {100, 1000};
  double ours[2][2] = {{0, 0}, {0, 0}};
  for (int k = 0; k < 2; ++k) Latency(port, server, sub_counts[k], o, writer, &ours[k][0], &ours[k][1]);
  // Ended before the baseline begins, so the two servers don't compete for the CPU while either is
  // measured.
  server.Stop();

  // The baseline.
  const uint16_t redis_port = FreePort();
  Child redis;
  redis.Start({"redis-server", "--port", std::to_string(redis_port), "--save", "", "--appendonly", "no",
               "--bind", "127.0.0.1", "--maxclients", "20000"},
              (dir / "redis.log").string(), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int k = 0; k < 2; ++k) {
    double p99 = 0;
    const double p50 = RedisLatency(redis_port, sub_counts[k], o, &p99);
    // A missing redis-server ends up here: the child exits at once, nothing listens on the port,
    // and the first Connect fails. The harfiyen-server results are already printed by then.
    if (p50 < 0) {
      std::printf("| redis-server | not available |\n");
      break;
    }
    // Above 1 means harfiyen-server was slower: 3.0 ms against 1.5 ms prints 2.0.
    std::printf("| ratio ours / redis, %d subscribers | p50 %.1f, p99 %.1f |\n", sub_counts[k], ours[k][0] / p50,
                ours[k][1] / p99);
  }
  redis.Stop();
  std::filesystem::remove_all(dir);
  return 0;
}
