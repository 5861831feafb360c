// Duel load generator for harfiyen-server: N pairs of players play duels
// against one or more server nodes, speaking the protocol (PROTOCOL.md) with
// the game's writes, in the game's shapes and with its timings:
//   sign-up (a guest account), the player record, the server clock, the day
//   table entry, the own room (a push key) and its listener; the inviter
//   lists the lobby (the game's query of the first ten open rooms, then its
//   listener for a while) and reads the other player's room,
//   listens to the other player's room, marks its own room busy and writes
//   the invitation; the invited player answers; both pay the entry, read the
//   board, play, post their half of the board and their ready flag, read the
//   other half once both are ready, book the verdict in their record (and the
//   duel feed when they won), read a leaderboard, and open their rooms again.
// The players of a pair talk to different nodes when there are several.
//
// It starts the nodes itself (so it reads their CPU and memory from /proc),
// signs the players up over --ramp-seconds, waits --warmup-seconds, takes
// its figures for --seconds, lets the duels under way finish, stops the nodes,
// starts the first node again on the same store and reads every player's
// record back: a duel whose booked result is not there is a lost duel, as is
// one whose posted half the other player could not read.
//
// Usage: duel_load [--duels N] [--seconds S] [--nodes K] [--store URL]
//   [--threads T] [--scale F] [--play-seconds P] [--ramp-seconds R] [--warmup-seconds U]
//   [--lobby-seconds L] [--stuck-seconds W] [--pg-data DIR] [--json FILE]
//   [--timeline SECONDS] [--keep-logs] [--real-hashes]
//   [--drop-boards D] [--drop-records D] [--expect-lost X] [--self-test]
// --scale multiplies every human and game delay (1: the game's timings).
// --drop-boards / --drop-records skip that many result writes while counting
// them as acknowledged (to show that the check counts them as lost);
// --expect-lost makes the exit status say whether exactly X duels were lost
// and nothing was refused.
#include "platform/database/push_key.hpp"
#include "test_paths.hpp"

#include <utility>  // before asio, which uses std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Options {
  int duels = 2;
  double seconds = 10;
  int nodes = 1;
  std::string store;
  int threads = 4;
  double scale = 1;
  double play_seconds = 60;   // mean time a player takes over the five questions (at scale 1)
  double ramp_seconds = 20;   // sign-ups spread over this long
  double warmup_seconds = 0;  // after the ramp, before the figures are taken
  double lobby_seconds = 2;   // time an inviter's lobby listener stays open (at scale 1)
  double stuck_seconds = 200;  // a duel not finished after this long (real time) is given up
  std::string pg_data;
  std::string json;
  int timeline = 0;  // seconds per slice of the timeline (0: none)
  bool keep_logs = false;
  int drop_boards = 0, drop_records = 0;
  int expect_lost = -1;
  bool real_hashes = false;
};
Options opt;

// ------------------------------------------------------------ process figures

double CpuSecondsOf(pid_t pid, pid_t* parent = nullptr) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 4 && parent) *parent = static_cast<pid_t>(std::stol(f));
    if (i == 14) utime = std::stol(f);
    if (i == 15) stime = std::stol(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return 0;
}

// The cluster's CPU: the postmaster and every process it started.
double ClusterCpuSeconds(pid_t postmaster, long* rss_kb) {
  double total = CpuSecondsOf(postmaster);
  long rss = StatusKb(postmaster, "VmRSS:");
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid <= 0) continue;
      pid_t parent = 0;
      const double cpu = CpuSecondsOf(pid, &parent);
      if (parent == postmaster) {
        total += cpu;
        rss += StatusKb(pid, "VmRSS:");
      }
    }
    closedir(d);
  }
  if (rss_kb) *rss_kb = rss;
  return total;
}

// CPU seconds of each thread of a process.
std::map<long, double> ThreadCpuSeconds(pid_t pid) {
  std::map<long, double> out;
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* d = opendir(base.c_str())) {
    while (dirent* e = readdir(d)) {
      const long tid = std::atol(e->d_name);
      if (tid > 0) out[tid] = CpuSecondsOf(static_cast<pid_t>(tid));
    }
    closedir(d);
  }
  return out;
}

double OwnCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// ------------------------------------------------------------ server nodes

struct Node {
  pid_t pid = -1;
  uint16_t port = 0;
  std::string dir, log;
  double cpu_start = 0, cpu_end = 0;
  std::map<long, double> threads_start;
  double busiest_thread = 0;  // CPU seconds of its busiest thread in the window
  long rss_max_kb = 0, rss_end_kb = 0;

  bool Start() {
    std::filesystem::create_directories(dir + "/data");
    pid = fork();
    if (pid == 0) {
      FILE* f = std::fopen(log.c_str(), "a");
      if (f) {
        dup2(fileno(f), 1);
        dup2(fileno(f), 2);
      }
      if (!opt.real_hashes) setenv("HARFIYEN_SERVER_CHEAP_HASHES", "1", 1);
      // Every player of the load comes from one address.
      std::vector<std::string> args{HF_SERVER_PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port), "--data-dir",
                                    dir + "/data", "--log-level", "warning", "--max-connections-per-address", "0",
                                    "--max-connections", "0"};
      if (!opt.store.empty()) {
        args.push_back("--store");
        args.push_back(opt.store);
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Up when it accepts connections.
    for (int i = 0; i < 600; ++i) {
      net::io_context io;
      tcp::socket s(io);
      beast::error_code ec;
      s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
      if (!ec) return true;
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 600 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kill(pid, 0) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
};

uint16_t FreePort() {
  net::io_context io;
  tcp::acceptor a(io, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// ------------------------------------------------------------ tree changes

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> keys;
  size_t from = 0;
  while (from < path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    if (slash > from) keys.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return keys;
}

bool Empty(const Json& v) { return v.is_null() || (v.is_object() && v.empty()); }

// Applies one change of a delta as the database does: a value set on the
// way turns plain values into objects; null or {} removes and removes
// parents left empty; an emptied node is absent.
void SetAt(Json& node, const std::vector<std::string>& keys, size_t i, const Json& v) {
  if (i == keys.size()) {
    node = Empty(v) ? Json() : v;
    return;
  }
  if (Empty(v)) {
    if (!node.is_object()) return;
    auto it = node.find(keys[i]);
    if (it == node.end()) return;
    SetAt(*it, keys, i + 1, v);
    if (Empty(*it)) node.erase(it);
    if (node.empty()) node = nullptr;
    return;
  }
  if (!node.is_object()) node = Json::object();
  SetAt(node[keys[i]], keys, i + 1, v);
}

void ApplyDelta(Json& copy, const Json& changes) {
  if (!changes.is_array()) return;
  for (const Json& c : changes) {
    if (!c.is_object() || !c.contains("path") || !c["path"].is_string()) continue;
    SetAt(copy, SplitPath(c["path"].get<std::string>()), 0, c.contains("value") ? c["value"] : Json());
  }
}

int SelfTest() {
  struct Case {
    const char* start;
    const char* changes;
    const char* expected;
  };
  const Case cases[] = {
      {R"(null)", R"([{"path":"","value":{"a":1}}])", R"({"a":1})"},
      {R"({"State":0,"Board":{"s1":4}})", R"([{"path":"State","value":3}])", R"({"State":3,"Board":{"s1":4}})"},
      {R"({"Board":{"s1":4}})", R"([{"path":"Board/k5","value":7},{"path":"Board/s1","value":9}])",
       R"({"Board":{"s1":9,"k5":7}})"},
      {R"({"a":5})", R"([{"path":"a/b","value":1}])", R"({"a":{"b":1}})"},
      {R"({"a":{"b":1},"c":2})", R"([{"path":"a/b","value":null}])", R"({"c":2})"},
      {R"({"a":{"b":1}})", R"([{"path":"a/b","value":{}}])", R"(null)"},
      {R"({"a":1})", R"([{"path":"","value":null}])", R"(null)"},
      {R"({"a":1})", R"([{"path":"x/y","value":null}])", R"({"a":1})"},
  };
  int failed = 0;
  for (const Case& c : cases) {
    Json copy = Json::parse(c.start);
    ApplyDelta(copy, Json::parse(c.changes));
    if (copy != Json::parse(c.expected)) {
      std::fprintf(stderr, "delta %s on %s gave %s, not %s\n", c.changes, c.start, copy.dump().c_str(), c.expected);
      ++failed;
    }
  }
  std::printf("self-test: %d of %zu delta cases failed\n", failed, std::size(cases));
  return failed ? 1 : 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::string DayKey(int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%d-%m-%Y", &tm);
  return text;
}

// ------------------------------------------------------------ statistics

struct Stats {
  std::vector<double> heard_ms;  // a write's send to the other player's listener
  std::vector<int> heard_at;     // the second of the window each was heard in
  std::vector<int> ack_at;
  std::vector<double> ack_ms;    // a write's send to its reply
  int64_t writes = 0, reads = 0, refused = 0;
  std::map<std::string, int64_t> refusals;  // "op code" -> count
  // Lines added to the duel feed, and those whose read-shift-write ran while
  // another did (one of the two lines may be overwritten: the game's own
  // race, last write wins); feed writes refused, also among `refused`.
  int64_t feed_adds = 0, feed_overlaps = 0, feed_refused = 0;
  int64_t duels_started = 0, duels_finished = 0, duels_timed_out = 0, lobby_misses = 0, boards_bad = 0,
          invites_late = 0, disconnects = 0, parse_errors = 0, players_ready = 0;
  std::vector<int64_t> lost_in_play;  // duel ids whose posted half the other player did not read
  void Merge(const Stats& o) {
    heard_ms.insert(heard_ms.end(), o.heard_ms.begin(), o.heard_ms.end());
    heard_at.insert(heard_at.end(), o.heard_at.begin(), o.heard_at.end());
    ack_at.insert(ack_at.end(), o.ack_at.begin(), o.ack_at.end());
    ack_ms.insert(ack_ms.end(), o.ack_ms.begin(), o.ack_ms.end());
    writes += o.writes;
    reads += o.reads;
    refused += o.refused;
    for (const auto& [k, n] : o.refusals) refusals[k] += n;
    feed_adds += o.feed_adds;
    feed_overlaps += o.feed_overlaps;
    feed_refused += o.feed_refused;
    duels_started += o.duels_started;
    duels_finished += o.duels_finished;
    duels_timed_out += o.duels_timed_out;
    lobby_misses += o.lobby_misses;
    boards_bad += o.boards_bad;
    invites_late += o.invites_late;
    disconnects += o.disconnects;
    parse_errors += o.parse_errors;
    players_ready += o.players_ready;
    lost_in_play.insert(lost_in_play.end(), o.lost_in_play.begin(), o.lost_in_play.end());
  }
};

// Shared by every worker.
struct Run {
  Clock::time_point duels_from, deadline;
  std::atomic<bool> measuring{false};
  std::atomic<int> drop_boards{0}, drop_records{0};
  std::atomic<int64_t> next_duel{1};
  std::atomic<int> pairs_idle{0};
  std::atomic<int> feed_in_flight{0};  // duel feed adds between their read and their reply
  std::vector<uint16_t> ports;
};
Run run;

int WindowSecond() {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - run.duels_from).count());
}

// ------------------------------------------------------------ one connection

class Client : public std::enable_shared_from_this<Client> {
 public:
  using Handler = std::function<void(const Json&)>;
  Client(net::io_context& io, Stats& stats) : ws_(io), stats_(stats) {}

  void Open(uint16_t port, Handler on_hello, std::function<void()> on_close) {
    on_hello_ = std::move(on_hello);
    on_close_ = std::move(on_close);
    auto self = shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), port), [self](beast::error_code ec) {
          if (ec) return self->Closed();
          beast::error_code ignored;
          beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true), ignored);
          self->ws_.read_message_max(64u << 20);
          self->ws_.async_handshake("127.0.0.1", "/", [self](beast::error_code ec2) {
            if (ec2) return self->Closed();
            self->Read();
          });
        });
  }

  // A request; `done` gets the reply.
  void Request(Json req, Handler done) {
    const int64_t id = next_id_++;
    req["id"] = id;
    pending_[id] = std::move(done);
    Send(req.dump());
  }
  // A write: counted, its reply time kept, a refusal counted by code.
  void Write(Json req, std::function<void(bool)> done = {}) {
    const int64_t sent = NowUs();
    const std::string op = req["op"];
    Request(std::move(req), [this, sent, op, done = std::move(done)](const Json& r) {
      const bool ok = r.value("ok", false);
      if (run.measuring) {
        ++stats_.writes;
        stats_.ack_ms.push_back((NowUs() - sent) / 1000.0);
        stats_.ack_at.push_back(WindowSecond());
      }
      if (!ok) Refused(op, r);
      if (done) done(ok);
    });
  }
  void Read(Json req, Handler done) {
    const std::string op = req["op"];
    Request(std::move(req), [this, op, done = std::move(done)](const Json& r) {
      if (run.measuring) ++stats_.reads;
      if (!r.value("ok", false)) Refused(op, r);
      done(r);
    });
  }
  void Subscribe(int sub, const std::string& path, Handler on_event) { Subscribe(sub, Json{{"path", path}}, std::move(on_event)); }
  // A subscription of a query (its "path" and query fields).
  void Subscribe(int sub, Json query, Handler on_event) {
    subs_[sub] = std::move(on_event);
    Json req = std::move(query);
    req["op"] = "db.sub";
    req["sub"] = sub;
    Request(std::move(req), [this, sub](const Json& r) {
      if (!r.value("ok", false)) {
        Refused("db.sub", r);
        subs_.erase(sub);
      }
    });
  }
  void Unsubscribe(int sub) {
    subs_.erase(sub);
    Request({{"op", "db.unsub"}, {"sub", sub}}, [](const Json&) {});
  }
  bool Idle() const { return pending_.empty(); }
  void Close() {
    closing_ = true;
    auto self = shared_from_this();
    ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {});
  }

 private:
  void Refused(const std::string& op, const Json& r) {
    ++stats_.refused;
    ++stats_.refusals[op + " " + r.value("code", std::string("?")) + ": " + r.value("error", std::string())];
  }
  void Send(std::string text) {
    out_.push_back(std::move(text));
    if (out_.size() == 1) WriteNext();
  }
  void WriteNext() {
    auto self = shared_from_this();
    ws_.text(true);
    ws_.async_write(net::buffer(out_.front()), [self](beast::error_code ec, std::size_t) {
      self->out_.pop_front();
      if (ec) return;
      if (!self->out_.empty()) self->WriteNext();
    });
  }
  void Read() {
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](beast::error_code ec, std::size_t) {
      if (ec) return self->Closed();
      const auto data = self->buffer_.data();  // a flat buffer: one piece
      const char* text = static_cast<const char*>(data.data());
      const Json j = Json::parse(text, text + data.size(), nullptr, false);
      self->buffer_.consume(self->buffer_.size());
      self->Dispatch(j);
      self->Read();
    });
  }
  void Dispatch(const Json& j) {
    if (!j.is_object()) {
      ++stats_.parse_errors;
      return;
    }
    if (auto id = j.find("id"); id != j.end()) {
      if (!id->is_number_integer()) {
        ++stats_.parse_errors;
        return;
      }
      auto it = pending_.find(id->get<int64_t>());
      if (it == pending_.end()) {
        ++stats_.parse_errors;
        return;
      }
      Handler h = std::move(it->second);
      pending_.erase(it);
      h(j);
      return;
    }
    const std::string ev = j.value("ev", std::string());
    if (ev == "hello") {
      if (j.value("protocol", 0) != 1) ++stats_.parse_errors;
      if (on_hello_) on_hello_(j);
      return;
    }
    if (ev == "value" || ev == "delta" || ev == "cancel") {
      auto it = subs_.find(j.value("sub", int64_t{0}));
      if (it != subs_.end()) it->second(j);  // events after an unsub are dropped
      return;
    }
    if (ev != "session") ++stats_.parse_errors;
  }
  void Closed() {
    if (done_) return;
    done_ = true;
    if (!closing_ && on_close_) on_close_();
  }

  websocket::stream<beast::tcp_stream> ws_;
  Stats& stats_;
  beast::flat_buffer buffer_;
  std::deque<std::string> out_;
  int64_t next_id_ = 1;
  std::unordered_map<int64_t, Handler> pending_;
  std::unordered_map<int64_t, Handler> subs_;
  Handler on_hello_;
  std::function<void()> on_close_;
  bool closing_ = false, done_ = false;
};

// ------------------------------------------------------------ players and pairs

struct Worker;
struct Pair;

constexpr int kOwnRoomSub = 1, kLobbySub = 2, kOpRoomSub = 3;

struct Player {
  Worker* w = nullptr;
  Pair* pair = nullptr;
  int slot = 0;  // 0 or 1 in the pair
  int node = 0;
  std::shared_ptr<Client> c;
  std::mt19937 rng;
  std::string email, password, uid, token, name, room, today;
  int pic = 0, level = 0;
  int64_t offset_ms = 0;
  std::unique_ptr<hf::db::PushKeyGenerator> keys;
  // The record as the game holds it.
  int puan = 0, seri = 0, yedek = 0, sayisi = 0, rekor = 0, hak = 5;
  // The last acknowledged value of each record key, and the duels finished
  // with the duel count each booked.
  std::map<std::string, Json> acked;
  std::vector<std::pair<int64_t, int>> finished;
  Json own_room, op_room;
  bool set_up = false;
  // This duel.
  bool invited = false, started = false, op_got = false, posted = false;
  std::string slot_name;  // "PlayerA" (the room's owner) or "PlayerB"
  const char* step = "";  // the last step taken, for the report of a duel given up
  Clock::time_point step_at;
  void Step(const char* s) {
    step = s;
    step_at = Clock::now();
  }
  std::vector<int> points;
  int sure = 0;

  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  int UniformInt(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  Player& Other();
  bool IsOwner() const;
  const std::string& DuelRoom() const;

  // Runs `fn` after a delay of the game (scaled by --scale).
  void After(double game_seconds, std::function<void()> fn);
  // A record write; `fields` are remembered as acknowledged when they are.
  void WriteRecord(const Json& fields, bool drop = false) {
    if (drop) {
      for (auto it = fields.begin(); it != fields.end(); ++it) acked[it.key()] = *it;
      return;
    }
    Json req = {{"op", "db.update"}, {"path", "Main/Scores/" + uid}, {"updates", fields}};
    c->Write(std::move(req), [this, fields](bool ok) {
      if (!ok) return;
      for (auto it = fields.begin(); it != fields.end(); ++it) acked[it.key()] = *it;
    });
  }
  void SetRecordKey(const std::string& key, int value) {
    Json req = {{"op", "db.set"}, {"path", "Main/Scores/" + uid + "/" + key}, {"value", value}};
    c->Write(std::move(req), [this, key, value](bool ok) {
      if (ok) acked[key] = value;
    });
  }

  void Start();
  void SignedUp();
  void OnRoom(int sub, const Json& room);
  void Lobby(int tries);
  void Invite();
  void Accept();
  void DuelStart();
  void PostResults();
  void OtherHalf();
  void Verdict(const std::vector<int>& op_points, int op_sure);
  void Back();
};

struct Expect {
  int listener;
  std::function<bool(const Json&)> seen;
  int64_t sent_us;
};

struct Pair {
  Worker* w = nullptr;
  int index = 0;
  Player p[2];
  int ready = 0;
  int64_t duel = 0;
  int duel_no = 0;
  int owner = 0;
  bool active = false, stopped = false;
  bool last = false;  // no duel after this one
  int back = 0;
  struct Posted {
    bool set = false;
    std::vector<int> points;
    int sure = 0;
  } posted[2];
  std::vector<Expect> expects;
  Clock::time_point duel_began;
  std::unique_ptr<net::steady_timer> watchdog;

  void Expecting(int listener, std::function<bool(const Json&)> seen) {
    expects.push_back({listener, std::move(seen), NowUs()});
  }
  void Heard(int listener, const Json& room);
  void PlayerSetUp();
  void StartDuel();
  void PlayerBack();
  void Stop();
};

struct Worker {
  net::io_context io;
  Stats stats;
  std::vector<std::unique_ptr<Pair>> pairs;
  std::thread thread;
};

void Player::After(double game_seconds, std::function<void()> fn) {
  auto t = std::make_shared<net::steady_timer>(w->io);
  t->expires_after(std::chrono::microseconds(static_cast<int64_t>(1e6 * game_seconds * opt.scale)));
  t->async_wait([t, fn = std::move(fn)](beast::error_code ec) {
    if (!ec) fn();
  });
}

Player& Player::Other() { return pair->p[1 - slot]; }
bool Player::IsOwner() const { return pair->owner == slot; }
const std::string& Player::DuelRoom() const { return pair->p[pair->owner].room; }

void Pair::Heard(int listener, const Json& room) {
  const int64_t now = NowUs();
  for (auto it = expects.begin(); it != expects.end();) {
    if (it->listener == listener && it->seen(room)) {
      if (run.measuring) {
        w->stats.heard_ms.push_back((now - it->sent_us) / 1000.0);
        w->stats.heard_at.push_back(WindowSecond());
      }
      it = expects.erase(it);
    } else {
      ++it;
    }
  }
}

void Player::Start() {
  Step("sign-up");
  keys = std::make_unique<hf::db::PushKeyGenerator>(rng());
  c = std::make_shared<Client>(w->io, w->stats);
  const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int i = 0; i < 16; ++i) password += kAlphabet[UniformInt(0, 61)];
  const int r1 = UniformInt(1, 9999), r2 = UniformInt(1, 9999);
  name = "Misafir" + std::to_string(r1);
  email = "misafir" + std::to_string(r1) + std::to_string(r2) + "p" + std::to_string(pair->index) + "s" +
          std::to_string(slot) + "n" + std::to_string(getpid()) + "@harfiyen.invalid";
  pic = UniformInt(0, 11);
  level = UniformInt(10, 60);
  c->Open(
      run.ports[node],
      [this](const Json& hello) {
        offset_ms = hello.value("time", WallMs()) - WallMs();
        c->Request({{"op", "account.create"}, {"email", email}, {"password", password}}, [this](const Json& r) {
          if (!r.value("ok", false)) {
            ++w->stats.refused;
            ++w->stats.refusals["account.create " + r.value("code", std::string("?")) + ": " +
                                r.value("error", std::string())];
            return pair->Stop();
          }
          uid = r["user"]["uid"];
          token = r["token"];
          SignedUp();
        });
      },
      [this] {
        ++w->stats.disconnects;
        pair->Stop();
      });
}

void Player::SignedUp() {
  // The new player's record, then its level (it has played up to the duels).
  Json fields = {{"Name", name},     {"Profile", pic}, {"Hak", 5},        {"Level", 0},  {"DuelPuan", 0},
                 {"DuelRekor", 0},   {"DuelSayısı", 0}, {"DuelSeri", 0},   {"Maraton", 0}};
  WriteRecord(fields);
  SetRecordKey("Level", level);
  // The server's clock gives the day.
  c->Write({{"op", "db.set"}, {"path", "TimeSetter/Time"}, {"value", {{".sv", "timestamp"}}}});
  c->Read({{"op", "db.get"}, {"path", "TimeSetter/Time"}}, [this](const Json& r) {
    const Json& v = r.contains("value") ? r["value"] : Json();
    today = DayKey(v.is_number_integer() ? v.get<int64_t>() : WallMs() + offset_ms);
    const int maraton = UniformInt(0, 500);
    c->Write({{"op", "db.update"},
              {"path", "Main/Dailies/" + today + "/" + uid},
              {"updates", {{"Name", name}, {"Profile", pic}, {"Today", maraton}}}});
    SetRecordKey("Maraton", maraton);
    // The own room: a push key, the room's keys in one update.
    room = keys->Next(WallMs() + offset_ms);
    Json board = Json::object();
    std::set<int> drawn;
    for (int i = 1; i <= 10; ++i) {
      int v2;
      do v2 = UniformInt(0, 179);
      while (!drawn.insert(v2).second);
      board["s" + std::to_string(i)] = v2;
    }
    c->Write({{"op", "db.update"},
              {"path", "Main/Rooms/" + room},
              {"updates",
               {{"roomid", room}, {"PlayerA", name}, {"Board", board}, {"PlayerAReady", "false"},
                {"PlayerBReady", "false"}, {"picA", pic}, {"lvlA", level}, {"State", 0}, {"isBotting", 0},
                {"tarih", today}}}});
    After(0.5, [this] {
      c->Subscribe(kOwnRoomSub, "Main/Rooms/" + room, [this](const Json& e) {
        if (e.value("ev", "") == "value") own_room = e.contains("value") ? e["value"] : Json();
        else if (e.value("ev", "") == "delta") ApplyDelta(own_room, e["changes"]);
        else return;
        if (!set_up) {
          set_up = true;
          ++w->stats.players_ready;
          pair->PlayerSetUp();
        }
        OnRoom(kOwnRoomSub, own_room);
      });
    });
  });
}

// The room listeners: what ListenRoom does with each report.
void Player::OnRoom(int sub, const Json& r) {
  if (pair->stopped || !pair->active) return;
  const bool duel_room = (sub == kOwnRoomSub && IsOwner()) || (sub == kOpRoomSub && !IsOwner());
  if (!duel_room) return;
  pair->Heard(slot, r);
  if (!r.is_object()) return;
  const int state = r.contains("State") && r["State"].is_number_integer() ? r["State"].get<int>() : -1;
  // An invitation names the inviter's room (two guests of a pair may bear one name).
  if (state == 1 && IsOwner() && !invited && r.value("roomid", std::string()) != room) {
    invited = true;
    After(UniformInt(10, 30) / 10.0, [this] { Accept(); });
  }
  if (state == 3 && !started) {
    started = true;
    DuelStart();
  }
  if (r.value("PlayerAReady", std::string()) == "true" && r.value("PlayerBReady", std::string()) == "true" &&
      !op_got && posted) {
    op_got = true;
    OtherHalf();
  }
}

void Pair::PlayerSetUp() {
  if (++ready < 2) return;
  // Both in the lobby: the first duel after a pause of up to a duel's play,
  // so that the pairs are not in step (players do not all come at once).
  p[0].After(p[0].Uniform(1, 3 + opt.play_seconds), [this] { StartDuel(); });
}

void Pair::StartDuel() {
  if (stopped) return;
  if (Clock::now() >= run.deadline) {
    active = false;
    stopped = true;
    ++run.pairs_idle;
    return;
  }
  duel = run.next_duel++;
  owner = duel_no % 2;
  ++duel_no;
  active = true;
  back = 0;
  expects.clear();
  for (int k = 0; k < 2; ++k) {
    posted[k] = Posted{};
    Player& q = p[k];
    q.invited = q.started = q.op_got = q.posted = false;
    q.slot_name = k == owner ? "PlayerA" : "PlayerB";
  }
  if (run.measuring) ++w->stats.duels_started;
  duel_began = Clock::now();
  const int64_t this_duel = duel;
  watchdog->expires_after(std::chrono::microseconds(static_cast<int64_t>(1e6 * opt.stuck_seconds)));
  watchdog->async_wait([this, this_duel](beast::error_code ec) {
    if (ec || duel != this_duel || !active) return;
    ++w->stats.duels_timed_out;
    // Where it stopped: each player's steps and its copy of the duel room.
    std::string where = "duel " + std::to_string(duel) + " of pair " + std::to_string(index) + " given up:";
    for (int k = 0; k < 2; ++k) {
      const Player& q = p[k];
      const Json& copy = k == owner ? q.own_room : q.op_room;
      Json brief = Json::object();
      if (copy.is_object())
        for (const char* key : {"State", "PlayerA", "PlayerAReady", "PlayerBReady"})
          if (copy.contains(key)) brief[key] = copy[key];
      where += std::string(" ") + (k == owner ? "owner" : "inviter") + " (node " + std::to_string(q.node + 1) +
               ", last step " + q.step + " " +
               std::to_string(std::chrono::duration<double>(Clock::now() - q.step_at).count()) + " s ago" +
               ", invited " + std::to_string(q.invited) + ", started " + std::to_string(q.started) + ", posted " +
               std::to_string(q.posted) + ", other half read " + std::to_string(q.op_got) + ", room " + brief.dump() +
               ", " + std::to_string(q.c && q.c->Idle() ? 0 : 1) + " replies awaited);";
    }
    std::fprintf(stderr, "%s\n", where.c_str());
    Stop();
  });
  p[1 - owner].Lobby(0);
}

void Pair::Stop() {
  if (stopped) return;
  stopped = true;
  active = false;
  ++run.pairs_idle;
}

// The game's lobby: the first ten open rooms, in key order.
Json LobbyQuery(Json q) {
  q["path"] = "Main/Rooms";
  q["orderBy"] = "State";
  q["equalTo"] = 0;
  q["limitToFirst"] = 10;
  return q;
}

// The inviter in the lobby: the first open rooms and the other player's room
// (which the lobby seldom lists among its ten), the lobby listener for a
// while, then the invitation.
void Player::Lobby(int tries) {
  Step("lobby");
  c->Read(LobbyQuery({{"op", "db.get"}}), [this](const Json& r) {
    if (pair->stopped) return;
    const Json& order = r.contains("order") ? r["order"] : Json();
    if (!r.value("ok", false) || !order.is_array() || order.size() > 10) ++w->stats.boards_bad;
  });
  c->Read({{"op", "db.get"}, {"path", "Main/Rooms/" + DuelRoom()}}, [this, tries](const Json& r) {
    if (pair->stopped) return;
    const Json* listed = r.contains("value") ? &r["value"] : nullptr;
    const bool open = listed && listed->is_object() && listed->value("State", -1) == 0 &&
                      listed->value("tarih", std::string()) == today && listed->contains("isBotting");
    if (!open) {
      ++w->stats.lobby_misses;
      if (tries >= 60) return pair->Stop();
      return After(1, [this, tries] { Lobby(tries + 1); });
    }
    if (opt.lobby_seconds > 0) {
      c->Subscribe(kLobbySub, LobbyQuery({}), [](const Json&) {});
      After(Uniform(0.5, 1.5) * opt.lobby_seconds, [this] {
        c->Unsubscribe(kLobbySub);
        Invite();
      });
    } else {
      Invite();
    }
  });
}

void Player::Invite() {
  Step("invite");
  if (pair->stopped) return;
  const std::string target = DuelRoom();
  c->Subscribe(kOpRoomSub, "Main/Rooms/" + target, [this](const Json& e) {
    if (e.value("ev", "") == "value") op_room = e.contains("value") ? e["value"] : Json();
    else if (e.value("ev", "") == "delta") ApplyDelta(op_room, e["changes"]);
    else return;
    OnRoom(kOpRoomSub, op_room);
  });
  c->Write({{"op", "db.set"}, {"path", "Main/Rooms/" + room + "/State"}, {"value", 5}});
  const std::string from = room;
  pair->Expecting(1 - slot, [from](const Json& r) {
    return r.value("State", -1) == 1 && r.value("roomid", std::string()) == from;
  });
  c->Write({{"op", "db.update"},
            {"path", "Main/Rooms/" + target},
            {"updates",
             {{"roomid", room}, {"PlayerA", name}, {"State", 1}, {"picA", pic}, {"PlayerAReady", "false"},
              {"PlayerBReady", "false"}, {"lvlA", level}, {"isBotting", 0}}}});
}

void Player::Accept() {
  Step("accept");
  if (pair->stopped) return;
  // The game's inviter gives up after 10 s; a later answer is counted.
  if (Clock::now() - pair->duel_began > std::chrono::duration<double>(10 * opt.scale + 10)) ++w->stats.invites_late;
  pair->Expecting(1 - slot, [](const Json& r) { return r.value("State", -1) == 3; });
  c->Write({{"op", "db.set"}, {"path", "Main/Rooms/" + room + "/State"}, {"value", 3}});
}

void Player::DuelStart() {
  Step("start");
  // The board, the entry booked as a loss, a heart; the inviter reads the
  // other player's record.
  c->Read({{"op", "db.get"}, {"path", "Main/Rooms/" + DuelRoom() + "/Board"}}, [this](const Json& r) {
    const Json& b = r.contains("value") ? r["value"] : Json();
    if (!b.is_object() || !b.contains("s1")) ++w->stats.boards_bad;
  });
  yedek = seri;
  seri = 0;
  puan -= 1;
  sayisi += 1;
  WriteRecord({{"DuelPuan", puan}, {"DuelSeri", seri}, {"DuelSayısı", sayisi}});
  hak = hak > 1 ? hak - 1 : 5;  // a player out of hearts has waited for them
  SetRecordKey("Hak", hak);
  if (!IsOwner()) {
    c->Read({{"op", "db.get"}, {"path", "Main/Scores/" + Other().uid}}, [this](const Json& r) {
      const Json& v = r.contains("value") ? r["value"] : Json();
      if (!v.is_object() || !v.contains("Name")) ++w->stats.boards_bad;
    });
  }
  // 5 s of the start screen, then the puzzle (the second heart), then the play.
  After(5, [this] {
    if (pair->stopped) return;
    hak = hak > 1 ? hak - 1 : 5;
    SetRecordKey("Hak", hak);
    const double play = std::clamp(Uniform(0.5, 1.5) * opt.play_seconds, 5.0, 100.0);
    sure = static_cast<int>(100 - play);
    points.clear();
    for (int i = 0; i < 5; ++i) points.push_back(UniformInt(0, 3) == 0 ? 0 : UniformInt(5, 20));
    After(play, [this] { PostResults(); });
  });
}

void Player::PostResults() {
  Step("post");
  if (pair->stopped) return;
  const int o = slot_name == "PlayerA" ? 5 : 0;
  Json half = Json::object();
  for (int i = 0; i < 5; ++i) half["s" + std::to_string(o + 1 + i)] = points[i];
  half["k" + std::to_string(o)] = sure;
  pair->posted[slot] = {true, points, sure};
  bool drop = false;
  if (run.drop_boards.load() > 0 && run.drop_boards.fetch_sub(1) > 0) drop = true;
  if (!drop) {
    pair->Expecting(1 - slot, [half](const Json& r) {
      if (!r.contains("Board") || !r["Board"].is_object()) return false;
      for (auto it = half.begin(); it != half.end(); ++it)
        if (r["Board"].value(it.key(), -1) != it->get<int>()) return false;
      return true;
    });
    c->Write({{"op", "db.update"}, {"path", "Main/Rooms/" + DuelRoom() + "/Board"}, {"updates", half}});
  }
  // The ready flag a second after the results.
  After(1, [this] {
    if (pair->stopped) return;
    posted = true;
    const std::string flag = slot_name + "Ready";
    pair->Expecting(1 - slot, [flag](const Json& r) { return r.value(flag, std::string()) == "true"; });
    c->Write({{"op", "db.update"}, {"path", "Main/Rooms/" + DuelRoom()}, {"updates", {{flag, "true"}}}});
    // Both flags may already be there.
    OnRoom(IsOwner() ? kOwnRoomSub : kOpRoomSub, IsOwner() ? own_room : op_room);
  });
}

void Player::OtherHalf() {
  Step("other half");
  c->Read({{"op", "db.get"}, {"path", "Main/Rooms/" + DuelRoom() + "/Board"}}, [this](const Json& r) {
    if (pair->stopped) return;
    const Json& b = r.contains("value") ? r["value"] : Json();
    const int t = slot_name == "PlayerA" ? 0 : 5;
    std::vector<int> op_points;
    int op_sure = 0;
    bool complete = b.is_object();
    for (int i = 1; i <= 5 && complete; ++i) {
      auto it = b.find("s" + std::to_string(i + t));
      if (it == b.end() || !it->is_number_integer()) complete = false;
      else op_points.push_back(it->get<int>());
    }
    if (complete) {
      auto it = b.find("k" + std::to_string(t));
      if (it == b.end() || !it->is_number_integer()) complete = false;
      else op_sure = it->get<int>();
    }
    const Pair::Posted& theirs = pair->posted[1 - slot];
    if (!complete || !theirs.set || op_points != theirs.points || op_sure != theirs.sure)
      w->stats.lost_in_play.push_back(pair->duel);
    op_points.resize(5, 0);
    // The result screen shows the other half two seconds later.
    After(2, [this, op_points, op_sure] { Verdict(op_points, op_sure); });
  });
}

void Player::Verdict(const std::vector<int>& op_points, int op_sure) {
  Step("verdict");
  if (pair->stopped) return;
  int own = 0, theirs = 0;
  for (int v : points) own += v;
  for (int v : op_points) theirs += v;
  own += sure + level;
  theirs += op_sure + Other().level;
  if (rekor < own) {
    rekor = own;
    SetRecordKey("DuelRekor", rekor);
  }
  const bool win = own > theirs, draw = own == theirs;
  if (win) {
    puan += 2;
    seri = yedek + 1;
  } else if (draw) {
    seri = 0;
    puan += 1;
  } else {
    seri = 0;
  }
  // A result the store should hold but that is never sent (only for the
  // check's own test): a verdict that changes the record, in the pair's last
  // duel (a later duel's write would carry the same keys again).
  bool drop = false;
  if ((win || draw) && run.drop_records.load() > 0 && run.drop_records.fetch_sub(1) > 0) {
    drop = true;
    pair->last = true;
  }
  WriteRecord({{"DuelPuan", puan}, {"DuelSeri", seri}, {"DuelSayısı", sayisi}}, drop);
  finished.push_back({pair->duel, sayisi});
  if (win) {
    // The duel feed: read, shift, write the five lines back.
    const bool overlapped = run.feed_in_flight.fetch_add(1) > 0;
    c->Read({{"op", "db.get"}, {"path", "Main/Events/Duels"}}, [this, own, theirs, overlapped](const Json& r) {
      const Json& v = r.contains("value") ? r["value"] : Json();
      std::vector<std::string> lines(5);
      for (int k = 0; k < 5; ++k) {
        const std::string key = std::to_string(k);
        if (v.is_object() && v.contains(key) && v[key].is_string()) lines[k] = v[key];
      }
      for (int k = 4; k > 0; --k) lines[k] = lines[k - 1];
      lines[0] = "<color=lime>" + name + "</color> " + std::to_string(own) + "-" + std::to_string(theirs) +
                 " <color=red>" + Other().name + "</color>";
      Json update = Json::object();
      for (int k = 0; k < 5; ++k) update[std::to_string(k)] = lines[k];
      c->Write({{"op", "db.update"}, {"path", "Main/Events/Duels"}, {"updates", update}}, [this, overlapped](bool ok) {
        const bool crossed = run.feed_in_flight.fetch_sub(1) > 1 || overlapped;
        if (!run.measuring) return;
        ++w->stats.feed_adds;
        if (crossed) ++w->stats.feed_overlaps;
        if (!ok) ++w->stats.feed_refused;
      });
    });
  }
  // A leaderboard: the last ten of an ordered query, checked for order.
  static const char* kBoards[][2] = {{"Main/Scores", "Level"},     {"Main/Scores", "DuelPuan"},
                                     {"Main/Scores", "DuelSeri"},  {"Main/Scores", "DuelRekor"},
                                     {"Main/Scores", "Maraton"},   {"", "Today"}};
  const auto& board = kBoards[UniformInt(0, 5)];
  const std::string parent = *board[0] ? board[0] : "Main/Dailies/" + today;
  const std::string key = board[1];
  c->Read({{"op", "db.get"}, {"path", parent}, {"orderBy", key}, {"limitToLast", 10}}, [this, key](const Json& r) {
    const Json& order = r.contains("order") ? r["order"] : Json();
    const Json& value = r.contains("value") ? r["value"] : Json();
    bool good = order.is_array() && order.size() <= 10 && !order.empty() && value.is_object();
    double last = -1e18;
    for (size_t i = 0; good && i < order.size(); ++i) {
      const Json* row = order[i].is_string() && value.contains(order[i].get<std::string>())
                            ? &value[order[i].get<std::string>()]
                            : nullptr;
      if (!row || !row->is_object()) {
        good = false;
        break;
      }
      auto it = row->find(key);
      if (it == row->end() || !it->is_number()) continue;  // rows without the key come first
      const double v = it->get<double>();
      if (v < last) good = false;
      last = v;
    }
    if (!good) ++w->stats.boards_bad;
  });
  After(Uniform(3, 6), [this] { Back(); });
}

// Back to the lobby: the owner's room gets a fresh board and opens again;
// the inviter stops listening to it and opens its own room.
void Player::Back() {
  Step("back");
  if (pair->stopped) return;
  if (IsOwner()) {
    Json board = Json::object();
    std::set<int> drawn;
    for (int i = 1; i <= 10; ++i) {
      int v;
      do v = UniformInt(0, 179);
      while (!drawn.insert(v).second);
      board["s" + std::to_string(i)] = v;
    }
    c->Write({{"op", "db.update"},
              {"path", "Main/Rooms/" + room},
              {"updates",
               {{"PlayerA", name}, {"Board", board}, {"PlayerAReady", "false"}, {"PlayerBReady", "false"},
                {"State", 0}, {"picA", pic}, {"lvlA", level}, {"isBotting", 0}}}},
             [this](bool) { pair->PlayerBack(); });
  } else {
    c->Unsubscribe(kOpRoomSub);
    c->Write({{"op", "db.set"}, {"path", "Main/Rooms/" + room + "/State"}, {"value", 0}},
             [this](bool) { pair->PlayerBack(); });
  }
}

void Pair::PlayerBack() {
  if (++back < 2 || stopped) return;
  active = false;
  if (run.measuring) ++w->stats.duels_finished;
  if (last) return Stop();
  p[0].After(p[0].Uniform(1, 3), [this] { StartDuel(); });
}

// ------------------------------------------------------------ the end check

struct Check {
  int64_t players = 0, records_read = 0, records_differing = 0;
  std::set<int64_t> lost;
  std::vector<std::string> examples;
};

// Reads every player's record through a node started afresh on the store
// and compares it with what was acknowledged.
bool CheckRecords(uint16_t port, const std::vector<Player*>& players, Check* out) {
  const Player* signer = nullptr;
  for (const Player* p : players)
    if (p->node == 0 && !p->token.empty()) {
      signer = p;
      break;
    }
  if (!signer) return false;
  net::io_context io;
  Stats stats;
  auto c = std::make_shared<Client>(io, stats);
  Json scores;
  bool got = false, failed = false;
  c->Open(
      port,
      [&](const Json&) {
        c->Request({{"op", "account.resume"}, {"token", signer->token}}, [&](const Json& r) {
          if (!r.value("ok", false)) {
            std::fprintf(stderr, "check: resume refused: %s\n", r.dump().c_str());
            failed = true;
            return;
          }
          c->Request({{"op", "db.get"}, {"path", "Main/Scores"}}, [&](const Json& r2) {
            if (!r2.value("ok", false)) failed = true;
            scores = r2.contains("value") ? r2["value"] : Json();
            got = true;
          });
        });
      },
      [&] { failed = true; });
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (!got && !failed && Clock::now() < until) io.run_for(std::chrono::milliseconds(20));
  if (!got) return false;
  for (const Player* p : players) {
    if (p->uid.empty()) continue;
    ++out->players;
    const Json* rec = scores.is_object() && scores.contains(p->uid) ? &scores[p->uid] : nullptr;
    if (rec) ++out->records_read;
    bool same = rec && rec->is_object();
    std::string differs;
    for (const auto& [key, value] : p->acked) {
      if (!same) break;
      auto it = rec->find(key);
      if (it == rec->end() || *it != value) {
        same = false;
        differs = key + " " + (it == rec->end() ? std::string("absent") : it->dump()) + " != " + value.dump();
      }
    }
    if (same) continue;
    ++out->records_differing;
    if (out->examples.size() < 5) out->examples.push_back(p->uid + ": " + (rec ? differs : "no record"));
    // The duels it lacks: those booked after the duel count it holds; when
    // the count is there, the last duel (its verdict is what differs).
    int stored = -1;
    if (rec && rec->is_object()) stored = rec->value("DuelSayısı", -1);
    bool any = false;
    for (const auto& [duel, count] : p->finished)
      if (count > stored) {
        out->lost.insert(duel);
        any = true;
      }
    if (!any && !p->finished.empty()) out->lost.insert(p->finished.back().first);
  }
  c->Close();
  io.run_for(std::chrono::milliseconds(200));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--self-test") return SelfTest();
    if (flag == "--real-hashes" || flag == "--keep-logs") {
      (flag == "--real-hashes" ? opt.real_hashes : opt.keep_logs) = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value\n", flag.c_str());
      return 2;
    }
    const std::string v = argv[++i];
    if (flag == "--duels") opt.duels = std::stoi(v);
    else if (flag == "--seconds") opt.seconds = std::stod(v);
    else if (flag == "--nodes") opt.nodes = std::stoi(v);
    else if (flag == "--store") opt.store = v;
    else if (flag == "--threads") opt.threads = std::stoi(v);
    else if (flag == "--scale") opt.scale = std::stod(v);
    else if (flag == "--play-seconds") opt.play_seconds = std::stod(v);
    else if (flag == "--ramp-seconds") opt.ramp_seconds = std::stod(v);
    else if (flag == "--warmup-seconds") opt.warmup_seconds = std::stod(v);
    else if (flag == "--lobby-seconds") opt.lobby_seconds = std::stod(v);
    else if (flag == "--stuck-seconds") opt.stuck_seconds = std::stod(v);
    else if (flag == "--pg-data") opt.pg_data = v;
    else if (flag == "--json") opt.json = v;
    else if (flag == "--timeline") opt.timeline = std::stoi(v);
    else if (flag == "--drop-boards") opt.drop_boards = std::stoi(v);
    else if (flag == "--drop-records") opt.drop_records = std::stoi(v);
    else if (flag == "--expect-lost") opt.expect_lost = std::stoi(v);
    else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (opt.nodes < 1 || opt.duels < 1 || opt.threads < 1) return 2;
  if (opt.nodes > 1 && opt.store.empty()) {
    std::fprintf(stderr, "several nodes need a shared store (--store postgresql://...)\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  const auto dir = std::filesystem::temp_directory_path() / ("hf_duel_load_" + std::to_string(getpid()));
  std::vector<Node> nodes(opt.nodes);
  for (int k = 0; k < opt.nodes; ++k) {
    nodes[k].dir = (dir / ("node" + std::to_string(k + 1))).string();
    nodes[k].log = nodes[k].dir + "/server.log";
    nodes[k].port = FreePort();
    std::filesystem::create_directories(nodes[k].dir);
    if (!nodes[k].Start()) {
      std::fprintf(stderr, "node %d did not start; see %s\n", k + 1, nodes[k].log.c_str());
      for (auto& n : nodes) n.Stop();
      return 1;
    }
    run.ports.push_back(nodes[k].port);
  }
  pid_t postmaster = 0;
  if (!opt.pg_data.empty()) {
    std::ifstream in(opt.pg_data + "/postmaster.pid");
    long pid = 0;
    if (in >> pid) postmaster = static_cast<pid_t>(pid);
  }

  run.drop_boards = opt.drop_boards;
  run.drop_records = opt.drop_records;
  const int threads = std::min(opt.threads, opt.duels);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) workers.push_back(std::make_unique<Worker>());
  std::vector<Player*> players;
  for (int i = 0; i < opt.duels; ++i) {
    Worker& w = *workers[i % threads];
    auto pair = std::make_unique<Pair>();
    pair->w = &w;
    pair->index = i;
    pair->watchdog = std::make_unique<net::steady_timer>(w.io);
    for (int k = 0; k < 2; ++k) {
      Player& p = pair->p[k];
      p.w = &w;
      p.pair = pair.get();
      p.slot = k;
      p.node = (i + k) % opt.nodes;
      p.rng.seed(static_cast<uint32_t>(i * 2 + k + 1) ^ static_cast<uint32_t>(getpid()));
      players.push_back(&p);
    }
    w.pairs.push_back(std::move(pair));
  }
  // Sign-ups spread over the ramp; the duels run from its end for --seconds.
  const auto begin = Clock::now();
  run.duels_from = begin + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(opt.ramp_seconds + opt.warmup_seconds));
  run.deadline = run.duels_from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opt.seconds));
  for (auto& w : workers) {
    Worker* wp = w.get();
    for (auto& pair : wp->pairs) {
      const double at = opt.ramp_seconds * static_cast<double>(pair->index) / opt.duels;
      auto t = std::make_shared<net::steady_timer>(wp->io);
      t->expires_at(begin + std::chrono::microseconds(static_cast<int64_t>(1e6 * at)));
      Pair* pp = pair.get();
      t->async_wait([t, pp](beast::error_code) {
        pp->p[0].Start();
        pp->p[1].Start();
      });
    }
  }
  std::atomic<bool> stop_workers{false};
  for (auto& w : workers) {
    Worker* wp = w.get();
    wp->thread = std::thread([wp, &stop_workers] {
      auto guard = net::make_work_guard(wp->io);
      while (!stop_workers) wp->io.run_for(std::chrono::milliseconds(50));
    });
  }
  // Figures are taken from the ramp's end to the deadline.
  std::this_thread::sleep_until(run.duels_from);
  run.measuring = true;
  for (auto& n : nodes) {
    n.cpu_start = CpuSecondsOf(n.pid);
    n.threads_start = ThreadCpuSeconds(n.pid);
  }
  long pg_rss = 0;
  const double pg_start = postmaster ? ClusterCpuSeconds(postmaster, &pg_rss) : 0;
  const double own_start = OwnCpuSeconds();
  long pg_rss_max = 0;
  // Each node's CPU seconds and RSS at every second of the window, for the timeline.
  std::vector<std::vector<double>> cpu_at(nodes.size());
  std::vector<std::vector<long>> rss_at(nodes.size());
  while (Clock::now() < run.deadline) {
    for (size_t k = 0; k < nodes.size(); ++k) {
      const int second = WindowSecond();
      while (static_cast<int>(cpu_at[k].size()) <= second) {
        cpu_at[k].push_back(CpuSecondsOf(nodes[k].pid));
        rss_at[k].push_back(StatusKb(nodes[k].pid, "VmRSS:"));
      }
    }
    for (auto& n : nodes) n.rss_max_kb = std::max(n.rss_max_kb, StatusKb(n.pid, "VmRSS:"));
    if (postmaster) {
      ClusterCpuSeconds(postmaster, &pg_rss);
      pg_rss_max = std::max(pg_rss_max, pg_rss);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  for (auto& n : nodes) {
    n.cpu_end = CpuSecondsOf(n.pid);
    n.rss_end_kb = StatusKb(n.pid, "VmRSS:");
    for (const auto& [tid, cpu] : ThreadCpuSeconds(n.pid)) {
      auto it = n.threads_start.find(tid);
      n.busiest_thread = std::max(n.busiest_thread, cpu - (it == n.threads_start.end() ? 0 : it->second));
    }
  }
  const double pg_end = postmaster ? ClusterCpuSeconds(postmaster, &pg_rss) : 0;
  const double own_end = OwnCpuSeconds();
  const double window = opt.seconds;
  // Writes and duels are counted in the window only; the duels under way
  // finish (and are checked) but no new ones start.
  run.measuring = false;
  const auto drain_until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(opt.stuck_seconds + 5));
  while (run.pairs_idle.load() < opt.duels && Clock::now() < drain_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The last replies.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop_workers = true;
  for (auto& w : workers) w->thread.join();
  int64_t unfinished_pairs = opt.duels - run.pairs_idle.load();
  for (auto& w : workers) {
    for (auto& pair : w->pairs) {
      pair->stopped = true;
      for (auto& p : pair->p)
        if (p.c) p.c->Close();
    }
    w->io.restart();
    w->io.run_for(std::chrono::milliseconds(300));
  }
  Stats total;
  for (auto& w : workers) total.Merge(w->stats);

  for (auto& n : nodes) n.Stop();
  // The first node again, on the same store: what it loads is what the store kept.
  Check check;
  bool checked = false;
  nodes[0].port = FreePort();
  if (nodes[0].Start()) {
    checked = CheckRecords(nodes[0].port, players, &check);
    nodes[0].Stop();
  }
  for (int64_t d : total.lost_in_play) check.lost.insert(d);

  const double p50 = Percentile(total.heard_ms, 0.5), p99 = Percentile(total.heard_ms, 0.99);
  const double a50 = Percentile(total.ack_ms, 0.5), a99 = Percentile(total.ack_ms, 0.99);
  std::printf("| duel load: %d duels (%d connections), %d node(s), %s, %.0f s | |\n|---|---|\n", opt.duels,
              2 * opt.duels, opt.nodes, opt.store.empty() ? "SQLite" : "PostgreSQL", window);
  std::printf("| players signed in and in the lobby | %lld of %d |\n", static_cast<long long>(total.players_ready),
              2 * opt.duels);
  std::printf("| write-to-listener latency | p50 %.2f ms, p99 %.2f ms (%zu writes heard) |\n", p50, p99,
              total.heard_ms.size());
  std::printf("| write acknowledged (send to reply) | p50 %.2f ms, p99 %.2f ms |\n", a50, a99);
  std::printf("| throughput | %.0f writes/s, %.0f reads/s, %.1f duels/min (%lld started, %lld finished in the window) |\n",
              total.writes / window, total.reads / window, 60.0 * total.duels_finished / window,
              static_cast<long long>(total.duels_started), static_cast<long long>(total.duels_finished));
  for (int k = 0; k < opt.nodes; ++k)
    std::printf("| node %d | CPU %.0f%% of one core (its busiest thread %.0f%%), RSS max %.0f MiB (end %.0f MiB) |\n",
                k + 1, 100 * (nodes[k].cpu_end - nodes[k].cpu_start) / window, 100 * nodes[k].busiest_thread / window,
                nodes[k].rss_max_kb / 1024.0, nodes[k].rss_end_kb / 1024.0);
  if (postmaster)
    std::printf("| PostgreSQL (all its processes) | CPU %.0f%% of one core, RSS sum max %.0f MiB |\n",
                100 * (pg_end - pg_start) / window, pg_rss_max / 1024.0);
  std::printf("| load generator | CPU %.0f%% of one core, %d threads |\n", 100 * (own_end - own_start) / window, threads);
  std::printf("| lost duel results | %zu (%lld half not read in play; %lld of %lld records differ from what was acknowledged; %s) |\n",
              check.lost.size(), static_cast<long long>(total.lost_in_play.size()),
              static_cast<long long>(check.records_differing), static_cast<long long>(check.players),
              checked ? "read back through a node started afresh on the store" : "NOT CHECKED: the read-back failed");
  std::printf("| refused requests | %lld (duel feed writes %lld) |\n", static_cast<long long>(total.refused),
              static_cast<long long>(total.feed_refused));
  std::printf("| duel feed lines added, of them run beside another add (a line may be overwritten, as in the game) | %lld, %lld |\n",
              static_cast<long long>(total.feed_adds), static_cast<long long>(total.feed_overlaps));
  for (const auto& [k, n] : total.refusals) std::printf("|   %s | %lld |\n", k.c_str(), static_cast<long long>(n));
  std::printf("| duels given up (not done in %.0f s), pairs still busy at the end | %lld, %lld |\n", opt.stuck_seconds,
              static_cast<long long>(total.duels_timed_out), static_cast<long long>(unfinished_pairs));
  std::printf("| lobby misses, late answers, bad reads, disconnects, unparsed messages | %lld, %lld, %lld, %lld, %lld |\n",
              static_cast<long long>(total.lobby_misses), static_cast<long long>(total.invites_late),
              static_cast<long long>(total.boards_bad), static_cast<long long>(total.disconnects),
              static_cast<long long>(total.parse_errors));
  for (const auto& e : check.examples) std::printf("|   differs: %s | |\n", e.c_str());
  if (opt.timeline > 0) {
    // The window in slices: when the latency grew, and how many writes went through.
    std::printf("\n| from s | writes acked | ack p50 / p99 ms | heard | heard p50 / p99 / max ms | node CPU %% / RSS MiB |\n|---|---|---|---|---|---|\n");
    for (int from = 0; from < static_cast<int>(window); from += opt.timeline) {
      std::vector<double> a, h;
      for (size_t i = 0; i < total.ack_ms.size(); ++i)
        if (total.ack_at[i] >= from && total.ack_at[i] < from + opt.timeline) a.push_back(total.ack_ms[i]);
      for (size_t i = 0; i < total.heard_ms.size(); ++i)
        if (total.heard_at[i] >= from && total.heard_at[i] < from + opt.timeline) h.push_back(total.heard_ms[i]);
      std::string cpu;
      for (size_t k = 0; k < nodes.size(); ++k) {
        const auto& c = cpu_at[k];
        if (c.empty()) continue;
        const size_t a0 = std::min(c.size() - 1, static_cast<size_t>(from));
        const size_t a1 = std::min(c.size() - 1, static_cast<size_t>(from + opt.timeline));
        char part[64];
        std::snprintf(part, sizeof part, "%s%.0f / %.0f", k ? ", " : "", a1 > a0 ? 100 * (c[a1] - c[a0]) / (a1 - a0) : 0.0,
                      rss_at[k][a1] / 1024.0);
        cpu += part;
      }
      std::printf("| %d | %zu | %.1f / %.1f | %zu | %.1f / %.1f / %.1f | %s |\n", from, a.size(), Percentile(a, 0.5),
                  Percentile(a, 0.99), h.size(), Percentile(h, 0.5), Percentile(h, 0.99), Percentile(h, 1.0),
                  cpu.c_str());
    }
  }
  if (!opt.json.empty()) {
    Json j = {{"duels", opt.duels}, {"nodes", opt.nodes}, {"seconds", window},
              {"heard_p50_ms", p50}, {"heard_p99_ms", p99}, {"ack_p50_ms", a50}, {"ack_p99_ms", a99},
              {"writes_per_s", total.writes / window}, {"duels_per_min", 60.0 * total.duels_finished / window},
              {"duels_finished", total.duels_finished}, {"lost", check.lost.size()}, {"refused", total.refused},
              {"feed_refused", total.feed_refused}, {"feed_adds", total.feed_adds}, {"feed_overlaps", total.feed_overlaps},
              {"timed_out", total.duels_timed_out}, {"checked", checked}};
    for (int k = 0; k < opt.nodes; ++k)
      j["node" + std::to_string(k + 1)] = {{"cpu_pct", 100 * (nodes[k].cpu_end - nodes[k].cpu_start) / window},
                                           {"busiest_thread_pct", 100 * nodes[k].busiest_thread / window},
                                           {"rss_max_mib", nodes[k].rss_max_kb / 1024.0}};
    if (postmaster) j["postgres_cpu_pct"] = 100 * (pg_end - pg_start) / window;
    std::ofstream(opt.json) << j.dump(2) << "\n";
  }
  std::error_code ec;
  std::fflush(stdout);
  if (opt.expect_lost < 0) {
    if (opt.keep_logs) std::printf("logs: %s\n", dir.c_str());
    else std::filesystem::remove_all(dir, ec);
    _exit(0);  // the connections and timers go with the process
  }
  // For the test: the exact loss count, nothing refused, every player in,
  // at least one duel done, nothing left unparsed.
  const bool pass = checked && static_cast<int>(check.lost.size()) == opt.expect_lost && total.refused == 0 &&
                    total.parse_errors == 0 && total.players_ready == 2 * opt.duels && total.duels_finished > 0 &&
                    total.duels_timed_out == 0 && total.boards_bad == 0;
  if (pass) std::filesystem::remove_all(dir, ec);
  else std::fprintf(stderr, "duel load check failed (logs kept in %s)\n", dir.c_str());
  std::fflush(stderr);
  _exit(pass ? 0 : 1);
}
