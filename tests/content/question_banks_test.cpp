// The shipped question banks: every file the campaign, the marathon and the duel read.
#include "bank_check.hpp"
#include "build_paths.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// The entries' own text, read as the game reads it.
struct Entry {
  std::string word, category, meaning;
};
std::vector<Entry> Entries(int file) {
  std::ifstream in(kBanks / (std::to_string(file) + ".json"));
  std::vector<Entry> out;
  const auto data = nlohmann::json::parse(in).at("data");
  for (const auto& e : data)
    out.push_back({e.at("kelime").get<std::string>(), e.at("kategori").get<std::string>(),
                   e.at("tr").get<std::string>()});
  return out;
}

TEST(QuestionBanks, MeaningsFromTheLanguageReview) {
  struct Case {
    int file;
    std::string word, category, meaning;
  } cases[] = {
      {15, "obstreperous", "En Zor Kelimeler", "gürültücü, zaptedilmez"},
      {14, "complacent", "Çok Zor Kelimeler", "rehavete kapılmış, kendinden fazla emin"},
      {1, "since", "Bağlaçlar", "-den beri, -dığından beri"},
      {5, "receive", "Fiiller", "almak, teslim almak"},
      {15, "mercurial", "En Zor Kelimeler", "değişken, dengesiz"},
      {14, "admonish", "Çok Zor Kelimeler", "uyarmak, ihtar etmek"},
  };
  for (const auto& c : cases) {
    int found = 0;
    for (const auto& e : Entries(c.file))
      if (e.word == c.word && e.category == c.category) {
        ++found;
        EXPECT_EQ(e.meaning, c.meaning) << c.word;
      }
    EXPECT_EQ(found, 1) << c.word << " in " << c.file << ".json";
  }
}

// Words get harder file by file: the eleventh file's words are on average
// longer than the tenth's and shorter than the twelfth's, and it holds no
// more long words (11 letters and more, which take most of a 45 s level)
// than the files after it.
TEST(QuestionBanks, DifficultyRisesFromFileTenToTwelve) {
  auto meanLength = [](int file) {
    double total = 0;
    const auto entries = Entries(file);
    for (int i = 0; i < 90; ++i) total += static_cast<double>(entries[static_cast<size_t>(i)].word.size());
    return total / 90;
  };
  auto longWords = [](int file) {
    int n = 0;
    const auto entries = Entries(file);
    for (int i = 0; i < 90; ++i) n += entries[static_cast<size_t>(i)].word.size() >= 11 ? 1 : 0;
    return n;
  };
  EXPECT_GT(meanLength(11), meanLength(10));
  EXPECT_LT(meanLength(11), meanLength(12));
  EXPECT_LE(longWords(11), longWords(12));
  EXPECT_LE(longWords(11), longWords(15));
  EXPECT_GE(longWords(11), longWords(10));
}

}  // namespace
}  // namespace harfiyen::content
