// The network database client's side of a change: a server's change to a
// node of N children reaching a listener that reads one child.
//
//   BM_ChangeToListener/N   one child of N changed, the report read on the frame thread
//
// The peer is the network clients' test peer (tests/platform/net), so only
// the client's work and the loopback socket are measured, not a server's.
#include "platform/database/network_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"
#include "platform/net/server_link.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../tests/platform/net/fake_server.hpp"

namespace {

using namespace hf;
using json = nlohmann::json;

void BM_ChangeToListener(benchmark::State& state) {
  log::SetQuiet(true);
  const int n = static_cast<int>(state.range(0));
  test::FakeServer server;
  server.OnRequest([](test::FakeServer& s, const json& req) { s.ReplyOk(req); });
  net::ServerUrl url;
  net::ParseServerUrl(server.Url(), &url);
  net::ServerLink link(url, net::LinkOptions{});
  engine::FrameQueue frames;
  db::NetworkDatabase database(frames, link, {});
  link.Start();

  size_t reports = 0;
  int64_t seen = 0;
  database.Ref("Main/Rooms").AddValueListener([&](const db::ValueEvent& e) {
    ++reports;
    const db::Value& v = e.snapshot.Child("r7/State").GetValue();
    if (v.is_number_integer()) seen = v.get<int64_t>();
  });
  if (!server.WaitForOp("db.sub")) {
    state.SkipWithError("no subscription reached the peer");
    return;
  }
  const json sub = server.Received("db.sub").front()["sub"];
  json rooms = json::object();
  for (int i = 0; i < n; ++i) rooms["r" + std::to_string(i)] = {{"State", 0}, {"PlayerA", "Player" + std::to_string(i)}};
  server.Send(json{{"ev", "value"}, {"sub", sub}, {"value", rooms}});
  auto wait = [&](size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reports < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!frames.Drain()) std::this_thread::yield();
    }
    return true;
  };
  if (!wait(1)) {
    state.SkipWithError("the whole value never came");
    return;
  }
  int64_t round = 0;
  for (auto _ : state) {
    ++round;
    server.Send(json{{"ev", "delta"},
                     {"sub", sub},
                     {"changes", json::array({{{"path", "r7/State"}, {"value", round}}})}});
    if (!wait(reports + 1)) {
      state.SkipWithError("a change never came");
      return;
    }
  }
  if (seen != round) state.SkipWithError("the listener read another value than the last written");
  state.counters["children"] = n;
}
BENCHMARK(BM_ChangeToListener)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
