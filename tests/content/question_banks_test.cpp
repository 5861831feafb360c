// The shipped question banks: every file the campaign, the marathon and the duel read.
#include "bank_check.hpp"
#include "build_paths.hpp"
#include "word_list.hpp"

#include <algorithm>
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

// Debian's sized English word lists (package scowl, installed by scripts/bootstrap).
const WordList& English() {
  static const WordList words = WordList::Load(kScowlDir);
  return words;
}

TEST(QuestionBanks, EveryFilePassesEveryCheck) {
  std::vector<std::filesystem::path> paths;
  std::vector<BankRules> rules;
  for (int n = 1; n <= kFiles; ++n) {
    paths.push_back(kBanks / (std::to_string(n) + ".json"));
    BankRules r;
    r.duelPool = n <= kDuelFiles;
    r.words = &English();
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
      {15, "obstreperous", "En Zor Kelimeler", "gürültücü, zapt edilemez"},
      {14, "complacent", "Çok Zor Kelimeler", "rehavete kapılmış, kendinden fazla emin"},
      {1, "since", "Bağlaçlar", "-den beri, -dığından beri"},
      {5, "receive", "Fiiller", "almak, teslim almak"},
      {15, "mercurial", "En Zor Kelimeler", "değişken, dengesiz"},
      {14, "admonish", "Çok Zor Kelimeler", "uyarmak, ihtar etmek"},
      // the second review's corrections, and words it found sharing one meaning
      {1, "ladder", "Eşyalar", "el merdiveni, merdiven"},
      {3, "play", "Fiiller", "oynamak; (çalgı) çalmak"},
      {4, "appreciate", "Fiiller", "takdir etmek; minnettar olmak"},
      {6, "succeed", "Fiiller", "başarılı olmak"},
      {7, "scratch", "Fiiller", "kaşımak, tırmalamak, çizmek"},
      {7, "attract", "Fiiller", "çekmek, cezbetmek"},
      {9, "above", "Edatlar", "-in üstünde, yukarısında"},
      {9, "across", "Edatlar", "karşısında; bir yandan öbür yana"},
      {10, "gullible", "Sıfatlar", "saf, kolay kandırılan"},
      {10, "cultivate", "Fiiller", "toprağı işlemek, yetiştirmek"},
      {10, "achieve", "Fiiller", "başarmak, ulaşmak"},
      {10, "helmet", "Askeri Terimler", "kask, miğfer"},
      {10, "regarding", "Edatlar", "hakkında, konusunda"},
      {10, "throughout", "Edatlar", "boyunca, baştan sona"},
      {12, "pick up", "Deyimsel Fiiller", "yerden almak; (birini) arabayla almak"},
      {12, "work out", "Deyimsel Fiiller", "spor yapmak; çözmek"},
      {12, "cheer up", "Deyimsel Fiiller", "neşelenmek, neşelendirmek"},
      {12, "boil down to", "Deyimsel Fiiller", "özünde …-e varmak"},
      {13, "commitment", "Zor Kelimeler", "bağlılık, taahhüt"},
      {13, "diminish", "Zor Kelimeler", "azalmak, azaltmak"},
      {13, "mortgage", "Zor Kelimeler", "ipotek, konut kredisi"},
      {14, "esoteric", "Çok Zor Kelimeler", "ezoterik, az kişinin anladığı"},
      {14, "insipid", "Çok Zor Kelimeler", "tatsız tuzsuz, yavan"},
      {15, "loquacious", "En Zor Kelimeler", "konuşkan, çok konuşan"},
      {15, "gregarious", "En Zor Kelimeler", "girgin, sosyal"},
      {15, "prosaic", "En Zor Kelimeler", "sıradan, heyecansız"},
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

// How hard a file is: the mean number of tiles of its words, and how rare they are
// by the size of the word list each first appears in (10 the commonest, 95 the
// rarest; a phrase counts as its rarest word), as the median and the mean.
struct Hardness {
  double length = 0, medianSize = 0, meanSize = 0;
};
Hardness HardnessOf(const std::vector<Entry>& entries) {
  Hardness h;
  std::vector<int> sizes;
  for (int i = 0; i < 90; ++i) {
    const std::string& word = entries[static_cast<std::size_t>(i)].word;
    h.length += static_cast<double>(word.size());
    int size = 0;
    std::size_t start = 0;
    while (start <= word.size()) {
      const std::size_t end = std::min(word.find(' ', start), word.size());
      size = std::max(size, English().Size(std::string_view(word).substr(start, end - start)));
      start = end + 1;
    }
    sizes.push_back(size);
    h.meanSize += size;
  }
  h.length /= 90;
  h.meanSize /= 90;
  std::sort(sizes.begin(), sizes.end());
  h.medianSize = (sizes[44] + sizes[45]) / 2.0;
  return h;
}

// Each file of words is harder than the one before it: longer words, from larger
// lists on the mean, and a median list size no smaller (the list sizes are few,
// so neighbouring files share a median). The phrasal verbs of file 12 are all
// made of the commonest words, so the list sizes cannot rank them: the
// single-word files step over it (11 to 13), and file 12 answers for itself below.
TEST(QuestionBanks, EveryFileIsHarderThanTheOneBefore) {
  const int chain[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15};
  Hardness before = HardnessOf(Entries(chain[0]));
  for (std::size_t k = 1; k < std::size(chain); ++k) {
    const Hardness h = HardnessOf(Entries(chain[k]));
    const std::string pair =
        "file " + std::to_string(chain[k]) + " after " + std::to_string(chain[k - 1]);
    EXPECT_GT(h.length, before.length) << pair << ": mean length";
    EXPECT_GE(h.medianSize, before.medianSize) << pair << ": median list size";
    EXPECT_GT(h.meanSize, before.meanSize) << pair << ": mean list size";
    before = h;
  }
}

// Phrasal verbs get longer level by level (more tiles, and more of them of three
// words), and the file sits between its neighbours in length.
TEST(QuestionBanks, PhrasalVerbLevelsGetNoShorter) {
  const auto entries = Entries(12);
  double previous = 0;
  for (int level = 0; level < 9; ++level) {
    double total = 0;
    for (int i = 0; i < 10; ++i)
      total += static_cast<double>(entries[static_cast<std::size_t>(level * 10 + i)].word.size());
    EXPECT_GE(total / 10, previous) << "level " << level + 1 << " of file 12";
    previous = total / 10;
  }
  EXPECT_GE(HardnessOf(Entries(12)).length, HardnessOf(Entries(11)).length);
  EXPECT_LE(HardnessOf(Entries(12)).length, HardnessOf(Entries(13)).length);
}

}  // namespace
}  // namespace harfiyen::content
