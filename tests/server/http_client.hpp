#pragma once
// A small blocking HTTP/1.1 client for the admin address's tests: every wait
// is bounded, so a server that does not answer fails the test instead of
// hanging it. Raw() sends bytes exactly as given, for clients that lie.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace hf::testing {

struct HttpAnswer {
  int status = 0;  // 0: no answer (closed, or nothing within the wait)
  std::map<std::string, std::string> headers;  // names lower-cased; repeated ones joined by "\n"
  std::string body;
  std::string Header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One connection to 127.0.0.1:port.
class HttpConnection {
 public:
  using Ms = std::chrono::milliseconds;
  HttpConnection();
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool Connect(uint16_t port);
  // Writes `bytes` as they are (false when the connection is gone).
  bool Raw(const std::string& bytes);
  // Reads one answer within `wait`.
  HttpAnswer Read(Ms wait = Ms(5000));
  // True when the server closes the connection within `wait`.
  bool ClosedWithin(Ms wait);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One request on a connection of its own. `headers` as "Name: value\r\n" lines.
HttpAnswer HttpCall(uint16_t port, const std::string& method, const std::string& target,
                    const std::string& headers = "", const std::string& body = "");

}  // namespace hf::testing
