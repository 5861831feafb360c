// A client that floods its own records: a record's size and an account's
// write volume are bounded, refused with errors the client sees, and what
// is refused is not stored.
#include "server_fixture.hpp"

#include <gmock/gmock.h>

#include <set>

namespace hf::testing {
namespace {

using Json = nlohmann::json;
using ::testing::HasSubstr;

// 60 KB of card text: a message stays under the 64 KiB frame limit.
const std::string kBulk(60 * 1000, 'x');

class Quotas : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    c_ = Connect();
    uid_ = SignUp(*c_, "flood@example.com");
    deck_ = "Main/Decks/" + uid_;
  }
  void TearDown() override {
    c_.reset();
    ServerTest::TearDown();
  }
  std::unique_ptr<WsClient> c_;
  std::string uid_, deck_;
};

// The default limits against the audit's flood: 200 cards of 60 KB into
// one's own deck.
TEST_F(Quotas, TwoHundredLargeCardsDoNotAllLand) {
  int accepted = 0;
  std::set<std::string> codes;
  for (int i = 0; i < 200; ++i) {
    Json r = Set(*c_, deck_ + "/k" + std::to_string(i), {{"w", kBulk}});
    if (r["ok"] == true) {
      ++accepted;
    } else {
      codes.insert(r["code"].get<std::string>());
      EXPECT_THAT(r["error"].get<std::string>(), HasSubstr("bytes")) << r.dump();
    }
  }
  EXPECT_GT(accepted, 10);
  EXPECT_LT(accepted, 18);
  EXPECT_EQ(codes, (std::set<std::string>{"too_large"})) << "the record's size comes first";
  const Json deck = Get(*c_, deck_)["value"];
  EXPECT_EQ(deck.size(), static_cast<size_t>(accepted)) << "what was refused is not stored";
  EXPECT_LE(deck.dump().size(), size_t{1} << 20);
}

class SmallRecords : public Quotas {
  server::ServerOptions Options() override {
    auto o = Quotas::Options();
    o.limits.record_bytes = 200 * 1000;
    o.limits.account_write_bytes = 100u << 20;
    return o;
  }
};

TEST_F(SmallRecords, ARecordStopsGrowingAtItsBoundAndTakesSmallChangesAfter) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Set(*c_, deck_ + "/k" + std::to_string(i), kBulk)["ok"], true) << i;
  Json full = Set(*c_, deck_ + "/k3", kBulk);
  EXPECT_EQ(full["code"], "too_large") << full.dump();
  EXPECT_EQ(full["error"], "the record \"" + deck_ + "\" would hold more than 200000 bytes");
  // Through an update, a path deeper down, or the record whole: the same.
  EXPECT_EQ(c_->Call({{"op", "db.update"}, {"path", deck_}, {"updates", {{"k3", kBulk}}}})["code"], "too_large");
  EXPECT_EQ(Set(*c_, deck_ + "/k4/a/b", kBulk)["code"], "too_large");
  EXPECT_FALSE(Get(*c_, deck_)["value"].contains("k3"));
  // Small changes into the full record, and a replacement of a card by one
  // of its size, still land; so do writes into the account's other records.
  EXPECT_EQ(Set(*c_, deck_ + "/k0", std::string(kBulk.size(), 'y'))["ok"], true);
  EXPECT_EQ(Set(*c_, deck_ + "/small", 1)["ok"], true);
  EXPECT_EQ(Set(*c_, "Main/Scores/" + uid_, {{"Name", "Flood"}, {"Level", 3}})["ok"], true);
  // Removing a card makes room.
  ASSERT_EQ(c_->Call({{"op", "db.remove"}, {"path", deck_ + "/k1"}})["ok"], true);
  EXPECT_EQ(Set(*c_, deck_ + "/k3", kBulk)["ok"], true);
  // A record replaced whole is measured as what replaces it.
  EXPECT_EQ(Set(*c_, deck_, {{"only", "card"}})["ok"], true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Set(*c_, deck_ + "/n" + std::to_string(i), kBulk)["ok"], true) << i;
}

class LittleVolume : public Quotas {
  server::ServerOptions Options() override {
    auto o = Quotas::Options();
    o.limits.account_write_bytes = 200 * 1000;
    o.limits.account_write_window_ms = 60 * 1000;
    return o;
  }
};

TEST_F(LittleVolume, AnAccountWritesSoMuchAMinute) {
  for (const char* key : {"a", "b", "z"}) ASSERT_EQ(Set(*c_, deck_ + "/" + key, kBulk)["ok"], true) << key;
  Json over = Set(*c_, deck_ + "/c", kBulk);
  EXPECT_EQ(over["code"], "rate_limited") << over.dump();
  EXPECT_EQ(over["error"], "the account has written more than 200000 bytes in 60 seconds; wait");
  EXPECT_FALSE(Get(*c_, deck_)["value"].contains("c"));
  // Another account is not held up by this one.
  auto other = Connect();
  const std::string them = SignUp(*other, "quiet@example.com");
  EXPECT_EQ(Set(*other, "Main/Decks/" + them + "/a", kBulk)["ok"], true);
  // The volume comes back with time, evenly.
  Advance(15 * 1000);  // a quarter of the window: 50,000 bytes
  EXPECT_EQ(Set(*c_, deck_ + "/c", std::string(40 * 1000, 'x'))["ok"], true);
  EXPECT_EQ(Set(*c_, deck_ + "/d", std::string(40 * 1000, 'x'))["code"], "rate_limited");
  Advance(60 * 1000);
  EXPECT_EQ(Set(*c_, deck_ + "/d", kBulk)["ok"], true);
}

}  // namespace
}  // namespace hf::testing
