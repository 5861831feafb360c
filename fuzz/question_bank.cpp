// A question bank's text: parsed and checked, never a crash.
#include <cstdint>
#include <string_view>

#include "platform/engine/log.hpp"
#include "puzzle/question_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (hf::log::SetQuiet(true), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const hf::QuestionFile bank = hf::QuestionFile::Parse("fuzz", text);
  (void)bank.valid();
  (void)bank.size();
  return 0;
}
