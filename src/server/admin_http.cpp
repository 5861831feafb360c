#include "server/admin_http.hpp"

#include "platform/engine/log.hpp"
#include "server/protocol.hpp"

#include <utility>  // before Asio: its awaitable.hpp needs std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>

namespace hf::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr const char* kCookie = "hf_admin";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX and, in forms and queries, '+' for a space. A broken escape stays as it is.
std::string Decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

std::map<std::string, std::string> ParsePairs(std::string_view text) {
  std::map<std::string, std::string> out;
  size_t from = 0;
  while (from <= text.size()) {
    size_t amp = text.find('&', from);
    if (amp == std::string_view::npos) amp = text.size();
    const std::string_view pair = text.substr(from, amp - from);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        out[Decode(pair, true)] = "";
      } else {
        out[Decode(pair.substr(0, eq), true)] = Decode(pair.substr(eq + 1), true);
      }
    }
    from = amp + 1;
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ValidName(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' && c != '@') return false;
  return true;
}

bool ValidToken(const std::string& s) {
  if (s.size() < 32 || s.size() > 256) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

// The scheme, host and port of a URL ("http://a:1/x" → "http://a:1").
std::string OriginOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return Lower(url.substr(0, end));
}

// A value of the Cookie header.
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t from = 0;
  while (from < header.size()) {
    size_t semi = header.find(';', from);
    if (semi == std::string::npos) semi = header.size();
    std::string pair = header.substr(from, semi - from);
    const size_t first = pair.find_first_not_of(' ');
    if (first != std::string::npos) pair = pair.substr(first);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    from = semi + 1;
  }
  return {};
}

// Equal 64-character hex hashes, in time that does not depend on where they differ.
bool SameHash(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Logs the first of a kind of line, then at most one every ten seconds with a count of the rest.
class QuietLog {
 public:
  void Warn(const std::string& line) {
    const auto now = std::chrono::steady_clock::now();
    if (last_ != std::chrono::steady_clock::time_point{} && now - last_ < std::chrono::seconds(10)) {
      ++quiet_;
      return;
    }
    log::Warning(line + (quiet_ ? " (and " + std::to_string(quiet_) + " more since the last such line)" : ""));
    last_ = now;
    quiet_ = 0;
  }

 private:
  std::chrono::steady_clock::time_point last_{};
  size_t quiet_ = 0;
};

}  // namespace

// ------------------------------------------------------------ requests and responses

std::string AdminRequest::Param(const std::string& name, const std::string& fallback) const {
  auto it = query.find(name);
  return it == query.end() ? fallback : it->second;
}

std::string AdminRequest::Header(const std::string& name) const {
  auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

std::map<std::string, std::string> AdminRequest::Form() const { return ParsePairs(body); }

AdminResponse AdminResponse::Text(int status, std::string body) {
  AdminResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}
AdminResponse AdminResponse::Json(int status, std::string json_text) {
  AdminResponse r = Text(status, std::move(json_text));
  r.content_type = "application/json";
  return r;
}
AdminResponse AdminResponse::Html(int status, std::string html) {
  AdminResponse r = Text(status, std::move(html));
  r.content_type = "text/html; charset=utf-8";
  return r;
}
AdminResponse AdminResponse::Redirect(std::string location) {
  AdminResponse r = Text(303, "");
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// ------------------------------------------------------------ addresses and tokens

bool AdminServer::ParseAddress(const std::string& text, std::string* address, uint16_t* port, std::string* error) {
  std::string host = "127.0.0.1", port_text = text;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    port_text = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  }
  if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port_text) > 65535) {
    *error = "--admin takes PORT or ADDR:PORT, not \"" + text + "\"";
    return false;
  }
  beast::error_code ec;
  const auto parsed = net::ip::make_address(host, ec);
  if (ec) {
    *error = "--admin: \"" + host + "\" is not an IP address";
    return false;
  }
  *address = parsed.to_string();
  *port = static_cast<uint16_t>(std::stoul(port_text));
  return true;
}

bool AdminServer::SameSocket(const std::string& a, const std::string& b) {
  std::string address_a, address_b, ignored;
  uint16_t port_a = 0, port_b = 0;
  if (!ParseAddress(a, &address_a, &port_a, &ignored) || !ParseAddress(b, &address_b, &port_b, &ignored)) return false;
  if (port_a == 0 || port_a != port_b) return false;
  beast::error_code ec;
  const auto x = net::ip::make_address(address_a, ec), y = net::ip::make_address(address_b, ec);
  return x == y || x.is_unspecified() || y.is_unspecified();
}

bool AdminServer::LoadTokens(const std::filesystem::path& file, std::vector<Operator>* operators, bool* made,
                             std::string* error) {
  *made = false;
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // Made with its final permissions, whatever the umask, and never over another file.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      *error = "cannot make the operator token file " + file.string() + ": " + std::strerror(errno);
      return false;
    }
    std::string token = NewSessionToken();
    const std::string text =
        "# The operator tokens of harfiyen-server's admin address, one \"NAME TOKEN\" a line.\n"
        "# Keep this file readable by its owner only (chmod 600).\noperator " +
        token + "\n";
    sodium_memzero(token.data(), token.size());
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
      *error = "cannot write the operator token file " + file.string() + ": " + std::strerror(errno);
      std::filesystem::remove(file);
      return false;
    }
    *made = true;
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    *error = "cannot read the operator token file " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "the operator token file " + file.string() + " is not a regular file";
    return false;
  }
  if (st.st_mode & 077) {
    ::close(fd);
    *error = "the operator token file " + file.string() + " can be read by others than its owner; chmod 600 it";
    return false;
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
    if (text.size() > (1u << 20)) break;
  }
  sodium_memzero(chunk, sizeof chunk);
  ::close(fd);
  operators->clear();
  size_t line_no = 0, from = 0;
  bool ok = true;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t space = line.find_first_of(" \t", first);
    const size_t token_at = space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
    std::string name = line.substr(first, space == std::string::npos ? std::string::npos : space - first);
    std::string token = token_at == std::string::npos ? std::string() : line.substr(token_at);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    if (!ValidName(name) || !ValidToken(token)) {
      // Never the line itself: it may hold a token.
      *error = "the operator token file " + file.string() + ", line " + std::to_string(line_no) +
               ": not \"NAME TOKEN\" (a name of letters, digits and . _ - @; a token of 32 to 256 letters, digits, _ and -)";
      ok = false;
    } else {
      operators->push_back({name, HashToken(token)});
    }
    sodium_memzero(line.data(), line.size());
    sodium_memzero(token.data(), token.size());
    if (!ok) break;
  }
  sodium_memzero(text.data(), text.size());
  if (ok && operators->empty()) {
    *error = "the operator token file " + file.string() + " holds no \"NAME TOKEN\" line";
    ok = false;
  }
  if (!ok) operators->clear();
  return ok;
}

std::string AdminServer::FirstToken(const std::filesystem::path& file, std::string* error) {
  std::vector<Operator> operators;
  bool made = false;
  if (!LoadTokens(file, &operators, &made, error)) return {};
  // LoadTokens checked the file; read the first token again, in the clear, for the caller only.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read the operator token file " + file.string() + ": " + std::strerror(errno);
    return {};
  }
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0 && text.size() <= (1u << 20);)
    text.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  std::string token;
  size_t from = 0;
  while (from < text.size() && token.empty()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t space = line.find_first_of(" \t", first);
    const size_t at = line.find_first_not_of(" \t", space);
    const size_t stop = line.find_first_of(" \t\r", at);
    token = line.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
  }
  sodium_memzero(text.data(), text.size());
  return token;
}

// ------------------------------------------------------------ the server

struct AdminServer::Impl {
  Impl(AdminOptions o, AdminPost n) : options(std::move(o)), network(std::move(n)) {}

  struct Session {
    std::string name;
    std::chrono::steady_clock::time_point until;
  };

  AdminOptions options;
  AdminPost network;
  std::vector<std::shared_ptr<const AdminRoute>> routes;
  std::string sign_in_page;
  std::vector<Operator> operators;
  std::set<std::string> origins;  // lower-cased "http://host:port"
  std::string origin;
  // Touched on the admin thread only.
  std::unordered_map<std::string, Session> sessions;  // by the hash of their cookie
  size_t open = 0;
  QuietLog refused_log, auth_log;
  std::array<std::atomic<uint64_t>, static_cast<size_t>(Refused::kCount)> refusals{};
  void Count(Refused r) { refusals[static_cast<size_t>(r)].fetch_add(1, std::memory_order_relaxed); }

  net::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::atomic<uint16_t> port{0};
  bool running = false;

  std::shared_ptr<const AdminRoute> Find(const std::string& path, const std::string& method, std::string* allow) const {
    std::shared_ptr<const AdminRoute> best;
    size_t best_len = 0;
    allow->clear();
    for (const auto& r : routes) {
      const bool prefix = r->path.size() >= 2 && r->path.compare(r->path.size() - 2, 2, "/*") == 0;
      const bool match = prefix ? path.compare(0, r->path.size() - 1, r->path, 0, r->path.size() - 1) == 0
                                : path == r->path;
      if (!match) continue;
      const size_t len = prefix ? r->path.size() - 1 : r->path.size() + 1;  // an exact path wins
      if (r->method != method) {
        if (allow->find(r->method) == std::string::npos) *allow += (allow->empty() ? "" : ", ") + r->method;
        continue;
      }
      if (len > best_len) {
        best = r;
        best_len = len;
      }
    }
    return best;
  }

  // The operator a request signs in as ("" when none); `by_cookie` says how.
  std::string Authenticate(const AdminRequest& req, bool* by_cookie) {
    *by_cookie = false;
    const std::string auth = req.Header("authorization");
    if (auth.size() > 7 && Lower(auth.substr(0, 7)) == "bearer ") {
      std::string token = auth.substr(7);
      const std::string hash = HashToken(token);
      sodium_memzero(token.data(), token.size());
      std::string who;
      for (const Operator& o : operators)  // every one compared: the time says nothing of which
        if (SameHash(o.token_hash, hash) && who.empty()) who = o.name;
      return who;
    }
    const std::string cookie = CookieValue(req.Header("cookie"), kCookie);
    if (cookie.empty()) return {};
    auto it = sessions.find(HashToken(cookie));
    if (it == sessions.end()) return {};
    if (std::chrono::steady_clock::now() >= it->second.until) {
      sessions.erase(it);
      return {};
    }
    *by_cookie = true;
    return it->second.name;
  }

  // True when the request comes from the admin address's own pages; one
  // without Origin or Referer (a command, not a browser) only when it
  // brings the token itself.
  bool SameOrigin(const AdminRequest& req, bool by_cookie) const {
    std::string from = req.Header("origin");
    if (from.empty()) from = OriginOf(req.Header("referer"));
    if (from.empty()) return !by_cookie;
    return origins.count(Lower(from)) > 0;
  }

  AdminResponse SignIn(const AdminRequest& req) {
    const auto form = req.Form();
    auto it = form.find("token");
    std::string token = it == form.end() ? std::string() : it->second;
    const std::string hash = HashToken(token);
    sodium_memzero(token.data(), token.size());
    std::string who;
    for (const Operator& o : operators)
      if (SameHash(o.token_hash, hash) && who.empty()) who = o.name;
    std::string next = form.count("next") ? form.at("next") : "/";
    // Only a page of this address: "/x", never "//elsewhere".
    if (next.empty() || next[0] != '/' || (next.size() > 1 && (next[1] == '/' || next[1] == '\\'))) next = "/";
    if (who.empty()) {
      Count(Refused::Unauthenticated);
      auth_log.Warn("server: admin sign-in from " + req.peer + " with a wrong operator token");
      if (!sign_in_page.empty()) return AdminResponse::Redirect(sign_in_page + "?failed=1");
      return AdminResponse::Text(401, "the operator token is wrong\n");
    }
    // Full: the one closest to its end goes.
    while (sessions.size() >= std::max<size_t>(1, options.max_sessions)) {
      auto oldest = sessions.begin();
      for (auto s = sessions.begin(); s != sessions.end(); ++s)
        if (s->second.until < oldest->second.until) oldest = s;
      sessions.erase(oldest);
    }
    const std::string cookie = NewSessionToken();
    sessions[HashToken(cookie)] = {who, std::chrono::steady_clock::now() + std::chrono::milliseconds(options.session_ms)};
    log::Info("server: operator " + who + " signed in to the admin console from " + req.peer);
    AdminResponse r = AdminResponse::Redirect(next);
    r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + cookie + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                             std::to_string(options.session_ms / 1000));
    return r;
  }

  AdminResponse SignOut(const AdminRequest& req) {
    const std::string cookie = CookieValue(req.Header("cookie"), kCookie);
    if (!cookie.empty()) sessions.erase(HashToken(cookie));
    AdminResponse r = AdminResponse::Redirect(sign_in_page.empty() ? "/" : sign_in_page);
    r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    return r;
  }

  void Accept();
};

namespace {

// One admin connection: requests one after the other, each bounded in size
// and in time, then answered by its route.
class AdminConnection : public std::enable_shared_from_this<AdminConnection> {
 public:
  AdminConnection(AdminServer::Impl& server, tcp::socket socket, std::string peer)
      : server_(server), stream_(std::move(socket)), peer_(std::move(peer)) {}
  ~AdminConnection() { --server_.open; }

  void Read() {
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(server_.options.max_header_bytes));
    parser_->body_limit(server_.options.max_body_bytes);
    // The whole request, however slowly its bytes come.
    stream_.expires_after(std::chrono::milliseconds(server_.options.request_ms));
    auto self = shared_from_this();
    http::async_read(stream_, buffer_, *parser_, [self](beast::error_code ec, size_t) { self->Got(ec); });
  }

 private:
  void Got(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof)
      return Close();
    if (ec == http::error::header_limit || ec == http::error::body_limit) {
      server_.Count(AdminServer::Refused::TooLarge);
      return Refuse(ec == http::error::header_limit ? 431 : 413, ec == http::error::header_limit
                                                                    ? "the request's header is too large\n"
                                                                    : "the request's body is too large\n");
    }
    if (ec) {
      server_.Count(AdminServer::Refused::BadRequest);
      return Refuse(400, "the request cannot be read as HTTP/1.1\n");
    }
    stream_.expires_never();
    auto& msg = parser_->get();
    keep_alive_ = msg.keep_alive();
    AdminRequest req;
    req.method = std::string(msg.method_string());
    const std::string target(msg.target());
    const size_t q = target.find('?');
    req.path = Decode(target.substr(0, q), false);
    if (q != std::string::npos) req.query = ParsePairs(std::string_view(target).substr(q + 1));
    for (const auto& field : msg) req.headers[Lower(std::string(field.name_string()))] = std::string(field.value());
    req.body = std::move(msg.body());
    req.peer = peer_;
    Dispatch(std::move(req));
  }

  void Dispatch(AdminRequest req) {
    auto& s = server_;
    if (req.path == "/signin" || req.path == "/signout") {
      if (req.method != "POST") return Answer(MethodNotAllowed("POST"));
      // Another site's page must not sign the operator's browser in or out either.
      std::string from = req.Header("origin");
      if (from.empty()) from = OriginOf(req.Header("referer"));
      if (!from.empty() && !s.origins.count(Lower(from))) return Answer(CrossSite(req));
      return Answer(req.path == "/signin" ? s.SignIn(req) : s.SignOut(req));
    }
    std::string allow;
    std::shared_ptr<const AdminRoute> route = s.Find(req.path, req.method, &allow);
    if (!route) {
      if (!allow.empty()) return Answer(MethodNotAllowed(allow));
      return Answer(AdminResponse::Text(404, "no such page\n"));
    }
    bool by_cookie = false;
    req.operator_name = s.Authenticate(req, &by_cookie);
    if (route->access != AdminAccess::Open && req.operator_name.empty()) {
      s.Count(AdminServer::Refused::Unauthenticated);
      s.auth_log.Warn("server: admin request " + req.method + " " + req.path.substr(0, 80) + " from " + req.peer +
                      " without a valid operator token; refused");
      const bool browser = req.Header("accept").find("text/html") != std::string::npos;
      if (browser && req.method == "GET" && !s.sign_in_page.empty() && req.path != s.sign_in_page)
        return Answer(AdminResponse::Redirect(s.sign_in_page));
      AdminResponse r = AdminResponse::Text(401, "this needs the operator token\n");
      r.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"harfiyen-server\"");
      return Answer(std::move(r));
    }
    if (route->access == AdminAccess::OperatorChange && !s.SameOrigin(req, by_cookie)) return Answer(CrossSite(req));
    Run(std::move(route), std::move(req));
  }

  AdminResponse CrossSite(const AdminRequest& req) {
    server_.Count(AdminServer::Refused::CrossSite);
    server_.auth_log.Warn("server: admin request " + req.method + " " + req.path.substr(0, 80) + " from " + req.peer +
                          " came from another site's page; refused");
    return AdminResponse::Text(403, "refused: the request does not come from the admin address's own pages\n");
  }

  static AdminResponse MethodNotAllowed(const std::string& allow) {
    AdminResponse r = AdminResponse::Text(405, "this page does not take that method\n");
    r.headers.emplace_back("Allow", allow);
    return r;
  }

  void Run(std::shared_ptr<const AdminRoute> route, AdminRequest req) {
    // Answered once: by the handler, or by the timeout, whichever comes first.
    struct Once {
      std::atomic<bool> done{false};
    };
    auto once = std::make_shared<Once>();
    auto self = shared_from_this();
    net::io_context& io = server_.io;
    AdminReply reply = [once, self, &io](AdminResponse r) {
      if (once->done.exchange(true)) return;
      net::post(io, [self, r = std::move(r)]() mutable { self->Answer(std::move(r)); });
    };
    timer_.expires_after(std::chrono::milliseconds(route->timeout_ms));
    timer_.async_wait([once, self, route](beast::error_code ec) {
      if (ec || once->done.exchange(true)) return;
      self->Answer(route->on_timeout);
    });
    auto call = [route, req = std::move(req), reply]() mutable {
      try {
        route->handler(req, reply);
      } catch (const std::exception& e) {
        log::Error("server: admin page " + req.path + " failed: " + e.what());
        reply(AdminResponse::Text(500, "the server could not answer that\n"));
      }
    };
    if (route->runs == AdminRuns::OnAdmin) {
      call();
    } else {
      server_.network(std::move(call));
    }
  }

  void Refuse(int status, std::string text) {
    keep_alive_ = false;
    Answer(AdminResponse::Text(status, std::move(text)));
  }

  void Answer(AdminResponse r) {
    timer_.cancel();
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), 11);
    res->set(http::field::server, "harfiyen-server");
    res->set(http::field::content_type, r.content_type);
    res->set(http::field::cache_control, "no-store");
    res->set("X-Content-Type-Options", "nosniff");
    res->set("X-Frame-Options", "DENY");
    res->set("Referrer-Policy", "same-origin");
    res->set("Content-Security-Policy", "frame-ancestors 'none'");
    for (auto& [name, value] : r.headers) res->insert(name, value);
    res->body() = std::move(r.body);
    res->keep_alive(keep_alive_);
    res->prepare_payload();
    // A reader that does not take the answer is cut off as a slow sender is.
    stream_.expires_after(std::chrono::milliseconds(server_.options.request_ms));
    auto self = shared_from_this();
    http::async_write(stream_, *res, [self, res](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      if (!self->keep_alive_) return self->Linger();
      self->Read();
    });
  }

  // After the last answer: nothing more is sent, and what the client still
  // sends is read and dropped for a moment (a bounded amount), so that the
  // answer is not lost to a reset when the connection closes on unread bytes.
  void Linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::milliseconds(std::min(server_.options.request_ms, 1000)));
    Drain();
  }
  void Drain() {
    auto self = shared_from_this();
    stream_.async_read_some(net::buffer(discard_), [self](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > (size_t{1} << 20)) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  AdminServer::Impl& server_;
  beast::tcp_stream stream_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  net::steady_timer timer_{stream_.get_executor()};
  bool keep_alive_ = false;
  std::array<char, 4096> discard_;
  size_t drained_ = 0;
};

}  // namespace

void AdminServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: a moment, then again.
      auto retry = std::make_shared<net::steady_timer>(io, std::chrono::milliseconds(100));
      retry->async_wait([this, retry](beast::error_code) {
        if (acceptor.is_open()) Accept();
      });
      return;
    }
    beast::error_code ignored;
    const auto peer = socket.remote_endpoint(ignored);
    if (ignored) return Accept();
    if (open >= options.max_connections) {
      Count(Refused::Connections);
      refused_log.Warn("server: refused an admin connection from " + peer.address().to_string() + ": " +
                       std::to_string(open) + " are open, the most allowed");
      socket.close(ignored);
      return Accept();
    }
    ++open;
    std::make_shared<AdminConnection>(*this, std::move(socket), peer.address().to_string())->Read();
    Accept();
  });
}

AdminServer::AdminServer(AdminOptions options, AdminPost network)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(network))) {}

AdminServer::~AdminServer() { Stop(); }

void AdminServer::SetSignInPage(std::string path) { impl_->sign_in_page = std::move(path); }

bool AdminServer::Route(AdminRoute route) {
  if (impl_->running || !route.handler || route.path.empty() || route.path[0] != '/') return false;
  if (route.method != "GET" && route.method != "POST") return false;
  if (route.access == AdminAccess::OperatorChange && route.method == "GET") return false;
  if (route.path == "/signin" || route.path == "/signout") return false;
  for (const auto& r : impl_->routes)
    if (r->path == route.path && r->method == route.method) return false;
  impl_->routes.push_back(std::make_shared<const AdminRoute>(std::move(route)));
  return true;
}

bool AdminServer::Route(std::string method, std::string path, AdminAccess access, AdminHandler handler) {
  AdminRoute r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.access = access;
  r.handler = [h = std::move(handler)](const AdminRequest& req, const AdminReply& reply) { reply(h(req)); };
  return Route(std::move(r));
}

bool AdminServer::Start(std::string* error) {
  Impl& m = *impl_;
  std::string address;
  uint16_t wanted = 0;
  if (!ParseAddress(m.options.listen, &address, &wanted, error)) return false;
  if (m.options.token_file.empty()) {
    *error = "the admin address needs a file for the operator token (--admin-token-file, or a data folder)";
    return false;
  }
  bool made = false;
  if (!LoadTokens(m.options.token_file, &m.operators, &made, error)) return false;
  beast::error_code ec;
  const auto ip = net::ip::make_address(address, ec);
  const tcp::endpoint endpoint(ip, wanted);
  m.acceptor.open(endpoint.protocol(), ec);
  if (!ec) m.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) m.acceptor.bind(endpoint, ec);
  if (!ec) m.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on the admin address " + m.options.listen + ": " + ec.message();
    return false;
  }
  m.port = m.acceptor.local_endpoint().port();
  const std::string host = ip.is_v6() ? "[" + address + "]" : address;
  m.origin = "http://" + host + ":" + std::to_string(m.port);
  m.origins.insert(Lower(m.origin));
  if (ip.is_loopback()) {
    m.origins.insert("http://localhost:" + std::to_string(m.port));
    if (ip.is_v4()) m.origins.insert("http://[::1]:" + std::to_string(m.port));
  }
  for (const auto& o : m.options.extra_origins) m.origins.insert(Lower(OriginOf(o + "/")));
  m.running = true;
  m.Accept();
  m.thread = std::thread([&m] {
    for (;;) {
      try {
        m.io.run();
        return;
      } catch (const std::exception& e) {
        log::Error(std::string("server: admin address: ") + e.what());
      }
    }
  });
  log::Info("server: admin address " + m.origin + (made ? " (a new operator token was written to " : " (operator tokens in ") +
            m.options.token_file.string() + ")");
  if (!ip.is_loopback())
    log::Warning("server: the admin address is not on loopback: its metrics and health pages are open to " +
                 std::string(ip.is_unspecified() ? "every network" : "the network of " + address));
  return true;
}

void AdminServer::Stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  m.running = false;
  net::post(m.io, [&m] {
    beast::error_code ignored;
    m.acceptor.close(ignored);
  });
  m.io.stop();
  if (m.thread.joinable()) m.thread.join();
}

uint16_t AdminServer::Port() const { return impl_->port; }

std::array<uint64_t, static_cast<size_t>(AdminServer::Refused::kCount)> AdminServer::Refusals() const {
  std::array<uint64_t, static_cast<size_t>(Refused::kCount)> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = impl_->refusals[i].load(std::memory_order_relaxed);
  return out;
}
std::string AdminServer::Origin() const { return impl_->origin; }

}  // namespace hf::server
