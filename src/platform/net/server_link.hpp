#pragma once
// The game's one WebSocket to harfiyen-server (src/server/PROTOCOL.md), shared
// by the network database and the network account service.
//
// The link keeps connecting: a dropped or refused connection is retried with
// a growing, jittered delay. Requests are JSON objects; the link gives each
// an id, sends it when connected and hands its reply to the caller. Every
// call completes exactly once: with the server's reply, with "timed out"
// when none came in time (also while the server cannot be reached), or with
// "cancelled" at Stop. Completions, events and hooks all run on the link's
// own thread, one at a time.
//
// What a call does when the connection drops depends on its kind:
// - Write: sent again after the reconnect, in the order issued. A write
//   whose completion has already run with "timed out" still stays queued
//   until the server has answered it.
// - Read: sent again after the reconnect, if it has not timed out.
// - Once: fails ("the connection to the server was lost") when it had been
//   sent; one not yet sent waits for the connection like the others.
//
// After every (re)connection the connect hooks run first: what they return
// is sent before everything that waited, which then goes out in the order
// it was issued. Requests go out no faster than the rate the server's
// greeting allows (a little below it, bursts of half its burst), so a game
// that issues many at once is slowed down instead of refused.
//
// Boost.Asio/Beast stay inside server_link.cpp.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf::net {

struct ServerUrl {
  bool tls = false;
  std::string host;
  std::string port;     // "80"/"443" when the address names none
  std::string target;   // "/" when the address names none
  std::string text;     // the address as given
};
// Empty when `url` is a ws://HOST[:PORT][/PATH] or wss://… address, and `out`
// then holds it; otherwise the reason.
std::string ParseServerUrl(std::string_view url, ServerUrl* out);

// The codes a call may complete with besides the server's own
// (PROTOCOL.md, "Error codes").
inline constexpr const char* kTimedOut = "timeout";
inline constexpr const char* kCancelled = "cancelled";
inline constexpr const char* kConnectionLost = "connection_lost";
inline constexpr const char* kBadReply = "bad_reply";
inline constexpr const char* kTooLarge = "too_large";
inline constexpr const char* kTokenRefused = "token_refused";

struct Reply {
  bool ok = false;
  std::string code;   // empty when ok
  std::string error;  // a short text for the player's log
  std::shared_ptr<const nlohmann::json> body;  // the reply object (null for the link's own failures)
  const nlohmann::json& Body() const;
};
using ReplyHandler = std::function<void(const Reply&)>;

enum class CallKind { Write, Read, Once };

struct Call {
  std::shared_ptr<nlohmann::json> request;  // an object with "op"; the link adds "id"
  CallKind kind = CallKind::Read;
  std::chrono::milliseconds timeout{10000};
  ReplyHandler done;
  uint64_t owner = 0;        // for Cancel; 0: nobody in particular
  bool attach_token = true;  // adds the link's token (if any) when issued

  Call();
  Call(nlohmann::json request, CallKind kind, std::chrono::milliseconds timeout, ReplyHandler done);
};

struct LinkOptions {
  std::chrono::milliseconds connect_timeout{5000};  // TCP + TLS + WebSocket handshakes and the hello
  std::chrono::milliseconds backoff_first{200};
  std::chrono::milliseconds backoff_max{10000};
  std::chrono::milliseconds keep_alive{20000};  // a silent connection is pinged, then dropped
  std::size_t max_incoming = std::size_t{64} << 20;  // the protocol asks for at least 16 MiB
  std::string ca_file;  // wss: a certificate authority to trust besides the system's
};

class ServerLink {
 public:
  explicit ServerLink(ServerUrl url, LinkOptions options = {});
  ~ServerLink();  // Stop()
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  const ServerUrl& Url() const;

  // Set up before Start. All run on the link's thread.
  // Events (objects with "ev" other than "hello").
  void AddEventHandler(std::function<void(const nlohmann::json&)> handler);
  // Calls to send first on every new connection, after the hello (under the
  // token the link holds then, as Send would).
  void AddConnectHook(std::function<std::vector<Call>()> hook);
  // A reply of `token_refused` to a request made under `token`.
  void AddTokenRefusedHandler(std::function<void(const std::string& token)> handler);
  // The link came up (true: greeted, before the connect hooks) or went down.
  void AddStateHandler(std::function<void(bool connected)> handler);
  // The token changed (SetToken with another one: a sign-in, a sign-out),
  // told the token now ("" for none).
  void AddTokenHandler(std::function<void(const std::string& token)> handler);

  void Start();
  // Any thread. A call that cannot be issued (too large, stopped) completes
  // on the link's thread all the same.
  void Send(Call call);
  // Runs `task` on the link's thread; false (and `task` dropped) once the
  // link has stopped.
  bool Post(std::function<void()> task);
  bool OnLinkThread() const;

  // The token attached to requests from now on ("" for none).
  void SetToken(std::string token);
  std::string Token() const;

  bool Connected() const;
  // Waits until the link is connected or `deadline` has passed.
  bool WaitConnected(std::chrono::milliseconds deadline) const;
  // The last reason a connection failed or dropped ("" when none yet).
  std::string LastProblem() const;
  // The server's clock as learned from the hello (the local clock until then),
  // milliseconds since 1970-01-01 00:00 UTC.
  int64_t ServerNow() const;
  std::size_t MessageLimit() const;

  // Waits until every write of `owner` (0: of anybody) has been answered, or
  // `deadline` has passed; true when none is left. False on the link's thread.
  bool Flush(std::chrono::milliseconds deadline, uint64_t owner = 0);
  // Completes every call of `owner` still waiting with "cancelled" and drops
  // them (also the writes that timed out but were still queued).
  void Cancel(uint64_t owner);
  // Cancels everything, closes the connection and stops the thread. Nothing
  // runs after it returns. Idempotent; must not be called on the link's thread.
  void Stop();

  // Counters for tests: connections made (hello received) so far.
  uint64_t Connections() const;
  // Failed connection attempts since the last connection that was greeted:
  // the back-off before the next attempt grows with it and starts over once
  // a connection succeeds.
  int RetryAttempts() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace hf::net
