#pragma once
// The diagnostic log: three levels. Every line also goes to an in-memory
// record that tests (and the automation script) can read back.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::log {

enum class Level { Info, Warning, Error };

struct Entry {
  Level level;
  std::string text;
};

void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(Level level, std::string_view text);

// What was logged since the last Clear(), oldest first. Thread-safe.
std::vector<Entry> Captured();
void Clear();
// True when some captured entry of `level` contains `needle`.
bool Contains(Level level, std::string_view needle);
// Number of captured entries of `level` containing `needle`.
int Count(Level level, std::string_view needle);

// Quiet mode sends nothing to stderr (the record and a log file are kept either way).
void SetQuiet(bool quiet);
// Only lines of `lowest` and above go to stderr (default: every line).
void SetStderrLevel(Level lowest);

// Runs `fn`; what it throws is logged as an error, "<what> failed: <reason>"
// ("<what> failed" for a throw that is no std::exception), and goes no
// further: one bad callback cannot end the thread that runs all of a
// service's callbacks.
void RunSafely(std::string_view what, const std::function<void()>& fn);

// Where a game in a window keeps its log: $XDG_STATE_HOME/harfiyen/harfiyen.log,
// else ~/.local/state/harfiyen/harfiyen.log.
std::filesystem::path DefaultLogFile();
// From now on every line also goes to `file` (its folder is made, readable only
// by the user). The file is rotated when it reaches `maxBytes`: harfiyen.1.log is
// the previous one, up to `keep` old files. False (and nothing changes) when the
// file cannot be opened.
bool LogToFile(const std::filesystem::path& file, std::size_t maxBytes = 1 << 20, std::size_t keep = 3);
// Stops writing to the log file, if any.
void CloseLogFile();

}  // namespace hf::log
