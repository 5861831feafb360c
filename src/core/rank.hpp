#pragma once
#include <string>

namespace hf {

// The rank for a number of completed levels: index 0 up to 10 levels, then
// one index per ten more, up to 14 above 140.
int RankIndex(int levelsCompleted);
// "Novice" … "Litterateur".
const std::string& RankTitle(int index);

}  // namespace hf
