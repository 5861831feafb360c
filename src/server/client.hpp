#pragma once
// One client connection's side of the protocol (PROTOCOL.md): it takes the
// connection's messages in the order they arrive, answers each one, and
// holds the connection's session and subscriptions. It knows nothing of
// sockets: the network layer gives it a Transport, and tests can too.
//
// Requests are applied strictly one after the other: while an account
// operation hashes a password on a worker, the next request waits.
#include "server/backend.hpp"
#include "server/quotas.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace hf::server {

class Transport {
 public:
  virtual ~Transport() = default;
  // One whole message; the buffer may be shared with other connections.
  virtual void Send(Message text) = 0;
  // Ends the connection with a WebSocket close code (1000, 1001, 1008, 1009).
  virtual void Close(uint16_t code, std::string reason) = 0;
  // The client's IP address ("" when unknown), which failed sign-ins are
  // counted by.
  virtual std::string PeerAddress() const { return {}; }
};

class ClientHandler final : public Subscriber, public std::enable_shared_from_this<ClientHandler> {
 public:
  ClientHandler(Backend& backend, Transport& transport);
  ~ClientHandler() override;

  // Sends the hello event.
  void Start();
  // One message from the client.
  void OnMessage(std::string text, bool binary);
  // The connection is gone: subscriptions end, nothing more is sent.
  void OnClosed();
  // The server is stopping: requests already received are answered, then
  // the connection is closed (1001). Nothing new is taken.
  void Stop();
  bool Stopping() const { return stopping_; }

  // Subscriber.
  void Deliver(Message message) override;
  // A session of this connection belonged to an account that was deleted.
  void AccountGone(const std::string& uid);
  // The session `token_hash` was ended elsewhere: signed out with its token,
  // or by a change of its account's e-mail or password (on any node).
  void SessionEnded(const std::string& token_hash);

  const std::string& SessionUid() const { return session_uid_; }
  const std::string& SessionHash() const { return session_hash_; }

 private:
  struct Incoming {
    std::string text;
    bool binary = false;
    bool rate_limited = false;
  };
  struct Request;

  bool TakeToken();  // the rate limit
  // The connection's session ended without its asking: it is told, and its
  // subscriptions that need an account are cancelled.
  void EndSession();
  void ProcessNext();
  void Handle(const Incoming& in);
  void Run(Request& r);  // once the request's session is known
  void Dispatch(Request& r);
  void Reply(const db::Value& id, db::Value fields);
  void Fail(const db::Value& id, Code code, const std::string& error);
  void Finished();  // an asynchronous request has been answered
  void Send(std::string text) { Deliver(MakeMessage(std::move(text))); }

  // Operations.
  void DbGet(Request& r);
  void DbWrite(Request& r, const std::string& op);
  void DbSub(Request& r);
  void AccountCreateOrSignIn(Request& r, bool create);
  void AccountResume(Request& r);
  void AccountSignOut(Request& r);
  void AccountReauth(Request& r);
  void AccountChange(Request& r, bool email);
  void AccountDelete(Request& r);
  void SignInWith(const std::string& token_hash);
  // Refuses a sign-in (or re-authentication) that comes before the wait
  // after its failed ones is over.
  void RefuseSignIn(const db::Value& id, int64_t wait_ms);
  // A sensitive operation needs a recent sign-in: true when the request has
  // been refused, or waits for the store (shared accounts) to say whether
  // another node renewed it, after which `again` runs it once more.
  bool NotRecent(Request& r, std::function<void(ClientHandler&, Request&)> again);

  Backend& backend_;
  Transport* transport_;
  std::deque<Incoming> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  bool closed_ = false;
  std::string session_hash_;  // the connection's session ("" when none)
  std::string session_uid_;
  std::map<uint64_t, std::string> sub_paths_;  // the live subscriptions' paths
  // Rate limits: a bucket of request tokens, one of server clock writes.
  Bucket requests_;
  size_t refused_in_a_row_ = 0;
  Bucket clock_writes_;
};

}  // namespace hf::server
