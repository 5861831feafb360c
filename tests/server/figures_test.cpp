// The console's hour of figures: a ring of samples, counters turned into
// rates, the node's series (requests, writes and failed sign-ins among
// them), and a running server sampling its own connections, sessions and
// traffic.
#include "server/figures.hpp"

#include "server_fixture.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace hf::testing {
namespace {

using server::FigureHistory;

TEST(FigureHistory, KeepsTheLastSamplesAndTurnsCountersIntoRates) {
  FigureHistory h({{"open", "Open", "", false}, {"writes", "Writes", "/s", true}}, 3);
  struct Step {
    int64_t at;
    double elapsed;
    std::vector<double> values;
  };
  const std::vector<Step> steps = {
      {1000, 0, {4, 100}},    // the first counter sample has no rate yet
      {6000, 5, {5, 150}},    // 50 in 5 s
      {11000, 5, {5, 150}},   // none
      {16000, 5, {2, 10}},    // the counter went back (its source restarted): no rate
      {21000, 2, {NAN, 30}},  // a gauge that could not be read
  };
  for (const Step& s : steps) h.Add(s.at, s.elapsed, s.values);
  const auto j = h.Json();
  EXPECT_EQ(j["times"], (nlohmann::json{11000, 16000, 21000})) << "the ring keeps 3";
  ASSERT_EQ(j["series"].size(), 2u);
  EXPECT_EQ(j["series"][0]["name"], "open");
  EXPECT_EQ(j["series"][0]["values"], (nlohmann::json{5.0, 2.0, nullptr}));
  EXPECT_EQ(j["series"][1]["unit"], "/s");
  EXPECT_EQ(j["series"][1]["values"], (nlohmann::json{0.0, nullptr, 10.0}));
  EXPECT_EQ(h.Size(), 3u);
}

// The series a node samples: its gauges as they stand, and its requests,
// acknowledged writes and failed sign-ins (every operation, every method)
// as rates between two samples.
TEST(NodeFigures, TheRequestsWritesAndFailedSignInsOfEveryKindAreRates) {
  FigureHistory h(server::NodeFigureSeries());
  server::ServerMetrics m;
  m.Requested("db.get");  // before the first sample: no rate
  server::NodeFigures now;
  now.connections = 2;
  now.queued_bytes = 2048;
  h.Add(1000, 0, server::NodeFigureSample(now, m));
  for (int i = 0; i < 10; ++i) m.Requested("db.get");
  for (int i = 0; i < 4; ++i) m.Requested("db.set");
  m.Requested("no.such.op");  // counted as "other"
  for (int i = 0; i < 4; ++i) m.Written("db.set");
  m.Written("db.update");
  m.SignInFailed(server::SignIn::Password);
  m.SignInFailed(server::SignIn::Password);
  m.SignInFailed(server::SignIn::Token);
  m.SignedIn(server::SignIn::Password);  // a sign-in that worked is no failure
  h.Add(6000, 5, server::NodeFigureSample(now, m));
  const auto j = h.Json();
  std::map<std::string, nlohmann::json> by_name;
  for (const auto& s : j["series"]) by_name[s["name"]] = s;
  struct Want {
    const char* name;
    const char* unit;
    nlohmann::json values;
  };
  const std::vector<Want> wants = {
      {"requests", "/s", {nullptr, 3.0}},              // 15 in 5 s
      {"writes", "/s", {nullptr, 1.0}},                // 5 in 5 s
      {"failed_sign_ins", "/min", {nullptr, 36.0}},    // 3 in 5 s
      {"connections", "", {2.0, 2.0}},
      {"queued", "KiB", {2.0, 2.0}},
  };
  for (const Want& w : wants) {
    ASSERT_TRUE(by_name.count(w.name)) << w.name;
    EXPECT_EQ(by_name[w.name]["unit"], w.unit) << w.name;
    EXPECT_EQ(by_name[w.name]["values"], w.values) << w.name;
    EXPECT_FALSE(by_name[w.name]["title"].get<std::string>().empty()) << w.name;
  }
  EXPECT_EQ(j["series"].size(), server::NodeFigureSample(now, m).size()) << "a value for every series";
}

class FiguresOfARunningServer : public ServerTest {
 protected:
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.figure_interval_ms = 20;
    return o;
  }
  // True once some sample of a series (a rate between two samples) is
  // above `floor` (within 5 s).
  bool SomeSampleAbove(const std::string& name, double floor) {
    for (int i = 0; i < 250; ++i) {
      const auto j = server_->Figures()->Json();
      for (const auto& s : j["series"]) {
        if (s["name"] != name) continue;
        for (const auto& v : s["values"])
          if (v.is_number() && v.get<double>() > floor) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The last sample of a series once it shows `want` (within 5 s).
  double LastOnceItIs(const std::string& name, double want) {
    double last = -1;
    for (int i = 0; i < 250; ++i) {
      const auto j = server_->Figures()->Json();
      for (const auto& s : j["series"])
        if (s["name"] == name && !s["values"].empty() && s["values"].back().is_number()) last = s["values"].back();
      if (last == want) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
  }
};

TEST_F(FiguresOfARunningServer, SamplesItsConnectionsSessionsAndMemory) {
  auto a = Connect();
  auto b = Connect();
  const std::string uid = SignUp(*a, "a@harfiyen.invalid");
  EXPECT_EQ(LastOnceItIs("connections", 2), 2);
  EXPECT_EQ(LastOnceItIs("sessions", 1), 1);
  const auto sub = a->Call({{"op", "db.sub"}, {"sub", 1}, {"path", "Main/Scores/" + uid}});
  ASSERT_EQ(sub["ok"], true) << sub.dump();
  EXPECT_EQ(LastOnceItIs("subscriptions", 1), 1);
  b.reset();
  EXPECT_EQ(LastOnceItIs("connections", 1), 1);
  const auto j = server_->Figures()->Json();
  for (const auto& s : j["series"]) {
    if (s["name"] == "memory") {
      EXPECT_GT(s["values"].back().get<double>(), 1.0) << "MiB resident";
    }
  }
}

TEST_F(FiguresOfARunningServer, SamplesItsRequestsWritesAndFailedSignIns) {
  auto a = Connect();
  const std::string uid = SignUp(*a, "a@harfiyen.invalid");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Set(*a, "Main/Scores/" + uid + "/Hak", i)["ok"], true);
  auto b = Connect();
  EXPECT_EQ(b->Call({{"op", "account.signIn"}, {"email", "a@harfiyen.invalid"}, {"password", "wrong"}})["ok"], false);
  for (const char* name : {"requests", "writes", "failed_sign_ins"})
    EXPECT_TRUE(SomeSampleAbove(name, 0)) << name << " was never sampled above 0";
}

}  // namespace
}  // namespace hf::testing
