// The shipped question banks: every file the campaign, the marathon and the duel read.
#include "bank_check.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace harfiyen::content {
namespace {

const std::filesystem::path kBanks =
    std::filesystem::path(HARFIYEN_SOURCE_DIR) / "content" / "questions";

constexpr int kFiles = 15;
constexpr int kDuelFiles = 10;  // files 1 to 10 also feed the duel and the marathon

// The category of each level, by file and by level within the file (the tenth level
// of every page mixes the other nine and has no entries of its own).
const std::array<std::vector<std::string>, kFiles> kCategories = {{
    {"Sayılar", "Renkler", "Hayvanlar", "Eşyalar", "İnsan Vücudu", "Aile", "Fiiller",
     "Sıfatlar", "Bağlaçlar"},
    {"Meslekler", "Sporlar", "Gün-Ay-Mevsimler", "Sıklık Zarfları", "Giysiler", "Hava Durumu",
     "Bitkiler", "Elektronik", "Matematik"},
    {"Coğrafya", "Hayvanlar", "Fiiller", "Sıfatlar", "Aile", "Eşyalar", "Sayılar", "Fiiller",
     "İnsan Vücudu"},
    {"Uzay", "Fiiller", "Hayvanlar", "Gün-Ay-Mevsimler", "Meslekler", "Sıfatlar", "Fiiller",
     "Eşyalar", "Matematik"},
    {"Taşıtlar", "Ülkeler", "Fiiller", "Sıfatlar", "Bağlaçlar", "Fiiller", "Meslekler",
     "Matematik", "Fiiller"},
    {"Askeri Terimler", "Hayvanlar", "Fiiller", "Sıfatlar", "İnsan Vücudu", "Hayvanlar",
     "Eşyalar", "Fiiller", "Sıfatlar"},
    {"Ağaç Türleri", "Ülkeler", "Fiiller", "Bitkiler", "Meslekler", "Sıfatlar", "Fiiller",
     "Sporlar", "Hayvanlar"},
    {"Aksesuarlar", "Giysiler", "Renkler", "Bağlaçlar", "Matematik", "Fiiller", "Meslekler",
     "Sıfatlar", "Sıklık Zarfları"},
    {"Başkentler", "Edatlar", "Bilişim", "Coğrafya", "Hayvanlar", "Aile", "Eşyalar", "Fiiller",
     "Edatlar"},
    {"Aksesuarlar", "Ülkeler", "Sıfatlar", "Edatlar", "Bilişim", "Fiiller", "Askeri Terimler",
     "Ağaç Türleri", "Edatlar"},
    {"Burçlar", "Edatlar", "Bilişim", "Matematik", "Coğrafya", "Bitkiler", "Sıfatlar",
     "Hayvanlar", "Bağlaçlar"},
    std::vector<std::string>(9, "Deyimsel Fiiller"),
    std::vector<std::string>(9, "Zor Kelimeler"),
    std::vector<std::string>(9, "Çok Zor Kelimeler"),
    std::vector<std::string>(9, "En Zor Kelimeler"),
}};

TEST(QuestionBanks, EveryFilePassesEveryCheck) {
  std::vector<std::filesystem::path> paths;
  std::vector<BankRules> rules;
  for (int n = 1; n <= kFiles; ++n) {
    paths.push_back(kBanks / (std::to_string(n) + ".json"));
    BankRules r;
    r.duelPool = n <= kDuelFiles;
    r.categories = kCategories[static_cast<std::size_t>(n - 1)];
    rules.push_back(r);
  }
  const auto problems = CheckBanks(paths, rules);
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems:\n" << Describe(problems);
}

}  // namespace
}  // namespace harfiyen::content
