/*
 * Turns the text of a question bank into slots that hold either a playable word or the reason it
 * was refused. Load fetches the text, then looks in a cache shared by all callers under a mutex,
 * and the private Parse runs only when the name is new or its text has changed. A problem with the
 * file as a whole ends parsing with no slots, while a problem in one entry refuses that entry
 * alone. Callers reach the result by index through Entry, and ask Problem for the reason when that
 * gives null.
 */
#include "puzzle/question_file.hpp"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf {
using nlohmann::json;

namespace {

std::string FileLabel(const std::string& name) { return "Question file " + name; }

}  // namespace

QuestionFile QuestionFile::Parse(std::string name, std::string_view text) {
  std::vector<std::string> errors;
  QuestionFile f = Parse(std::move(name), text, errors);
  for (auto& e : errors) log::Error(e);
  return f;
}

QuestionFile QuestionFile::Parse(std::string name, std::string_view text, std::vector<std::string>& errors) {
  QuestionFile f;
  f.name_ = std::move(name);
  const std::string label = FileLabel(f.name_);
  // With exceptions turned off by the last argument, malformed text comes back as a discarded
  // value, which has to be tested before anything looks inside it.
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    f.fileProblem_ = "is not valid JSON";
  } else if (!doc.is_object() || !doc.contains("data")) {
    f.fileProblem_ = "has no \"data\"";
  } else if (!doc["data"].is_array()) {
    f.fileProblem_ = "has a \"data\" that is not a list";
  }
  if (!f.fileProblem_.empty()) {
    errors.push_back(label + ": " + f.fileProblem_);
    return f;
  }
  f.valid_ = true;
  const json& data = doc["data"];
  // One slot per element, refused ones included, so an index here is always the position in "data"
  // and later entries do not shift when one is refused.
  f.entries_.resize(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    Slot& slot = f.entries_[i];
    const json& e = data[i];
    if (!e.is_object()) {
      slot.problem = "is not an object";
    } else {
      // Checking stops at the first bad key, so an entry lacking both "kelime" and "tr" reports
      // only "kelime".
      for (const char* key : {"kelime", "kategori", "tr"}) {
        auto it = e.find(key);
        if (it == e.end()) {
          slot.problem = std::string("has no \"") + key + "\"";
          break;
        }
        if (!it->is_string()) {
          slot.problem = std::string("has a \"") + key + "\" that is not a text";
          break;
        }
      }
    }
    // The typed reads below would throw on a missing or non-text value, so they run only once all
    // three keys have passed.
    if (slot.problem.empty()) {
      slot.word.word = e["kelime"].get<std::string>();
      slot.word.kategori = e["kategori"].get<std::string>();
      slot.word.anlam = e["tr"].get<std::string>();
      auto chars = puzzle::Characters(slot.word.word);
      if (!chars) {
        slot.problem = "word \"" + slot.word.word + "\" has a character a tile cannot carry";
      } else if (auto why = puzzle::CannotScramble(*chars)) {
        slot.problem = "word \"" + slot.word.word + "\" " + *why;
      }
    }
    slot.ok = slot.problem.empty();
    if (!slot.ok) errors.push_back(label + ", entry " + std::to_string(i) + ": " + slot.problem + "; it is not shown");
  }
  return f;
}

QuestionFile QuestionFile::Load(int number, std::string* rawText) {
  std::string name = std::to_string(number);
  auto text = engine::engine().LoadTextResource(name);
  // Copied out here because the text itself may be moved into the cache further down.
  if (rawText) *rawText = text.value_or("");
  if (!text) {
    QuestionFile f;
    f.name_ = name;
    f.fileProblem_ = "was not found";
    log::Error(FileLabel(name) + ": " + f.fileProblem_);
    return f;
  }
  // A bank is parsed once per text: every level start reads it again, and
  // gets the same entries and the same errors as the first time.
  struct Parsed {
    std::string text;
    QuestionFile file;
    std::vector<std::string> errors;
  };
  static std::mutex mutex;
  static std::map<std::string, Parsed> parsed;
  std::lock_guard lock(mutex);
  auto it = parsed.find(name);
  // Comparing the whole text, not just the name, makes a changed resource replace its cached
  // entry.
  if (it == parsed.end() || it->second.text != *text) {
    Parsed p;
    p.file = Parse(name, *text, p.errors);
    // Moved only after Parse has finished, since Parse reads through a view of this string.
    p.text = std::move(*text);
    it = parsed.insert_or_assign(name, std::move(p)).first;
  }
  for (auto& e : it->second.errors) log::Error(e);
  return it->second.file;
}

int QuestionFile::refusedCount() const {
  int n = 0;
  for (auto& s : entries_) n += s.ok ? 0 : 1;
  return n;
}

// The pointer refers into this object's own entries, so it must not outlive the QuestionFile or an
// assignment to it.
const Word* QuestionFile::Entry(int index) const {
  if (!valid_ || index < 0 || index >= size()) return nullptr;
  const Slot& s = entries_[static_cast<size_t>(index)];
  return s.ok ? &s.word : nullptr;
}

std::string QuestionFile::Problem(int index) const {
  if (!valid_) return fileProblem_.empty() ? "was not loaded" : fileProblem_;
  if (index < 0 || index >= size())
    return "has no entry " + std::to_string(index) + " (it holds " + std::to_string(size()) + ")";
  return entries_[static_cast<size_t>(index)].problem;
}

}  // namespace hf
