#pragma once
// The campaign's 150 levels: names in both languages, page names, and the
// rules that give each level its question file, question count, time and icon.
// Levels are numbered 1..150 on screen; the row of level n is n - 1.
#include <array>
#include <string>
#include <vector>

namespace hf::levels {

inline constexpr int kLevelCount = 150;
inline constexpr int kPageCount = 15;

// Turkish and English names by row.
const std::vector<std::string>& TurkishNames();
const std::vector<std::string>& EnglishNames();
// English page names by page.
const std::vector<std::string>& PageNames();

// Rules for level number n (1..150).
int QuestionFile(int n);     // 1..15
int QuestionCount(int n);    // 10 on every tenth level, else 5
int TimeSeconds(int n);      // 100 on every tenth level, 60 for 1..9, else 45
// The icon index of a row (0..149): by the English name for rows 0..108 that
// are not a tenth level, else 0.
int IconIndex(int row);

}  // namespace hf::levels
