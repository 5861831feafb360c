// Load generator for harfiyen-server. Starts its own server (and, for the
// baseline, its own redis-server when one is installed) on free ports with
// throw-away data, then measures:
//   1. write-to-listener latency (p50/p99), peak memory and deliveries per
//      CPU-second, the tree in memory, at a fixed write rate with 100 and
//      1,000 subscribers, and with 1,000 as fast as the server takes writes;
//   2. with the SQLite file (every write durable): idle subscribed
//      connections held and the memory per connection, ordered last-10
//      queries a second over a node of 100,000 records, and the latency
//      with 100 subscribers at 250 and 1,000 writes a second and flat out,
//      each beside the time the disk took meanwhile to flush a small append;
//   3. the same publish/subscribe against redis-server (SET then PUBLISH;
//      and PUBLISH pipelined, its batched throughput), and the ratios.
// Subscribers are read by six threads, so that the generator keeps up.
// With --lobby V instead: V games in the lobby of 1,000 and of 10,000 rooms,
// while one room changes --rate times a second: each listening to the whole
// room table and reading it again at every change (as the game's lobby
// did), then as the game's lobby does now (listening to the first ten open
// rooms, reading them again at every change, the whole table read once as
// the visit begins), then listening to the first ten open rooms only.
// --server PATH runs another build of the server; --old-server PATH one that
// predates selections by value (only the game's way is measured).
// --profile DIR records each measurement of the server with perf (call
// graphs), one file per measurement; --only durable measures the SQLite
// file alone.
// Usage: server_load [--connections N] [--seconds S] [--rate W] [--records R]
//                    [--store URL] [--only ours|redis|durable] [--lobby V] [--writers N]
//                    [--server PATH | --old-server PATH] [--profile DIR]
#include "platform/database/node_file.hpp"
#include "platform/database/tree.hpp"
#include "test_paths.hpp"

#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::string server_program = HF_SERVER_PROGRAM;
bool old_server = false;
std::string profile_dir;  // --profile: each measurement of the server recorded there by perf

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

// With --profile DIR: `perf record -g` on the server for one measurement,
// into DIR/NAME.data (the figures of such a run include perf's own cost).
struct Profile {
  pid_t perf = -1;
  Profile(const Child& server, const std::string& name) {
    if (profile_dir.empty() || server.pid <= 0) return;
    std::filesystem::create_directories(profile_dir);
    const std::string out = profile_dir + "/" + name + ".data";
    const std::string pid = std::to_string(server.pid);
    perf = fork();
    if (perf == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("perf", "perf", "record", "-g", "-q", "-o", out.c_str(), "-p", pid.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // perf attaches
  }
  ~Profile() {
    if (perf <= 0) return;
    kill(perf, SIGINT);
    waitpid(perf, nullptr, 0);
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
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
  int writers = 200;  // connections writing flat out, each under the per-connection rate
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

// Subscribers spread over threads of their own, so that the load generator
// reads as fast as the server sends.
struct SubscriberPool {
  explicit SubscriberPool(int threads) : ios(static_cast<size_t>(threads)), latencies(static_cast<size_t>(threads)) {
    for (auto& io : ios) io = std::make_unique<net::io_context>();
  }
  ~SubscriberPool() { Stop(); }
  void Start() {
    for (size_t k = 0; k < ios.size(); ++k) {
      guards.push_back(std::make_unique<net::executor_work_guard<net::io_context::executor_type>>(ios[k]->get_executor()));
      threads.emplace_back([this, k] { ios[k]->run(); });
    }
  }
  void Stop() {
    for (auto& g : guards) g->reset();
    for (auto& io : ios) io->stop();
    for (auto& t : threads) t.join();
    threads.clear();
    guards.clear();
  }
  size_t Delivered() const {
    size_t n = 0;
    for (const auto& c : counts) n += c->load();
    return n;
  }
  std::vector<double> All() const {
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    return all;
  }
  std::vector<std::unique_ptr<net::io_context>> ios;
  std::vector<std::vector<double>> latencies;  // one per thread, written only by it
  std::vector<std::unique_ptr<std::atomic<size_t>>> counts;
  std::vector<std::unique_ptr<net::executor_work_guard<net::io_context::executor_type>>> guards;
  std::vector<std::thread> threads;
};

constexpr int kSubscriberThreads = 6;

// Peak resident memory of `who`, sampled while `io` runs.
struct RssSampler {
  const Child* who;
  long peak = 0;
  void Sample() { peak = std::max(peak, who->RssKb()); }
};

// How long the disk takes to flush a small append (fdatasync), every 5 ms
// while one durable measurement runs, beside the server's files: a write is
// acknowledged only after its group's flush, so a stalled disk shows in its
// latency whatever the server does.
class DiskProbe {
 public:
  explicit DiskProbe(std::filesystem::path file) : file_(std::move(file)) {
    if (file_.empty()) return;
    thread_ = std::thread([this] {
      const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) return;
      const std::string chunk(512, 'x');
      while (!stop_.load()) {
        if (::write(fd, chunk.data(), chunk.size()) < 0) break;
        const auto t = Clock::now();
        if (::fdatasync(fd) != 0) break;
        ms_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ::close(fd);
    });
  }
  ~DiskProbe() { Finish(); }
  DiskProbe(const DiskProbe&) = delete;
  DiskProbe& operator=(const DiskProbe&) = delete;
  // Stops it; the flush times it took.
  std::vector<double> Finish() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
      std::error_code ec;
      std::filesystem::remove(file_, ec);
    }
    return ms_;
  }

 private:
  std::filesystem::path file_;
  std::atomic<bool> stop_{false};
  std::vector<double> ms_;
  std::thread thread_;
};

struct Measured {
  double p50 = 0, p99 = 0, per_core = 0, delivered_per_s = 0;
  long peak_rss_kb = 0;
};

// Write-to-listener latency at `rate` writes a second to one node with
// `subscribers` listeners; when `rate` is 0, as fast as the server takes
// writes (its throughput).
// `disk`: a file beside the server's data, where the disk's flushes are
// timed meanwhile ("" : none, the tree in memory).
Measured Latency(uint16_t port, Child& server, int subscribers, int rate, const Options& o, const Account& writer,
                 const std::string& label, const std::filesystem::path& disk = {}) {
  net::io_context io;
  SubscriberPool pool(kSubscriberThreads);
  std::vector<std::shared_ptr<Conn>> subs;
  std::atomic<int> ready{0};
  const std::string path = "Main/Decks/" + writer.uid + "/bench";  // its own node of any shape
  pool.counts.clear();
  for (int k = 0; k < kSubscriberThreads; ++k) pool.counts.push_back(std::make_unique<std::atomic<size_t>>(0));
  for (int i = 0; i < subscribers; ++i) {
    const size_t k = static_cast<size_t>(i % kSubscriberThreads);
    auto c = std::make_shared<Conn>(*pool.ios[k]);
    std::vector<double>* lat = &pool.latencies[k];
    std::atomic<size_t>* count = pool.counts[k].get();
    // Deltas are not parsed: the subscriber only finds the sending time.
    c->on_raw = [&ready, lat, count](const std::string& text) {
      if (text.find("\"ev\":\"value\"") != std::string::npos) ++ready;
      if (text.find("\"ev\":\"delta\"") == std::string::npos) return;
      const size_t at = text.find("\"t\":");
      if (at != std::string::npos) lat->push_back((NowUs() - std::strtoll(text.c_str() + at + 4, nullptr, 10)) / 1000.0);
      count->fetch_add(1, std::memory_order_relaxed);
    };
    subs.push_back(c);
    c->Open(port, [c, path, token = writer.token](bool ok) {
      if (ok) c->Send({{"id", 1}, {"op", "db.sub"}, {"sub", 1}, {"path", path}, {"token", token}});
    });
  }
  pool.Start();
  RunUntil(io, [&] { return ready.load() >= subscribers; }, 60);
  // Writes are spread over writer connections, each under the server's
  // per-connection request rate.
  const bool flat_out = rate == 0;
  const int writers = flat_out ? o.writers : std::max(1, rate / 50);
  std::vector<std::shared_ptr<Conn>> ws;
  int open = 0, acked = 0, refused = 0;
  std::map<std::string, int> refusals;  // by their code and text
  std::vector<int> in_flight(static_cast<size_t>(writers), 0), sent_by(static_cast<size_t>(writers), 0);
  for (int k = 0; k < writers; ++k) {
    auto w = std::make_shared<Conn>(io);
    w->on_message = [&, k](const Json& j) {
      if (!j.contains("id") || j["id"].get<int64_t>() < 2) return;
      --in_flight[static_cast<size_t>(k)];
      if (j.value("ok", false)) {
        ++acked;
      } else {
        ++refused;
        ++refusals[j.value("code", std::string("?")) + ": " + j.value("error", std::string())];
      }
    };
    w->Open(port, [&, w](bool ok) {
      if (!ok) return;
      ++open;
      w->Send({{"id", 1}, {"op", "account.resume"}, {"token", writer.token}});
    });
    ws.push_back(w);
  }
  RunUntil(io, [&] { return open == writers; }, 10);
  RunUntil(io, [] { return false; }, 0.2);
  std::string profile_name;
  for (char ch : label) profile_name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  profile_name += "_" + std::to_string(subscribers) + "_" + (rate ? std::to_string(rate) : std::string("max"));
  auto profile = std::make_unique<Profile>(server, profile_name);
  DiskProbe probe(disk);
  RssSampler rss{&server};
  rss.Sample();
  const double server_cpu = server.CpuSeconds();
  const auto start = Clock::now();
  auto last_sample = start;
  int sent = 0;
  if (flat_out) {
    // Each writer keeps 4 writes in flight, at most 90 a second of its own
    // (the server allows a connection 100); no more is sent while the
    // subscribers are more than 20 writes behind, so that this measures what
    // the server sustains.
    while (Clock::now() - start < std::chrono::duration<double>(o.seconds)) {
      const double t = std::chrono::duration<double>(Clock::now() - start).count();
      const bool behind = pool.Delivered() + 20ull * static_cast<size_t>(subscribers) < static_cast<size_t>(acked) * subscribers;
      for (int k = 0; k < writers && !behind; ++k) {
        int& f = in_flight[static_cast<size_t>(k)];
        int& mine = sent_by[static_cast<size_t>(k)];
        while (f < 4 && mine < 90 * t) {
          ws[static_cast<size_t>(k)]->Send({{"id", 2 + sent}, {"op", "db.set"}, {"path", path}, {"value", {{"t", NowUs()}, {"i", sent}}}});
          ++f;
          ++sent;
          ++mine;
        }
      }
      io.restart();
      io.run_for(std::chrono::microseconds(200));
      if (Clock::now() - last_sample > std::chrono::milliseconds(100)) {
        rss.Sample();
        last_sample = Clock::now();
      }
    }
  } else {
    const int total = static_cast<int>(rate * o.seconds);
    for (int i = 0; i < total; ++i) {
      const auto due = start + std::chrono::microseconds(static_cast<int64_t>(1e6 * i / rate));
      io.restart();
      while (Clock::now() < due) io.run_for(std::chrono::microseconds(200));
      ws[static_cast<size_t>(i % writers)]->Send({{"id", 2 + i}, {"op", "db.set"}, {"path", path}, {"value", {{"t", NowUs()}, {"i", i}}}});
      ++sent;
      if (Clock::now() - last_sample > std::chrono::milliseconds(100)) {
        rss.Sample();
        last_sample = Clock::now();
      }
    }
  }
  RunUntil(io, [&] {
    if (Clock::now() - last_sample > std::chrono::milliseconds(100)) {
      rss.Sample();
      last_sample = Clock::now();
    }
    return acked + refused >= sent && pool.Delivered() >= static_cast<size_t>(acked) * subscribers;
  }, 60);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = server.CpuSeconds() - server_cpu;
  rss.Sample();
  profile.reset();
  std::vector<double> flushes_ms = probe.Finish();
  pool.Stop();
  const std::vector<double> latencies_ms = pool.All();
  Measured m;
  m.p50 = Percentile(latencies_ms, 0.5);
  m.p99 = Percentile(latencies_ms, 0.99);
  m.delivered_per_s = static_cast<double>(latencies_ms.size()) / took;
  m.per_core = cpu > 0 ? static_cast<double>(latencies_ms.size()) / cpu : 0;
  m.peak_rss_kb = rss.peak;
  std::printf("| %s, %d subscribers, %s | p50 %.2f ms, p99 %.2f ms; %d writes acknowledged, %d refused, in %.1f s; %zu of %lld deliveries; server CPU %.0f%%, peak RSS %.0f MB; %.0f deliveries/s, %.0f per CPU-second |\n",
              label.c_str(), subscribers, flat_out ? "writes as fast as taken" : (std::to_string(rate) + " writes/s").c_str(),
              m.p50, m.p99, acked, refused, took, latencies_ms.size(), static_cast<long long>(acked) * subscribers,
              100 * cpu / took, static_cast<double>(m.peak_rss_kb) / 1024, m.delivered_per_s, m.per_core);
  for (const auto& [why, n] : refusals) std::printf("|   refused %d times | %s |\n", n, why.c_str());
  if (!flushes_ms.empty())
    std::printf("|   the disk meanwhile | a small append's fdatasync p50 %.2f ms, p99 %.2f ms, max %.1f ms (%zu flushes) |\n",
                Percentile(flushes_ms, 0.5), Percentile(flushes_ms, 0.99),
                *std::max_element(flushes_ms.begin(), flushes_ms.end()), flushes_ms.size());
  std::fflush(stdout);
  return m;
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
    const hf::db::Value v = {{"Name", "p" + std::to_string(i)}, {"Maraton", (i * 7919) % 100000}};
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
    if (!ec) socket_.set_option(tcp::no_delay(true), ec);
    return !ec;
  }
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
  void Drain() { Read(); }
  // Several commands in one write.
  void Pipeline(const std::vector<std::vector<std::string>>& commands) {
    std::string out;
    for (const auto& parts : commands) {
      out += "*" + std::to_string(parts.size()) + "\r\n";
      for (const auto& p : parts) out += "$" + std::to_string(p.size()) + "\r\n" + p + "\r\n";
    }
    net::write(socket_, net::buffer(out));
  }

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

// SET then PUBLISH at `rate` a second; `batch` > 1: as fast as redis takes
// them, `batch` commands to one write (pipelined), for its throughput.
Measured RedisLatency(uint16_t port, Child& redis, int subscribers, int rate, int batch, const Options& o) {
  net::io_context io;
  SubscriberPool pool(kSubscriberThreads);
  std::vector<std::shared_ptr<Resp>> subs;
  for (int k = 0; k < kSubscriberThreads; ++k) pool.counts.push_back(std::make_unique<std::atomic<size_t>>(0));
  for (int i = 0; i < subscribers; ++i) {
    const size_t k = static_cast<size_t>(i % kSubscriberThreads);
    auto s = std::make_shared<Resp>(*pool.ios[k]);
    if (!s->Connect(port)) return {};
    s->Command({"SUBSCRIBE", "bench"});
    std::vector<double>* lat = &pool.latencies[k];
    std::atomic<size_t>* count = pool.counts[k].get();
    s->Listen([lat, count](const std::string& payload) {
      lat->push_back((NowUs() - std::stoll(payload)) / 1000.0);
      count->fetch_add(1, std::memory_order_relaxed);
    });
    subs.push_back(s);
  }
  pool.Start();
  RunUntil(io, [] { return false; }, 0.5);  // subscriptions settle
  auto pub = std::make_shared<Resp>(io);
  if (!pub->Connect(port)) return {};
  pub->Drain();
  RssSampler rss{&redis};
  rss.Sample();
  const double cpu0 = redis.CpuSeconds();
  const auto start = Clock::now();
  auto last_sample = start;
  long long published = 0;
  if (batch > 1) {
    while (Clock::now() - start < std::chrono::duration<double>(o.seconds)) {
      // Keep the subscribers no more than a few batches behind.
      while (static_cast<long long>(pool.Delivered()) + 4LL * batch * subscribers < published * subscribers) {
        io.restart();
        io.run_for(std::chrono::microseconds(100));
      }
      const std::string t = std::to_string(NowUs());
      std::vector<std::vector<std::string>> cmds;
      for (int b = 0; b < batch; ++b) cmds.push_back({"PUBLISH", "bench", t});
      pub->Pipeline(cmds);
      published += batch;
      io.restart();
      io.poll();
      if (Clock::now() - last_sample > std::chrono::milliseconds(100)) {
        rss.Sample();
        last_sample = Clock::now();
      }
    }
  } else {
    const int total = static_cast<int>(rate * o.seconds);
    for (int i = 0; i < total; ++i) {
      const auto due = start + std::chrono::microseconds(static_cast<int64_t>(1e6 * i / rate));
      io.restart();
      while (Clock::now() < due) io.run_for(std::chrono::microseconds(200));
      const std::string t = std::to_string(NowUs());
      pub->Command({"SET", "bench", t});
      pub->Command({"PUBLISH", "bench", t});
      ++published;
      if (Clock::now() - last_sample > std::chrono::milliseconds(100)) {
        rss.Sample();
        last_sample = Clock::now();
      }
    }
  }
  RunUntil(io, [&] { return pool.Delivered() >= static_cast<size_t>(published * subscribers); }, 30);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = redis.CpuSeconds() - cpu0;
  rss.Sample();
  pool.Stop();
  const std::vector<double> latencies_ms = pool.All();
  Measured m;
  m.p50 = Percentile(latencies_ms, 0.5);
  m.p99 = Percentile(latencies_ms, 0.99);
  m.delivered_per_s = static_cast<double>(latencies_ms.size()) / took;
  m.per_core = cpu > 0 ? static_cast<double>(latencies_ms.size()) / cpu : 0;
  m.peak_rss_kb = rss.peak;
  std::printf("| redis-server, %d subscribers, %s | p50 %.2f ms, p99 %.2f ms; %zu of %lld deliveries; CPU %.0f%%, peak RSS %.0f MB; %.0f deliveries/s, %.0f per CPU-second |\n",
              subscribers, batch > 1 ? ("PUBLISH pipelined " + std::to_string(batch) + " at a time").c_str() : (std::to_string(rate) + " SET+PUBLISH/s").c_str(),
              m.p50, m.p99, latencies_ms.size(), published * subscribers, 100 * cpu / took,
              static_cast<double>(m.peak_rss_kb) / 1024, m.delivered_per_s, m.per_core);
  std::fflush(stdout);
  return m;
}

// ------------------------------------------------------------ the lobby

// A room as the game writes it.
Json RoomRecord(const std::string& id, const std::string& player, const std::string& day, int level) {
  return {{"roomid", id},
          {"PlayerA", player},
          {"Board", {{"s1", 1}, {"s2", 2}, {"s3", 3}, {"s4", 4}, {"s5", 5}, {"s6", 6}, {"s7", 7}, {"s8", 8}, {"s9", 9}, {"s10", 10}}},
          {"PlayerAReady", "false"},
          {"PlayerBReady", "false"},
          {"picA", 1},
          {"lvlA", level},
          {"State", 0},
          {"isBotting", 0},
          {"tarih", day}};
}

std::string Today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%d-%m-%Y", &tm);
  return text;
}

// Seeds `rooms` rooms of today straight into the server's file.
bool SeedRooms(const std::filesystem::path& file, int rooms) {
  std::string error;
  auto f = hf::db::detail::NodeFile::Open(file, &error);
  if (!f || !f->Begin()) return false;
  const std::string day = Today();
  for (int i = 0; i < rooms; ++i) {
    const std::string id = "seed" + std::to_string(i);
    const hf::db::Value v = RoomRecord(id, "p" + std::to_string(i), day, i % 50);
    if (!f->Write({"Main", "Rooms", id}, &v, {})) return false;
  }
  return f->Commit();
}

// How a lobby viewer asks for the rooms.
enum class LobbyAsk {
  kTable,      // as the game's lobby does: a listener on the whole room table,
               // and at each change the table read once more (its room list)
  kSelection,  // the first ten open rooms (orderBy State, equalTo 0, limitToFirst 10)
  kGame,       // as the game's lobby does now: a listener on the first ten open
               // rooms and at each change a read of them again, and the whole
               // table read once as the visit begins (the clean-up of old rooms)
};

// `viewers` games in the lobby while one room (the first open one in key
// order, so that every change is in view) changes `rate` times a second.
void Lobby(uint16_t port, Child& server, int rooms, int viewers, int rate, const Options& o, const Account& owner,
           LobbyAsk ask) {
  net::io_context io;
  // The owner's own room, made as the game makes it.
  auto w = std::make_shared<Conn>(io);
  bool open = false;
  Json made;
  w->on_message = [&](const Json& j) {
    if (j.is_object() && j.value("id", 0) == 2) made = j;
  };
  w->Open(port, [&](bool ok) { open = ok; });
  RunUntil(io, [&] { return open; }, 10);
  const std::string id = "bench" + owner.uid.substr(0, 8);
  w->Send({{"id", 1}, {"op", "account.resume"}, {"token", owner.token}});
  // The room takes its owner's name from the owner's record.
  w->Send({{"id", 3}, {"op", "db.set"}, {"path", "Main/Scores/" + owner.uid + "/Name"}, {"value", "Bench"}});
  w->Send({{"id", 2}, {"op", "db.update"}, {"path", "Main/Rooms/" + id}, {"updates", RoomRecord(id, "Bench", Today(), 1)}});
  RunUntil(io, [&] { return !made.is_null(); }, 10);
  if (!made.is_object() || made.value("ok", false) != true) {
    std::printf("| lobby, %d rooms | the room could not be made: %s |\n", rooms, made.dump().c_str());
    return;
  }
  SubscriberPool pool(kSubscriberThreads);
  for (int k = 0; k < kSubscriberThreads; ++k) pool.counts.push_back(std::make_unique<std::atomic<size_t>>(0));
  std::atomic<int> ready{0};
  std::atomic<size_t> first_bytes{0}, later_bytes{0}, reads{0};
  std::atomic<bool> changing{false};
  std::vector<std::shared_ptr<Conn>> subs;
  const auto joined = Clock::now();
  const Json sub = ask == LobbyAsk::kTable
                       ? Json{{"id", 1}, {"op", "db.sub"}, {"sub", 1}, {"path", "Main/Rooms"}, {"token", owner.token}}
                       : Json{{"id", 1},          {"op", "db.sub"},     {"sub", 1},
                              {"path", "Main/Rooms"}, {"orderBy", "State"}, {"equalTo", 0},
                              {"limitToFirst", 10},   {"token", owner.token}};
  const Json open_rooms = {{"op", "db.get"},  {"path", "Main/Rooms"}, {"orderBy", "State"},
                           {"equalTo", 0},    {"limitToFirst", 10},   {"token", owner.token}};
  // What a viewer hears before it is in the lobby: the listener's first
  // value, and in the game's way also the clean-up's read of the table.
  const int joining_messages = ask == LobbyAsk::kGame ? 2 : 1;
  for (int i = 0; i < viewers; ++i) {
    const size_t k = static_cast<size_t>(i % kSubscriberThreads);
    auto c = std::make_shared<Conn>(*pool.ios[k]);
    std::atomic<size_t>* count = pool.counts[k].get();
    std::weak_ptr<Conn> weak = c;
    auto next_id = std::make_shared<int64_t>(10);
    auto joining = std::make_shared<int>(joining_messages);
    c->on_raw = [&, count, weak, next_id, joining, ask, token = owner.token](const std::string& text) {
      const bool value = text.compare(0, 12, "{\"ev\":\"value") == 0;
      const bool delta = !value && text.compare(0, 12, "{\"ev\":\"delta") == 0;
      if (*joining > 0 && !changing.load() && (value || text.find("\"value\"") != std::string::npos)) {
        first_bytes += text.size();
        if (--*joining == 0) ++ready;
        return;
      }
      if (value || delta) {
        later_bytes += text.size();
        count->fetch_add(1, std::memory_order_relaxed);
        // The game's lobby reads its rooms again at every change: before,
        // the whole table; now, the first ten open rooms.
        if (auto me = weak.lock()) {
          if (ask == LobbyAsk::kTable)
            me->Send({{"id", (*next_id)++}, {"op", "db.get"}, {"path", "Main/Rooms"}, {"token", token}});
          if (ask == LobbyAsk::kGame) {
            Json read = open_rooms;
            read["id"] = (*next_id)++;
            me->Send(read);
          }
        }
        return;
      }
      if (text.find("\"value\"") != std::string::npos) {
        later_bytes += text.size();
        ++reads;
      }
    };
    subs.push_back(c);
    c->Open(port, [c, sub, ask, token = owner.token](bool ok) {
      if (!ok) return;
      c->Send(sub);
      if (ask == LobbyAsk::kGame) c->Send({{"id", 2}, {"op", "db.get"}, {"path", "Main/Rooms"}, {"token", token}});
    });
  }
  const double cpu0 = server.CpuSeconds();
  pool.Start();
  RunUntil(io, [&] { return ready.load() >= viewers; }, 120);
  const double join_s = std::chrono::duration<double>(Clock::now() - joined).count();
  const double join_cpu = server.CpuSeconds() - cpu0;
  const int joined_viewers = ready.load();
  changing = true;
  // The room changes (its level), as its owner's game writes it.
  const int total = static_cast<int>(rate * o.seconds);
  const double cpu1 = server.CpuSeconds();
  const auto start = Clock::now();
  int acked = 0;
  w->on_message = [&](const Json& j) {
    if (j.is_object() && j.value("id", 0) >= 10) ++acked;
  };
  for (int i = 0; i < total; ++i) {
    const auto due = start + std::chrono::microseconds(static_cast<int64_t>(1e6 * i / rate));
    io.restart();
    while (Clock::now() < due) io.run_for(std::chrono::microseconds(200));
    w->Send({{"id", 10 + i}, {"op", "db.set"}, {"path", "Main/Rooms/" + id + "/lvlA"}, {"value", 2 + i % 40}});
  }
  const size_t want = static_cast<size_t>(total) * static_cast<size_t>(joined_viewers);
  RunUntil(io, [&] {
    return acked >= total && pool.Delivered() >= want && (ask == LobbyAsk::kSelection || reads.load() >= want);
  }, 120);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = server.CpuSeconds() - cpu1;
  pool.Stop();
  std::printf("| lobby, %d rooms, %d viewers, %s | joining: %.1f KB each, %d in %.2f s, %.3f server CPU-s (%.2f ms a visit);"
              " then %d room changes/s for %.0f s: %zu of %zu changes heard%s, %.1f MB sent, all in %.1f s,"
              " server CPU %.0f%% (%.2f ms per change and viewer), RSS %.0f MB |\n",
              rooms, viewers,
              ask == LobbyAsk::kTable  ? "the table and a read of it at each change (the game before)"
              : ask == LobbyAsk::kGame ? "the first ten open rooms and a read of them at each change, the table read once (the game now)"
                                       : "the first ten open rooms",
              static_cast<double>(first_bytes.load()) / std::max(1, joined_viewers) / 1000, joined_viewers, join_s,
              join_cpu, 1000 * join_cpu / std::max(1, joined_viewers), rate, o.seconds, pool.Delivered(), want,
              ask != LobbyAsk::kSelection ? (", " + std::to_string(reads.load()) + " reads answered").c_str() : "",
              static_cast<double>(later_bytes.load()) / 1e6, took, 100 * cpu / took,
              1000 * cpu / std::max<double>(1, static_cast<double>(want)), static_cast<double>(server.RssKb()) / 1024);
  std::fflush(stdout);
}

// Starts harfiyen-server on `data` ("" : no data folder, memory only) or
// `store`; 0 when it did not start.
uint16_t StartServer(Child& server, const std::filesystem::path& dir, const std::string& data, const std::string& store,
                     const std::string& log) {
  // Every client of the load comes from one address.
  std::vector<std::string> args{server_program, "--listen", "127.0.0.1:0", "--max-connections-per-address", "0",
                                "--max-connections", "0", "--account-write-bytes", "0"};
  if (!data.empty()) {
    args.push_back("--data-dir");
    args.push_back(data);
  }
  if (!store.empty()) {
    args.push_back("--store");
    args.push_back(store);
  }
  (void)dir;
  server.Start(args, log, true);
  const uint16_t port = WaitForPort(log);
  if (!port) std::fprintf(stderr, "the server did not start; see %s\n", log.c_str());
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string store;
  bool redis_only = false, ours_only = false, durable_only = false;
  int lobby_viewers = 0;  // > 0: only the lobby, with this many viewers
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--connections") o.connections = std::stoi(argv[i + 1]);
    if (flag == "--seconds") o.seconds = std::stod(argv[i + 1]);
    if (flag == "--rate") o.rate = std::stoi(argv[i + 1]);
    if (flag == "--records") o.records = std::stoi(argv[i + 1]);
    if (flag == "--writers") o.writers = std::stoi(argv[i + 1]);
    // The tree in a shared store instead (the seeded records are then not there).
    if (flag == "--store") store = argv[i + 1];
    if (flag == "--lobby") lobby_viewers = std::stoi(argv[i + 1]);
    // Another build of the server (an older one, to compare); it may not
    // know selections by value.
    if (flag == "--server") server_program = argv[i + 1];
    if (flag == "--profile") profile_dir = argv[i + 1];
    if (flag == "--old-server") {
      server_program = argv[i + 1];
      old_server = true;
    }
    if (flag == "--only") {
      redis_only = std::string(argv[i + 1]) == "redis";
      ours_only = std::string(argv[i + 1]) == "ours";
      durable_only = std::string(argv[i + 1]) == "durable";
      ours_only = ours_only || durable_only;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  const auto dir = std::filesystem::temp_directory_path() / ("hf_server_load_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "data");
  std::printf("| measurement | result |\n|---|---|\n");
  if (lobby_viewers > 0) {
    for (int rooms : {1000, 10000}) {
      const auto data = dir / ("lobby" + std::to_string(rooms));
      std::filesystem::create_directories(data);
      if (!SeedRooms(data / "tree.sqlite3", rooms)) return 1;
      Child server;
      const uint16_t port = StartServer(server, dir, data.string(), "", (dir / ("lobby" + std::to_string(rooms) + ".log")).string());
      if (!port) return 1;
      net::io_context io;
      const Account owner = SignUp(io, port, "owner@example.com");
      Lobby(port, server, rooms, lobby_viewers, o.rate, o, owner, LobbyAsk::kTable);
      if (!old_server) Lobby(port, server, rooms, lobby_viewers, o.rate, o, owner, LobbyAsk::kGame);
      if (!old_server) Lobby(port, server, rooms, lobby_viewers, o.rate, o, owner, LobbyAsk::kSelection);
    }
    std::filesystem::remove_all(dir);
    return 0;
  }
  const int sub_counts[2] = {100, 1000};
  Measured ours[2], ours_max;
  if (!redis_only) {
    // 1. Fan-out, the tree in memory only.
    if (!durable_only) {
      Child server;
      const uint16_t port = StartServer(server, dir, "", store, (dir / "memory.log").string());
      if (!port) return 1;
      net::io_context io;
      const Account writer = SignUp(io, port, "writer@example.com");
      for (int k = 0; k < 2; ++k) ours[k] = Latency(port, server, sub_counts[k], o.rate, o, writer, "harfiyen-server (" + (store.empty() ? std::string("memory") : std::string("shared store")) + ")");
      ours_max = Latency(port, server, 1000, 0, o, writer, "harfiyen-server (" + (store.empty() ? std::string("memory") : std::string("shared store")) + ")");
    }
    // 2. Durable: the SQLite file, with the seeded records for the queries.
    if (store.empty()) {
      if (!Seed(dir / "data" / "tree.sqlite3", o.records)) {
        std::fprintf(stderr, "cannot seed the records\n");
        return 1;
      }
      Child server;
      const uint16_t port = StartServer(server, dir, (dir / "data").string(), "", (dir / "server.log").string());
      if (!port) return 1;
      net::io_context io;
      const Account writer = SignUp(io, port, "writer@example.com");
      if (o.connections > 0) IdleConnections(port, server, o);
      OrderedQueries(port, o, writer);
      const auto disk = dir / "data" / "disk-probe";
      for (int rate : {250, 1000}) Latency(port, server, 100, rate, o, writer, "harfiyen-server (SQLite, durable)", disk);
      Latency(port, server, 100, 0, o, writer, "harfiyen-server (SQLite, durable)", disk);
    }
  }
  if (ours_only) {
    std::filesystem::remove_all(dir);
    return 0;
  }

  // The baseline.
  const uint16_t redis_port = FreePort();
  Child redis;
  redis.Start({"redis-server", "--port", std::to_string(redis_port), "--save", "", "--appendonly", "no",
               "--bind", "127.0.0.1", "--maxclients", "20000"},
              (dir / "redis.log").string(), false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Measured theirs[2];
  for (int k = 0; k < 2; ++k) {
    theirs[k] = RedisLatency(redis_port, redis, sub_counts[k], o.rate, 1, o);
    if (theirs[k].p50 <= 0) {
      std::printf("| redis-server | not available |\n");
      break;
    }
  }
  const Measured batched = RedisLatency(redis_port, redis, 1000, 0, 50, o);
  redis.Stop();
  if (!redis_only && theirs[1].p50 > 0) {
    for (int k = 0; k < 2; ++k)
      std::printf("| ratio ours / redis, %d subscribers, %d writes/s | p50 %.1f, p99 %.1f, peak RSS %.1f |\n", sub_counts[k], o.rate,
                  ours[k].p50 / theirs[k].p50, ours[k].p99 / theirs[k].p99,
                  static_cast<double>(ours[k].peak_rss_kb) / static_cast<double>(std::max(1L, theirs[k].peak_rss_kb)));
    std::printf("| deliveries per CPU-second, ours flat out / redis unbatched, batched | %.2f, %.2f |\n",
                ours_max.per_core / std::max(1.0, theirs[1].per_core), ours_max.per_core / std::max(1.0, batched.per_core));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
