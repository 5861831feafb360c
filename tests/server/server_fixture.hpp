#pragma once
// A server started inside the test on a free port (cheapest password hashes,
// a clock the test moves), and clients that talk to it over real WebSockets.
#include "server/server.hpp"
#include "temp_folder.hpp"
#include "ws_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace hf::testing {

class ServerTest : public ::testing::Test {
 protected:
  using Json = nlohmann::json;

  void SetUp() override { StartServer(); }
  void TearDown() override { StopServer(); }

  virtual server::ServerOptions Options() {
    server::ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.data_dir = folder_.path();
    o.cheap_hashes = true;
    o.clock = [this] { return now_ms_.load(); };
    return o;
  }

  void StartServer() {
    server_ = std::make_unique<server::Server>(Options());
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void StopServer() {
    if (server_) server_->Stop();
    server_.reset();
  }
  void RestartServer() {
    StopServer();
    StartServer();
  }

  // `from`: another loopback address (127.0.0.2 …) for another client
  // machine.
  std::unique_ptr<WsClient> Connect(const std::string& from = "") {
    auto c = std::make_unique<WsClient>();
    EXPECT_TRUE(c->Connect(server_->Port(), server_->Tls(), from));
    return c;
  }

  // A new account signed in on `c`; its user id.
  std::string SignUp(WsClient& c, const std::string& email, std::string* token = nullptr) {
    Json r = c.Call({{"op", "account.create"}, {"email", email}, {"password", "secret1"}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    if (token && r.contains("token")) *token = r["token"];
    return r.value("/user/uid"_json_pointer, std::string());
  }

  static Json Set(WsClient& c, const std::string& path, Json value) {
    return c.Call({{"op", "db.set"}, {"path", path}, {"value", std::move(value)}});
  }
  static Json Get(WsClient& c, const std::string& path) { return c.Call({{"op", "db.get"}, {"path", path}}); }

  void Advance(int64_t ms) { now_ms_ += ms; }

  TempFolder folder_;
  // 2026-12-23 12:00 local-ish: any fixed time works.
  std::atomic<int64_t> now_ms_{1798027200000};
  std::unique_ptr<server::Server> server_;
};

}  // namespace hf::testing
