#pragma once
// The puzzle's modes as WordScramble's `quizType` holds them. The numbers are
// what scripts read and set (`get`, `SetQuizType`) and what the review
// deck's recaps keep: they do not change.
#include <cstdint>

namespace hf {

enum class QuizType : int32_t { Level = 1, Marathon = 2, Duel = 3, Review = 4 };

}  // namespace hf
