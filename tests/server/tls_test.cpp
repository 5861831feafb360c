// wss://: the server with a certificate and key serves the same protocol
// over TLS; a plain client is not served.
#include "server_fixture.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace hf::testing {
namespace {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
bool WriteSelfSigned(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_EC_gen("P-256");
  if (!pkey) return false;
  // The checks on the signing call below catch a failure late, so the fields are simply filled in
  // first; the serial is a fixed 1, since no second certificate is issued under this name.
  X509* x = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Both offsets are seconds from the current time: valid from one hour ago to one hour ahead, so
  // each run makes its own fresh certificate.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject is what makes it self-signed. Signing comes last because the signature
  // covers the fields set above.
  X509_set_issuer_name(x, name);
  bool ok = X509_sign(x, pkey, EVP_sha256()) > 0;
  FILE* c = std::fopen(cert.c_str(), "w");
  FILE* k = std::fopen(key.c_str(), "w");
  // Nothing is written unless signing and both opens succeeded. The null cipher leaves the key
  // unencrypted, so loading it needs no passphrase. Closing and freeing below happen on failure
  // too.
  ok = ok && c && k && PEM_write_X509(c, x) && PEM_write_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(x);
  EVP_PKEY_free(pkey);
  return ok;
}

class Tls : public ServerTest {
 protected:
  // The files must exist before the base SetUp, which starts the server with the paths from
  // Options().
  void SetUp() override {
    ASSERT_TRUE(WriteSelfSigned(folder_.path() / "cert.pem", folder_.path() / "key.pem"));
    ServerTest::SetUp();
  }
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.tls_cert = folder_.path() / "cert.pem";
    o.tls_key = folder_.path() / "key.pem";
    return o;
  }
};

TEST_F(Tls, ServesTheProtocolOverTls) {
  ASSERT_TRUE(server_->Tls());
  auto c = Connect();
  const std::string uid = SignUp(*c, "t@example.com");
  ASSERT_EQ(Set(*c, "Main/Scores/" + uid + "/Hak", 3)["ok"], true);
  EXPECT_EQ(Get(*c, "Main/Scores/" + uid + "/Hak")["value"], 3);
  // A client that does not speak TLS gets no WebSocket.
  WsClient plain;
  EXPECT_FALSE(plain.Connect(server_->Port(), /*tls=*/false));
}

class TlsSlowReaders : public Tls {
 protected:
  server::ServerOptions Options() override {
    auto o = Tls::Options();
    o.limits.outgoing_bytes = 1u << 20;
    o.limits.rate = 100000;
    o.limits.burst = 100000;
    o.limits.account_write_bytes = size_t{1} << 30;  // the writer is the load, not under test
    return o;
  }
};

// Over TLS too, a client that stops reading is dropped with its writes in
// flight, and the server carries on.
TEST_F(TlsSlowReaders, ClientsThatNeverReadAreDroppedAndTheServerStaysUp) {
  auto writer = Connect();
  std::string token;
  const std::string uid = SignUp(*writer, "w@example.com", &token);
  const std::string path = "Main/Decks/" + uid + "/bench";
  std::vector<std::unique_ptr<WsClient>> slow;
  for (int i = 0; i < 5; ++i) {
    auto c = std::make_unique<WsClient>();
    ASSERT_TRUE(c->Connect(server_->Port(), true, {"127.0.0.1", 4096}));
    ASSERT_EQ(c->Call({{"op", "account.resume"}, {"token", token}})["ok"], true);
    for (int sub = 1; sub <= 8; ++sub) ASSERT_EQ(c->Call({{"op", "db.sub"}, {"sub", sub}, {"path", path}})["ok"], true);
    slow.push_back(std::move(c));
  }
  // 8 × 100 × 16 KiB to each, far past what its socket holds and its cap.
  std::vector<int64_t> ids;
  for (int i = 0; i < 100; ++i) {
    ids.push_back(writer->NextId());
    writer->Send({{"id", ids.back()}, {"op", "db.set"}, {"path", path}, {"value", {{"i", i}, {"pad", std::string(16384, 'x')}}}});
  }
  for (int64_t id : ids) EXPECT_EQ(writer->ReplyTo(id)["ok"], true);
  for (auto& c : slow) {
    while (c->Next(std::chrono::milliseconds(300))) {
    }
    EXPECT_TRUE(c->Closed()) << "a client that never read was not dropped";
  }
  EXPECT_EQ(writer->Call({{"op", "ping"}})["ok"], true);
  writer.reset();
  auto fresh = Connect();
  EXPECT_EQ(fresh->Call({{"op", "ping"}})["ok"], true);
}

TEST(TlsOptions, AMissingKeyOrCertificateStopsTheStart) {
  TempFolder folder;
  ASSERT_TRUE(WriteSelfSigned(folder.path() / "cert.pem", folder.path() / "key.pem"));
  struct Case {
    std::filesystem::path cert, key;
  };
  const std::vector<Case> cases = {
      {folder.path() / "cert.pem", ""},
      {folder.path() / "cert.pem", folder.path() / "missing.pem"},
      {folder.path() / "key.pem", folder.path() / "key.pem"},  // a key is not a certificate
  };
  for (const Case& c : cases) {
    server::ServerOptions o;
    o.listen = "127.0.0.1:0";
    o.tls_cert = c.cert;
    o.tls_key = c.key;
    server::Server s(o);
    std::string error;
    // Start must both refuse and give a reason.
    EXPECT_FALSE(s.Start(&error)) << c.cert << " " << c.key;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace hf::testing
