// Helper of the crash test: writes into the store in a loop until killed.
//
// Each write is one update of "crash": "counter" = i and "log/<i>" = {i, pad},
// so the two always agree; every 25th write also rewrites "crash/big" whole
// (200 leaves holding the same generation). After the completion of write i
// has run, "i\n" goes to stdout, unbuffered. Up to 16 writes are in flight.
#include "platform/database/embedded_database.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/frame_queue.hpp"
#include "platform/engine/log.hpp"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>

int main(int argc, char** argv) {
  using namespace hf;
  if (argc != 2) return 2;
  log::SetQuiet(true);
  engine::FrameQueue frames;
  db::EmbeddedDatabase store(frames, argv[1]);
  if (!store.IsPersistent()) return 3;
  std::promise<int64_t> start;
  store.Ref("crash/counter").Get([&](const db::ReadResult& r) {
    start.set_value(r.snapshot.Exists() ? r.snapshot.GetValue().get<int64_t>() : 0);
  });
  int64_t i = start.get_future().get();

  std::mutex m;
  std::condition_variable cv;
  int in_flight = 0;
  const std::string pad(100, 'x');
  for (;;) {
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return in_flight < 16; });
      ++in_flight;
    }
    ++i;
    db::Value update = {{"counter", i}, {"log/" + std::to_string(i), {{"i", i}, {"pad", pad}}}};
    if (i % 25 == 0) {
      db::Value big = db::Value::object();
      for (int k = 0; k < 200; ++k) big["k" + std::to_string(k)] = i;
      update["big"] = big;
    }
    store.Ref("crash").UpdateChildren(std::move(update), [&, i](const db::WriteResult& r) {
      if (r.ok()) {
        const std::string line = std::to_string(i) + "\n";
        if (::write(1, line.data(), line.size()) < 0) _exit(4);
      }
      {
        std::lock_guard lock(m);
        --in_flight;
      }
      cv.notify_one();
    });
  }
}
