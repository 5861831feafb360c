#pragma once
// The diagnostic log: three levels. Every line also goes to an in-memory
// record that tests (and the automation script) can read back.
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

// Quiet mode sends nothing to stderr (the record is kept either way).
void SetQuiet(bool quiet);

}  // namespace hf::log
