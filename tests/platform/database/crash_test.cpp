// A writer process is killed with SIGKILL at a random moment, several times
// over; each time the reopened store must be consistent and hold every write
// whose completion the writer reported.
#include "db_test_support.hpp"
#include "test_paths.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace hf::db::testing {
namespace {

struct Writer {
  pid_t pid = -1;
  int out = -1;
};

Writer Start(const std::filesystem::path& dir) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(HF_CRASH_WRITER, HF_CRASH_WRITER, dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// Reads whole lines from `fd` into `reported` until `until` numbers came in
// (or the pipe closed); returns the largest number seen.
int64_t ReadReports(int fd, std::string& partial, int64_t& largest, size_t until) {
  size_t seen = 0;
  char buf[4096];
  while (seen < until) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    partial.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = partial.find('\n')) != std::string::npos) {
      largest = std::max<int64_t>(largest, std::stoll(partial.substr(0, nl)));
      partial.erase(0, nl + 1);
      ++seen;
    }
  }
  return largest;
}

TEST(CrashTest, KilledWriterLosesNoReportedWriteAndLeavesAConsistentStore) {
  log::SetQuiet(true);
  const auto dir = FreshDir("crash");
  std::mt19937 rng(2024);
  int64_t reported = 0;
  for (int cycle = 0; cycle < 12; ++cycle) {
    Writer w = Start(dir);
    ASSERT_GT(w.pid, 0);
    std::string partial;
    // Let it run a while (a few hundred writes), then kill it mid-flight.
    ReadReports(w.out, partial, reported, 100 + rng() % 200);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ::kill(w.pid, SIGKILL);
    ReadReports(w.out, partial, reported, SIZE_MAX);  // what it reported before dying
    ::close(w.out);
    int status = 0;
    ::waitpid(w.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;
    ASSERT_GT(reported, 0);

    engine::FrameQueue frames;
    EmbeddedDatabase store(frames, dir);
    ASSERT_TRUE(store.IsPersistent()) << "the file must open cleanly after a kill";
    std::promise<Value> p;
    store.Ref("crash").Get([&](const ReadResult& r) { p.set_value(r.snapshot.GetValue()); });
    const Value crash = p.get_future().get();
    const int64_t counter = crash["counter"].get<int64_t>();
    EXPECT_GE(counter, reported) << "cycle " << cycle << ": a reported write was lost";
    ASSERT_EQ(crash["log"].size(), static_cast<size_t>(counter)) << "cycle " << cycle;
    for (int64_t i = 1; i <= counter; ++i) {
      const Value& entry = crash["log"][std::to_string(i)];
      ASSERT_EQ(entry["i"], i) << "cycle " << cycle << ": entry " << i;
      ASSERT_EQ(entry["pad"].get<std::string>().size(), 100u);
    }
    if (crash.contains("big")) {
      const Value& big = crash["big"];
      ASSERT_EQ(big.size(), 200u) << "a torn rewrite of crash/big";
      const Value generation = big["k0"];
      for (const auto& [k, v] : big.items()) ASSERT_EQ(v, generation) << "a torn rewrite of crash/big at " << k;
      EXPECT_EQ(generation.get<int64_t>() % 25, 0);
    }
    ::testing::Test::RecordProperty("cycle" + std::to_string(cycle), std::to_string(counter));
    reported = counter;  // the next writer goes on from here
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hf::db::testing
