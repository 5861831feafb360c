// The console's hour of figures: a ring of samples, counters turned into
// rates, and a running server sampling its own connections and sessions.
#include "server/figures.hpp"

#include "server_fixture.hpp"

#include <chrono>
#include <cmath>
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

class FiguresOfARunningServer : public ServerTest {
 protected:
  server::ServerOptions Options() override {
    auto o = ServerTest::Options();
    o.figure_interval_ms = 20;
    return o;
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

}  // namespace
}  // namespace hf::testing
