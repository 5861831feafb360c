#include "review/review_automation.hpp"

#include <exception>
#include <string>

#include "platform/engine/automation.hpp"
#include "review/review_deck.hpp"

namespace hf::review {

void RegisterAutomation(engine::Automation& automation) {
  // `days N`: N days pass on the device's calendar, as when the player comes
  // back N days later. Only the calendar moves (the review deck's "today");
  // nothing is run, the frame clock stands.
  automation.RegisterCommand("days", [](const std::string& arg) -> std::optional<std::string> {
    int n = 0;
    size_t used = 0;
    try {
      n = std::stoi(arg, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != arg.size() || n < 0 || n > 3650) return "days needs a whole number of days from 0 to 3650";
    ReviewDeck* deck = ReviewDeck::main.get();
    if (!deck) return "days: no review deck in this scene";
    deck->ShiftDays(n);
    return std::nullopt;
  });
}

}  // namespace hf::review
