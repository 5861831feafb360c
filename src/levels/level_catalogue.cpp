#include "levels/level_catalogue.hpp"

#include <map>

namespace hf::levels {
namespace {

// Two parallel lists: the same index in both is the same level, so they must be filled together
// and stay equally long.
struct Names {
  std::vector<std::string> tr, en;
};

const Names& All() {
  static const Names names = [] {
    // English / Turkish pairs, ten levels a page.
    const char* pairs[][2] = {
        {"Numbers", "Sayılar"}, {"Colors", "Renkler"}, {"Animals", "Hayvanlar"}, {"Things", "Eşyalar"},
        {"Human Body", "İnsan Vücudu"}, {"Family", "Aile"}, {"Verbs", "Fiiller"}, {"Adjectives", "Sıfatlar"},
        {"Conjunctions", "Bağlaçlar"}, {"Mixed Words", "Karışık Kelimeler"},

        {"Jobs", "Meslekler"}, {"Sports", "Sporlar"}, {"Days/Months/Seasons", "Gün-Ay-Mevsimler"},
        {"Frequency Adverbs", "Sıklık Zarfları"}, {"Clothes", "Giysiler"}, {"Weather", "Hava Durumu"},
        {"Plants", "Bitkiler"}, {"Electronics", "Elektronik"}, {"Mathematics", "Matematik"},
        {"Mixed Words - 2", "Karışık Kelimeler"},

        {"Geography", "Coğrafya"}, {"Animals - 2", "Hayvanlar"}, {"Verbs - 2", "Fiiller"},
        {"Adjectives - 2", "Sıfatlar"}, {"Family - 2", "Aile"}, {"Things - 2", "Eşyalar"}, {"Numbers - 2", "Sayılar"},
        {"Verbs - 3", "Fiiller"}, {"Body parts - 2", "İnsan Vücudu"}, {"Mixed Words - 3", "Karışık Kelimeler"},

        {"Space", "Uzay"}, {"Verbs - 4", "Fiiller"}, {"Animals - 3", "Hayvanlar"},
        {"Days/Months/Seasons - 2", "Gün-Ay-Mevsimler"}, {"Jobs - 2", "Meslekler"}, {"Adjectives - 3", "Sıfatlar"},
        {"Verbs - 5", "Fiiller"}, {"Things - 3", "Eşyalar"}, {"Math - 2", "Matematik"},
        {"Mixed Words - 4", "Karışık Kelimeler"},

        {"Vehicles", "Taşıtlar"}, {"Countries", "Ülkeler"}, {"Verbs - 6", "Fiiller"}, {"Adjectives - 4", "Sıfatlar"},
        {"Conjunctions - 2", "Bağlaçlar"}, {"Verbs - 7", "Fiiller"}, {"Jobs - 3", "Meslekler"},
        {"Math - 3", "Matematik"}, {"Verbs - 8", "Fiiller"}, {"Mixed Words - 5", "Karışık Kelimeler"},

        {"Military", "Askeri Terimler"}, {"Animals - 4", "Hayvanlar"}, {"Verbs - 9", "Fiiller"},
        {"Adjectives - 5", "Sıfatlar"}, {"Body Parts - 3", "İnsan Vücudu"}, {"Animals - 5", "Hayvanlar"},
        {"Things - 4", "Eşyalar"}, {"Verbs - 10", "Fiiller"}, {"Adjectives - 6", "Sıfatlar"},
        {"Mixed Words - 6", "Karışık Kelimeler"},

        {"Trees", "Ağaç Türleri"}, {"Countries - 2", "Ülkeler"}, {"Verbs - 11", "Fiiller"},
        {"Plants - 2", "Bitkiler"}, {"Jobs - 4", "Meslekler"}, {"Adjectives - 7", "Sıfatlar"},
        {"Verbs - 12", "Fiiller"}, {"Sports - 2", "Sporlar"}, {"Animals - 6", "Hayvanlar"},
        {"Mixed Words - 7", "Karışık Kelimeler"},

        {"Accessories", "Aksesuarlar"}, {"Clothes - 2", "Giysiler"}, {"Colors - 2", "Renkler"},
        {"Conjunctions - 3", "Bağlaçlar"}, {"Math - 4", "Matematik"}, {"Verbs - 13", "Fiiller"},
        {"Jobs - 5", "Meslekler"}, {"Adjectives - 8", "Sıfatlar"}, {"Frequency Adverbs - 2", "Sıklık Zarfları"},
        {"Mixed Words - 8", "Karışık Kelimeler"},

        {"Capitals", "Başkentler"}, {"Prepositions", "Edatlar"}, {"Informatics", "Bilişim"},
        {"Geography - 2", "Coğrafya"}, {"Animals - 7", "Hayvanlar"}, {"Family - 3", "Aile"},
        {"Things - 5", "Eşyalar"}, {"Verbs - 14", "Fiiller"}, {"Prepositions - 2", "Edatlar"},
        {"Mixed Words - 9", "Karışık Kelimeler"},

        {"Accessories - 2", "Aksesuarlar"}, {"Countries - 3", "Ülkeler"}, {"Adjectives - 9", "Sıfatlar"},
        {"Prepositions - 3", "Edatlar"}, {"Informatics - 2", "Bilişim"}, {"Verbs - 15", "Fiiller"},
        {"Military - 2", "Askeri Terimler"}, {"Trees - 2", "Ağaç Türleri"}, {"Prepositions - 4", "Edatlar"},
        {"Mixed Words - 10", "Karışık Kelimeler"},

        {"Horoscopes", "Burçlar"}, {"Prepositions - 5", "Edatlar"}, {"Informatics - 3", "Bilişim"},
        {"Math - 5", "Matematik"}, {"Geography - 3", "Coğrafya"}, {"Plants - 3", "Bitkiler"},
        {"Adjectives - 10", "Sıfatlar"}, {"Animals - 8", "Hayvanlar"}, {"Conjunctions - 4", "Bağlaçlar"},
        {"Mixed Words - 11", "Karışık Kelimeler"},

        {"Phrasal Verbs", "Deyimsel Fiiller"}, {"Phrasal Verbs - 2", "Deyimsel Fiiller"},
        {"Phrasal Verbs - 3", "Deyimsel Fiiller"}, {"Phrasal Verbs - 4", "Deyimsel Fiiller"},
        {"Phrasal Verbs - 5", "Deyimsel Fiiller"}, {"Phrasal Verbs - 6", "Deyimsel Fiiller"},
        {"Phrasal Verbs - 7", "Deyimsel Fiiller"}, {"Phrasal Verbs - 8", "Deyimsel Fiiller"},
        {"Phrasal Verbs - 9", "Deyimsel Fiiller"}, {"Mixed Words - 12", "Karışık Kelimeler"},

        {"Difficult Words", "Zor Kelimeler"}, {"Difficult Words - 2", "Zor Kelimeler"},
        {"Difficult Words - 3", "Zor Kelimeler"}, {"Difficult Words - 4", "Zor Kelimeler"},
        {"Difficult Words - 5", "Zor Kelimeler"}, {"Difficult Words - 6", "Zor Kelimeler"},
        {"Difficult Words - 7", "Zor Kelimeler"}, {"Difficult Words - 8", "Zor Kelimeler"},
        {"Difficult Words - 9", "Zor Kelimeler"}, {"Mixed Words - 13", "Karışık Kelimeler"},

        {"Very Difficult Words", "Çok Zor Kelimeler"}, {"Very Difficult Words - 2", "Çok Zor Kelimeler"},
        {"Very Difficult Words - 3", "Çok Zor Kelimeler"}, {"Very Difficult Words - 4", "Çok Zor Kelimeler"},
        {"Very Difficult Words - 5", "Çok Zor Kelimeler"}, {"Very Difficult Words - 6", "Çok Zor Kelimeler"},
        {"Very Difficult Words - 7", "Çok Zor Kelimeler"}, {"Very Difficult Words - 8", "Çok Zor Kelimeler"},
        {"Very Difficult Words - 9", "Çok Zor Kelimeler"}, {"Mixed Words - 14", "Karışık Kelimeler"},

        {"Most Difficult Words", "En Zor Kelimeler"}, {"Most Difficult Words - 2", "En Zor Kelimeler"},
        {"Most Difficult Words - 3", "En Zor Kelimeler"}, {"Most Difficult Words - 4", "En Zor Kelimeler"},
        {"Most Difficult Words - 5", "En Zor Kelimeler"}, {"Most Difficult Words - 6", "En Zor Kelimeler"},
        {"Most Difficult Words - 7", "En Zor Kelimeler"}, {"Most Difficult Words - 8", "En Zor Kelimeler"},
        {"Most Difficult Words - 9", "En Zor Kelimeler"}, {"Mixed Words - 15", "Karışık Kelimeler"},
    };
    Names n;
    for (auto& p : pairs) {
      n.en.emplace_back(p[0]);
      n.tr.emplace_back(p[1]);
    }
    return n;
  }();
  return names;
}

// "Animals - 2" → "Animals", "Days/Months/Seasons - 2" → "Days/Months/Seasons".
std::string BaseName(const std::string& name) {
  std::string s = name;
  // Cuts at the first dash, then drops the spaces left at the end: "Animals - 2" becomes "Animals
  // " and then "Animals". A name without a dash keeps its text and loses only trailing spaces.
  auto dash = s.find('-');
  // "Days/Months/Seasons" has no dash; names with a dash carry a number after it.
  if (dash != std::string::npos) s = s.substr(0, dash);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Keys are names as BaseName returns them, without a series number. The lookup is exact and
// case-sensitive, which is why both "Body parts" and "Body Parts" are listed, and "Math" beside
// "Mathematics". The values index Levelicon's list of 26 pictures, so they must stay within 0..25.
const std::map<std::string, int>& IconsByName() {
  static const std::map<std::string, int> icons = {
      {"Numbers", 2},       {"Colors", 3},      {"Animals", 1},       {"Things", 6},
      {"Human Body", 13},   {"Body parts", 13}, {"Body Parts", 13},   {"Family", 21},
      {"Verbs", 22},        {"Adjectives", 22}, {"Conjunctions", 22}, {"Frequency Adverbs", 22},
      {"Prepositions", 22}, {"Jobs", 7},        {"Sports", 9},        {"Days/Months/Seasons", 12},
      {"Clothes", 11},      {"Weather", 23},    {"Plants", 16},       {"Electronics", 20},
      {"Mathematics", 17},  {"Math", 17},       {"Geography", 15},    {"Space", 14},
      {"Vehicles", 8},      {"Countries", 5},   {"Military", 19},     {"Trees", 18},
      {"Accessories", 10},  {"Capitals", 4},    {"Informatics", 24},  {"Horoscopes", 25},
  };
  return icons;
}

}  // namespace

const std::vector<std::string>& TurkishNames() { return All().tr; }
const std::vector<std::string>& EnglishNames() { return All().en; }

// Page p names rows 10p to 10p + 9. The level screen indexes this list with any page from 0 to
// kPageCount - 1 and doesn't check its size, so a new page needs a name here too.
const std::vector<std::string>& PageNames() {
  static const std::vector<std::string> pages = {
      "Novices", "Beginners", "Elementaries", "Intermediates", "Advanceds", "Proficients", "Fluents", "Superiors",
      "Natives", "Masters",   "Experts",   "Bilinguals",   "Scholars",      "Linguists",  "Litterateurs"};
  return pages;
}

// Subtracting 1 first keeps the tenth level with its own group: 10 gives 9 / 10 + 1 = 1, 11 gives
// 10 / 10 + 1 = 2, and 150 gives 149 / 10 + 1 = 15.
int QuestionFile(int n) { return (n - 1) / 10 + 1; }
int QuestionCount(int n) { return n % 10 == 0 ? 10 : 5; }
// Level 9 gets 60, level 10 gets 100 and level 11 gets 45. The test for a tenth level is needed
// for 10 itself, which would otherwise fall to 45.
int TimeSeconds(int n) { return n % 10 == 0 ? 100 : (n <= 9 ? 60 : 45); }

int IconIndex(int row) {
  // The row is one less than the level number, hence the + 1: row 9 is level 10 and gets 0. The
  // range test also protects the list access below, as a player who has finished all 150 levels
  // asks for row 150, one past the end.
  if (row < 0 || row > 108 || (row + 1) % 10 == 0) return 0;
  auto& icons = IconsByName();
  // Row 21 is "Animals - 2", which is looked up as "Animals" and gives 1.
  auto it = icons.find(BaseName(EnglishNames()[row]));
  // A name without an entry falls back to icon 0 instead of failing, so a missing key shows only
  // as a wrong picture.
  return it == icons.end() ? 0 : it->second;
}

}  // namespace hf::levels
