#pragma once
// The operator's side of a node: a small HTTP/1.1 server on an address of its
// own (--admin, loopback unless told otherwise), never the game's port. It
// serves the metrics, health checks and the moderation console and commands.
//
// Threads. The admin server has its own acceptor and its own thread, so that
// whatever a local client does to it (floods it, never finishes a request)
// costs the game's network thread nothing: requests are read, bounded and
// authenticated there. A route's handler runs where its route says
// (AdminRuns):
//   - OnNetwork (the default): posted to the game server's network thread,
//     the one thread that owns the tree store, the backend, the sessions and
//     the connection book. A handler there may read and write all of them as
//     the protocol's handlers do, and must not block (a store call that waits
//     goes to a worker and replies from there).
//   - OnAdmin: on the admin thread itself; it may touch only what is safe
//     from any thread (atomics, its own locked state). /livez runs there, so
//     that it answers while the network thread is busy.
// A handler replies once, from any thread (AdminReply); a reply that does not
// come within the route's timeout_ms is answered with its on_timeout response
// (503 by default) and a late reply is dropped.
//
// Access. Open routes answer anybody who can reach the address (metrics and
// health). Operator routes need an operator token: "Authorization: Bearer
// TOKEN", or the session cookie that POST /signin sets for the console.
// OperatorChange routes are every route that changes state: they need the
// token too, are never GET or HEAD, and refuse a request whose Origin (or,
// without one, Referer) is not the admin address itself, so that another web
// page open in the operator's browser cannot make one.
//
// Tokens live in a file (0600) of lines "NAME TOKEN"; the first start writes
// one, named "operator". Tokens are kept hashed in memory and compared in
// constant time; no token is ever logged.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hf::server {

enum class AdminAccess { Open, Operator, OperatorChange };
enum class AdminRuns { OnNetwork, OnAdmin };

struct AdminRequest {
  std::string method;  // "GET", "POST", …
  std::string path;    // without the query, percent-decoded
  std::map<std::string, std::string> query;    // decoded; a repeated name keeps its last value
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string peer;           // the client's IP address
  std::string operator_name;  // who signed in ("" on an Open route without a token)

  // A query parameter, or `fallback`.
  std::string Param(const std::string& name, const std::string& fallback = "") const;
  // A header (any case), or "".
  std::string Header(const std::string& name) const;
  // The body as an HTML form (application/x-www-form-urlencoded).
  std::map<std::string, std::string> Form() const;
};

struct AdminResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones (Location, Set-Cookie, …)

  static AdminResponse Text(int status, std::string body);
  static AdminResponse Json(int status, std::string json_text);
  static AdminResponse Html(int status, std::string html);
  static AdminResponse Redirect(std::string location);  // 303 See Other
};

using AdminReply = std::function<void(AdminResponse)>;  // once, from any thread
using AdminHandler = std::function<AdminResponse(const AdminRequest&)>;
using AdminAsyncHandler = std::function<void(const AdminRequest&, AdminReply)>;

struct AdminRoute {
  std::string method;  // "GET" or "POST" (others are refused as methods not allowed)
  // An exact path ("/metrics"), or a prefix ending in "/*" ("/static/*").
  std::string path;
  AdminAccess access = AdminAccess::Operator;
  AdminRuns runs = AdminRuns::OnNetwork;
  int timeout_ms = 10000;
  AdminResponse on_timeout = AdminResponse::Text(503, "the server did not answer in time\n");
  AdminAsyncHandler handler;
};

struct AdminOptions {
  std::string listen;  // ADDR:PORT, or PORT alone for 127.0.0.1:PORT; port 0 takes a free one
  std::filesystem::path token_file;  // made (0600) when missing
  // Further origins the console may be used from, besides the admin address
  // itself (a tunnel to another local port: "http://localhost:9000").
  std::vector<std::string> extra_origins;
  size_t max_connections = 16;        // open at once; past it new ones are closed at once
  size_t max_header_bytes = 8 * 1024;
  size_t max_body_bytes = 64 * 1024;
  int request_ms = 10000;  // a request arrives whole within this, and a kept-alive one waits no longer
  int64_t session_ms = int64_t{12} * 3600 * 1000;  // a console sign-in lasts this long
  size_t max_sessions = 64;
};

// Where the game's network thread takes work.
using AdminPost = std::function<void(std::function<void()>)>;

class AdminServer {
 public:
  AdminServer(AdminOptions options, AdminPost network);
  ~AdminServer();  // Stop()
  AdminServer(const AdminServer&) = delete;
  AdminServer& operator=(const AdminServer&) = delete;

  // Routes are added before Start (a GET route that changes state, an
  // OperatorChange route taking GET or HEAD, or a route added twice is a
  // programming error: false, and the route is not added).
  bool Route(AdminRoute route);
  // A route that answers at once on the network thread.
  bool Route(std::string method, std::string path, AdminAccess access, AdminHandler handler);
  // The console's page for signing in: a browser (Accept: text/html) that
  // asks for an Operator page without a session is sent there.
  void SetSignInPage(std::string path);

  // Reads (or makes) the token file, binds and serves. False, with `error`.
  bool Start(std::string* error);
  void Stop();
  uint16_t Port() const;
  // Requests refused, by reason: without a valid token, from another site's
  // page, too large, not HTTP, past the cap on connections (any thread).
  enum class Refused : size_t { Unauthenticated, CrossSite, TooLarge, BadRequest, Connections, kCount };
  std::array<uint64_t, static_cast<size_t>(Refused::kCount)> Refusals() const;
  // "http://ADDR:PORT", once started.
  std::string Origin() const;

  // Parses --admin: "PORT" or "ADDR:PORT" (IPv6 in brackets). False, with
  // `error`, when it is neither.
  static bool ParseAddress(const std::string& text, std::string* address, uint16_t* port, std::string* error);
  // True when two ADDR:PORT texts would take the same socket (the same
  // non-zero port, and the same address or either one "any").
  static bool SameSocket(const std::string& a, const std::string& b);

  // What makes and checks the token file (also the admin commands').
  // Reads `file`, making it with one new token when it is missing. False,
  // with `error`, when it cannot be made or read, is open to others than its
  // owner, or holds a line that is not "NAME TOKEN".
  struct Operator {
    std::string name;
    std::string token_hash;  // HashToken
  };
  static bool LoadTokens(const std::filesystem::path& file, std::vector<Operator>* operators, bool* made,
                         std::string* error);
  // The first token of the file, for the admin commands that run beside the
  // server ("" with `error` when there is none).
  static std::string FirstToken(const std::filesystem::path& file, std::string* error);

  struct Impl;  // admin_http.cpp's own

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf::server
