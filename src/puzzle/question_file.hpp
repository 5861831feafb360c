#pragma once
// A question bank: the numbered JSON text resource {"data": [ {"kelime",
// "kategori", "tr"}, ... ]}, read whole and checked entry by entry when it is
// loaded. An entry that cannot be played (a missing key, a value that is not
// a text, a word that cannot be scrambled) is refused with a logged error and
// is never handed out.
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/word.hpp"

namespace hf {

class QuestionFile {
 public:
  QuestionFile() = default;

  // Parses the text of the bank called `name`. Errors go to the diagnostic
  // log as "Question file NAME: ..." and "Question file NAME, entry E: ...".
  static QuestionFile Parse(std::string name, std::string_view text);
  // Loads the text resource `number` ("1" .. "15") and parses it; the raw
  // text is left in `rawText` (empty when there is no such resource).
  static QuestionFile Load(int number, std::string* rawText = nullptr);

  const std::string& name() const { return name_; }
  // The text was JSON of the expected shape.
  bool valid() const { return valid_; }
  // Entries in "data", refused ones included.
  int size() const { return static_cast<int>(entries_.size()); }
  int refusedCount() const;

  // The playable entry at `index`; nullptr when the file is not valid, has no
  // such entry or refused it. The reason is in Problem(index).
  const Word* Entry(int index) const;
  // Why Entry(index) is empty ("" when it is not).
  std::string Problem(int index) const;

 private:
  // Parse, with the errors handed back instead of logged.
  static QuestionFile Parse(std::string name, std::string_view text, std::vector<std::string>& errors);
  struct Slot {
    Word word;
    bool ok = false;
    std::string problem;
  };
  std::string name_;
  bool valid_ = false;
  std::string fileProblem_;
  std::vector<Slot> entries_;
};

}  // namespace hf
