#include "platform/engine/log.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <exception>
#include <cstdlib>
#include <mutex>

namespace hf::log {
namespace {

// A bounded record: old lines are dropped so a long session never grows it without end.
constexpr size_t kMaxCaptured = 20000;

// Function-local statics are built at first use, so a line logged from another file's static
// initialiser still finds them ready.
std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::vector<Entry>& Record() {
  static std::vector<Entry> r;
  return r;
}
std::atomic<bool> g_quiet{false};
std::atomic<int> g_stderr_level{static_cast<int>(Level::Info)};

spdlog::logger& Logger() {
  // spdlog registers this logger by name and throws if the name is taken; the static makes the
  // creation run once.
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_mt("harfiyen");
    l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
    return l;
  }();
  return *logger;
}

// The rotated log file, when one is open; guarded by FileMutex().
std::mutex& FileMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<spdlog::logger>& FileLogger() {
  static std::shared_ptr<spdlog::logger> l;
  return l;
}

// The text is passed as an argument to "{}", so braces inside a message are printed and not read
// as format fields.
void WriteTo(spdlog::logger& l, Level level, std::string_view text) {
  switch (level) {
    case Level::Info: l.info("{}", text); break;
    case Level::Warning: l.warn("{}", text); break;
    case Level::Error: l.error("{}", text); break;
  }
}

}  // namespace

void Write(Level level, std::string_view text) {
  {
    std::lock_guard lock(Mutex());
    auto& r = Record();
    // At 20000 entries the oldest 10000 go in one step, and the new line makes 10001. Dropping one
    // at a time would shift the whole vector on every line.
    if (r.size() >= kMaxCaptured) r.erase(r.begin(), r.begin() + kMaxCaptured / 2);
    r.push_back({level, std::string(text)});
  }
  {
    std::lock_guard lock(FileMutex());
    // Written under the lock, so CloseLogFile cannot drop the logger in the middle of a line.
    if (auto& f = FileLogger()) WriteTo(*f, level, text);
  }
  if (g_quiet.load(std::memory_order_relaxed)) return;
  // Relies on the order of the Level values: with Warning (1) as the lowest, Info (0) stops here
  // and Error (2) goes on.
  if (static_cast<int>(level) < g_stderr_level.load(std::memory_order_relaxed)) return;
  WriteTo(Logger(), level, text);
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
void SetStderrLevel(Level lowest) { g_stderr_level.store(static_cast<int>(lowest)); }

std::filesystem::path DefaultLogFile() {
  namespace fs = std::filesystem;
  fs::path base;
  // An empty or relative XDG_STATE_HOME counts as unset, and then HOME is tried.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state && fs::path(state).is_absolute())
    base = state;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".local" / "state";
  else
    base = fs::temp_directory_path();
  return base / "harfiyen" / "harfiyen.log";
}

bool LogToFile(const std::filesystem::path& file, std::size_t maxBytes, std::size_t keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = file.parent_path();
  if (!dir.empty() && !fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) return false;
    // Reached only for a folder made just now; one that already existed keeps its permissions.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  std::shared_ptr<spdlog::logger> l;
  try {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), maxBytes, keep);
    // Built directly and not registered by name, so LogToFile can be called again for another
    // file.
    l = std::make_shared<spdlog::logger>("harfiyen-file", std::move(sink));
    l->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    l->flush_on(spdlog::level::info);
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
  std::lock_guard lock(FileMutex());
  // Replaced only once the new file is open, so a failed call leaves the former logger in use.
  FileLogger() = std::move(l);
  return true;
}

void CloseLogFile() {
  std::lock_guard lock(FileMutex());
  FileLogger().reset();
}

void RunSafely(std::string_view what, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Error(std::string(what) + " failed: " + e.what());
  } catch (...) {
    Error(std::string(what) + " failed");
  }
}

}  // namespace hf::log
