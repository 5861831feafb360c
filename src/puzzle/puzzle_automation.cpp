#include "puzzle/puzzle_automation.hpp"

#include <string>

#include "platform/engine/automation.hpp"
#include "puzzle/char_object.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf::puzzle {

namespace {

constexpr std::string_view kTileName = "charObjects[";

std::string TileName(size_t i) { return std::string(kTileName) + std::to_string(i) + "]"; }

}  // namespace

void RegisterAutomation(engine::Automation& automation) {
  // "charObjects[i]": the tile at row position i at that moment.
  automation.AddNameResolver([](std::string_view name) -> engine::GameObject* {
    if (name.substr(0, kTileName.size()) != kTileName || name.back() != ']') return nullptr;
    std::string digits(name.substr(kTileName.size(), name.size() - kTileName.size() - 1));
    // More digits than any row could need name no tile (and would not fit).
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
      return nullptr;
    WordScramble* ws = WordScramble::main.get();
    if (!ws) return nullptr;
    size_t i = std::stoul(digits);
    if (i >= ws->charObjects.size() || !ws->charObjects[i]) return nullptr;
    return ws->charObjects[i]->gameObject();
  });

  // Taps tiles in pairs, as a player would, until the row spells the word.
  automation.RegisterCommand("solve", [&automation](const std::string&) -> std::optional<std::string> {
    WordScramble* ws = WordScramble::main.get();
    if (!ws) return "solve: no puzzle controller";
    if (ws->charObjects.empty() || ws->words.empty()) return "solve: no word is shown";
    auto target = Characters(ws->words[0].word);
    if (!target || target->size() != ws->charObjects.size()) return "solve: the tiles do not carry the current word";
    // A tile left selected by an earlier tap is let go first.
    if (ws->firstSelected) {
      for (size_t k = 0; k < ws->charObjects.size(); ++k)
        if (ws->charObjects[k] == ws->firstSelected) {
          if (auto err = automation.Tap(TileName(k))) return "solve: " + *err;
          break;
        }
    }
    // Each pass puts the right letter at the first wrong position.
    for (size_t guard = 0; guard <= target->size(); ++guard) {
      const std::u16string row = ws->Row();
      if (row == *target) return std::nullopt;
      size_t i = 0;
      while (i < row.size() && row[i] == (*target)[i]) ++i;
      size_t j = i + 1;
      while (j < row.size() && !(row[j] == (*target)[i] && row[j] != (*target)[j])) ++j;
      if (j >= row.size()) {
        j = i + 1;
        while (j < row.size() && row[j] != (*target)[i]) ++j;
      }
      if (j >= row.size()) return "solve: the tiles do not carry the current word";
      if (auto err = automation.Tap(TileName(i))) return "solve: " + *err;
      if (auto err = automation.Tap(TileName(j))) return "solve: " + *err;
    }
    return ws->Row() == *target ? std::nullopt : std::optional<std::string>("solve: the row did not come out right");
  });
}

}  // namespace hf::puzzle
