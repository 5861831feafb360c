// Lower-casing by locale and regular expressions over every script.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <thread>
#include <vector>

#include "platform/text/unicode.hpp"

namespace hf::text {
namespace {

TEST(ToLowerLocale, FollowsTheNamedLocale) {
  struct Case {
    const char* text;
    const char* locale;
    const char* lower;
  } cases[] = {
      {"ILIK IŞIK", "tr", "ılık ışık"},
      {"ILIK IŞIK", "en", "ilik işik"},
      {"İstanbul", "tr", "istanbul"},
      {"İstanbul", "en", "i\u0307stanbul"},  // keeps the dot as a combining mark
      {"ÇAĞ ÖĞÜŞ", "tr", "çağ öğüş"},
      {"ΟΔΟΣ", "el", "οδος"},                // final sigma
      {"ИВАН Грозный", "ru", "иван грозный"},
      {"STRASSE Ärger", "de", "strasse ärger"},
      {"名前 ABC ١٢٣", "en", "名前 abc ١٢٣"},
      {"", "tr", ""},
      {"\xFF" "A", "en", "\xEF\xBF\xBD" "a"},  // invalid UTF-8 reads as U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLowerLocale(c.text, c.locale), c.lower) << c.text << " in " << c.locale;
  }
}

class DefaultLocale : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = icu::Locale::getDefault(); }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }
  static void Use(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(id), status);
    ASSERT_TRUE(U_SUCCESS(status));
  }
  icu::Locale saved_;
};

TEST_F(DefaultLocale, WithoutALocaleTheCurrentDefaultApplies) {
  Use("tr_TR");
  EXPECT_EQ(ToLowerLocale("IRMAK"), "ırmak");
  Use("en_US");
  EXPECT_EQ(ToLowerLocale("IRMAK"), "irmak");
}

TEST(Regex, WordClassCoversEveryScript) {
  auto notWord = Regex::Compile(R"([^\w\._])");
  ASSERT_TRUE(notWord);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Ali Veli", "AliVeli"},
      {"Şule-Çağ!", "ŞuleÇağ"},
      {"a.b_c", "a.b_c"},
      {"Ωμέγα (7)", "Ωμέγα7"},
      {"Иван, Петров", "ИванПетров"},
      {"名前+漢字", "名前漢字"},
      {"مرحبا ١٢٣", "مرحبا١٢٣"},
      {"e\u0301", "e\u0301"},  // a combining mark belongs to the word
      {"😀x😀", "x"},
      {"()", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(notWord->ReplaceAll(c.in, ""), c.out) << c.in;
}

TEST(Regex, ReplacementIsLiteralAndEmptyMatchesAdvance) {
  auto a = Regex::Compile("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ReplaceAll("banana", "$0\\"), "b$0\\n$0\\n$0\\");
  auto stars = Regex::Compile("x*");
  ASSERT_TRUE(stars);
  EXPECT_EQ(stars->ReplaceAll("abc", "-"), "-a-b-c-");
  auto dot = Regex::Compile(".");
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->ReplaceAll("ığ😀", "."), "...");  // code points, not bytes or UTF-16 units
}

TEST(Regex, SearchAndFullMatch) {
  auto digits = Regex::Compile(R"(\d+)");
  ASSERT_TRUE(digits);
  EXPECT_TRUE(digits->Search("ab12"));
  EXPECT_FALSE(digits->Search("abc"));
  EXPECT_TRUE(digits->FullMatch("١٢٣"));
  EXPECT_FALSE(digits->FullMatch("12a"));
  EXPECT_FALSE(digits->FullMatch(""));
}

TEST(Regex, ABadPatternSaysWhy) {
  std::string error;
  EXPECT_FALSE(Regex::Compile("[a-", &error));
  EXPECT_NE(error.find("U_REGEX"), std::string::npos) << error;
  EXPECT_FALSE(Regex::Compile("(", &error));
  EXPECT_NE(error.find("offset"), std::string::npos) << error;
}

TEST(Regex, OneCompiledPatternServesSeveralThreads) {
  auto notWord = Regex::Compile(R"([^\w])");
  ASSERT_TRUE(notWord);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (notWord->ReplaceAll("Çağ rı-" + std::to_string(t), "") != "Çağrı" + std::to_string(t)) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
}  // namespace hf::text
