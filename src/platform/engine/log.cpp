#include "platform/engine/log.hpp"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

namespace hf::log {
namespace {

// A bounded record: old lines are dropped so a long session never grows it without end.
constexpr size_t kMaxCaptured = 20000;

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::vector<Entry>& Record() {
  static std::vector<Entry> r;
  return r;
}
std::atomic<bool> g_quiet{false};

spdlog::logger& Logger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_mt("harfiyen");
    l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    return l;
  }();
  return *logger;
}

}  // namespace

void Write(Level level, std::string_view text) {
  {
    std::lock_guard lock(Mutex());
    auto& r = Record();
    if (r.size() >= kMaxCaptured) r.erase(r.begin(), r.begin() + kMaxCaptured / 2);
    r.push_back({level, std::string(text)});
  }
  if (g_quiet.load(std::memory_order_relaxed)) return;
  switch (level) {
    case Level::Info: Logger().info("{}", text); break;
    case Level::Warning: Logger().warn("{}", text); break;
    case Level::Error: Logger().error("{}", text); break;
  }
}

void Info(std::string_view text) { Write(Level::Info, text); }
void Warning(std::string_view text) { Write(Level::Warning, text); }
void Error(std::string_view text) { Write(Level::Error, text); }

std::vector<Entry> Captured() {
  std::lock_guard lock(Mutex());
  return Record();
}

void Clear() {
  std::lock_guard lock(Mutex());
  Record().clear();
}

int Count(Level level, std::string_view needle) {
  std::lock_guard lock(Mutex());
  int n = 0;
  for (const auto& e : Record())
    if (e.level == level && e.text.find(needle) != std::string::npos) ++n;
  return n;
}

bool Contains(Level level, std::string_view needle) { return Count(level, needle) > 0; }

void SetQuiet(bool quiet) { g_quiet.store(quiet); }

}  // namespace hf::log
