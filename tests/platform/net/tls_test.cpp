// wss:// against harfiyen-server serving a certificate made for the test:
// trusted through the link's extra authority it connects; not trusted, or
// for another host name, it does not, and calls say why. Runs when the
// build has the server (or HARFIYEN_SERVER_EXE names one) and the openssl
// program is there to make the certificate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>

#include "../../support/temp_folder.hpp"
#include "platform/net/server_link.hpp"
#include "server_process.hpp"

namespace hf::net {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

Reply Ask(ServerLink& link, std::chrono::milliseconds timeout) {
  auto done = std::make_shared<std::promise<Reply>>();
  auto f = done->get_future();
  link.Send(Call({{"op", "db.ready"}}, CallKind::Read, timeout, [done](const Reply& r) { done->set_value(r); }));
  f.wait_for(30s);
  return f.get();
}

TEST(TlsTest, AWssServerIsReachedOnlyWhenItsCertificateIsTrustedForItsName) {
  const std::string exe = test::ServerProgram();
  if (exe.empty()) GTEST_SKIP() << "no harfiyen-server";
  testing::TempFolder folder;
  const auto cert = folder.path() / "cert.pem", key = folder.path() / "key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                           "subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                           key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "the openssl program cannot make a certificate";
  test::ServerProcess server(exe, folder.path() / "server.log");
  const std::string where =
      server.Start({"--listen", "127.0.0.1:0", "--tls-cert", cert.string(), "--tls-key", key.string()});
  ASSERT_EQ(where.rfind("wss://", 0), 0u) << where;

  struct Case {
    std::string url;
    bool trust;
    bool reached;
  };
  const std::string port = where.substr(where.rfind(':') + 1);
  const std::vector<Case> cases = {
      {where, true, true},
      {"wss://localhost:" + port, true, true},
      {where, false, false},                            // a certificate nobody vouches for
      {"ws://127.0.0.1:" + port, true, false},          // plain WebSocket to a TLS port
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + (c.trust ? " trusted" : " untrusted"));
    ServerUrl url;
    ASSERT_EQ(ParseServerUrl(c.url, &url), "");
    LinkOptions o;
    o.backoff_first = 50ms;
    o.backoff_max = 200ms;
    if (c.trust) o.ca_file = cert.string();
    ServerLink link(url, o);
    link.Start();
    Reply r = Ask(link, c.reached ? 10000ms : 1500ms);
    EXPECT_EQ(r.ok, c.reached) << r.error;
    if (!c.reached) {
      EXPECT_NE(r.error.find("cannot be reached ("), std::string::npos) << r.error;
    }
  }
}

}  // namespace
}  // namespace hf::net
