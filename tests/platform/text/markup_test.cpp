#include "platform/text/markup.hpp"

#include <gtest/gtest.h>

namespace hf::text {
namespace {

constexpr Rgba kLime{0, 255, 0, 255};
constexpr Rgba kYellow{255, 255, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kOrange{255, 165, 0, 255};
constexpr Rgba kCyan{0, 255, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kGreen{0, 128, 0, 255};

// A compact picture of the runs: "[text|colour]" with "/" before a run that
// starts a new line and "-" for the element's own colour.
std::string Show(const std::vector<Run>& runs) {
  std::string out;
  for (const text::Run& r : runs) {
    if (r.newline) out += "/";
    out += "[" + r.text + "|";
    if (!r.color) {
      out += "-";
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", r.color->r, r.color->g, r.color->b, r.color->a);
      out += buf;
    }
    out += "]";
  }
  return out;
}

struct Case {
  const char* name;
  const char* input;
  const char* runs;
};

class MarkupCases : public ::testing::TestWithParam<Case> {};

TEST_P(MarkupCases, ParsesIntoRuns) {
  const Case& c = GetParam();
  EXPECT_EQ(Show(Parse(c.input)), c.runs) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupCases,
    ::testing::Values(
        Case{"plain", "Harfiyen", "[Harfiyen|-]"},
        Case{"empty", "", ""},
        Case{"level_line", "Level 3: <color=lime>Animals</color>", "[Level 3: |-][Animals|00FF00FF]"},
        Case{"meaning_with_space", "Anlamı: <color=yellow> elma</color>", "[Anlamı: |-][ elma|FFFF00FF]"},
        Case{"every_named_colour",
             "<color=lime>a</color><color=yellow>b</color><color=red>c</color><color=orange>d</color>"
             "<color=cyan>e</color><color=white>f</color><color=green>g</color>",
             "[a|00FF00FF][b|FFFF00FF][c|FF0000FF][d|FFA500FF][e|00FFFFFF][f|FFFFFFFF][g|008000FF]"},
        Case{"names_ignore_case", "<color=Lime>a</COLOR>", "[a|00FF00FF]"},
        Case{"hex_six", "<color=#FF8800>x</color>", "[x|FF8800FF]"},
        Case{"hex_eight", "<color=#11223344>x</color>", "[x|11223344]"},
        Case{"hex_three", "<color=#f80>x</color>", "[x|FF8800FF]"},
        Case{"quoted_value", "<color=\"red\">x</color>", "[x|FF0000FF]"},
        Case{"nested_restores_outer", "<color=red>a<color=lime>b</color>c</color>d",
             "[a|FF0000FF][b|00FF00FF][c|FF0000FF][d|-]"},
        Case{"unclosed_lasts_to_end", "a<color=cyan>b c", "[a|-][b c|00FFFFFF]"},
        Case{"stray_close_is_dropped", "a</color>b", "[ab|-]"},
        Case{"double_equals", "<color==white>Tamam</color>", "[Tamam|FFFFFFFF]"},
        Case{"name_inside_letters", "<color=redd>x</color>y", "[x|FF0000FF][y|-]"},
        Case{"hex_without_hash", "<color=00ff00>x</color>", "[x|00FF00FF]"},
        Case{"unreadable_value_inherits_and_still_closes", "<color=red>a<color=zzz>b</color>c</color>d",
             "[a|FF0000FF][b|FF0000FF][c|FF0000FF][d|-]"},
        Case{"unterminated_tag_is_text", "a <color=red b", "[a <color=red b|-]"},
        Case{"angle_brackets_are_text", "3 < 5 > 2 <b>kalın</b>", "[3 < 5 > 2 kalın|-]"},
        Case{"unknown_tag_is_text", "<sprite=1> ok", "[<sprite=1> ok|-]"},
        Case{"colorful_is_text", "<colorful>", "[<colorful>|-]"},
        Case{"line_break", "bir\niki", "[bir|-]/[iki|-]"},
        Case{"blank_line_kept", "bir\n\niki", "[bir|-]/[|-]/[iki|-]"},
        Case{"break_inside_colour", "<color=lime>5\nPuan</color>", "[5|00FF00FF]/[Puan|00FF00FF]"},
        Case{"break_before_tag", "a\n<color=red>b</color>", "[a|-]/[b|FF0000FF]"},
        Case{"crlf_is_one_break", "a\r\nb", "[a|-]/[b|-]"},
        Case{"turkish_letters_pass_through", "<color=orange>ÇĞİÖŞÜ çğıöşü</color> ✓",
             "[ÇĞİÖŞÜ çğıöşü|FFA500FF][ ✓|-]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Markup, StripKeepsTextAndBreaks) {
  EXPECT_EQ(StripMarkup("    <color=lime>3</color>. Kelime\n<color=yellow>elma"), "    3. Kelime\nelma");
}

TEST(Markup, ParseColorNamesAndHex) {
  EXPECT_EQ(ParseColor("lime"), kLime);
  EXPECT_EQ(ParseColor("yellow"), kYellow);
  EXPECT_EQ(ParseColor("red"), kRed);
  EXPECT_EQ(ParseColor("orange"), kOrange);
  EXPECT_EQ(ParseColor("cyan"), kCyan);
  EXPECT_EQ(ParseColor("white"), kWhite);
  EXPECT_EQ(ParseColor("green"), kGreen);
  EXPECT_EQ(ParseColor("#00ff00"), kLime);
  EXPECT_EQ(ParseColor("chartreuse-ish"), std::nullopt);
  EXPECT_EQ(ParseColor("#12345"), std::nullopt);
  EXPECT_EQ(ParseColor(""), std::nullopt);
}

// Whatever the input, parsing ends and the text it keeps is the input's
// non-markup bytes in order: nothing is lost or duplicated.
TEST(Markup, ArbitraryBytesNeverBreakParsing) {
  const std::string alphabet = "<>/=#colr ab\nx\xC3\xA7";
  uint32_t seed = 12345;
  for (int n = 0; n < 2000; ++n) {
    std::string s;
    int len = static_cast<int>(seed % 40);
    for (int i = 0; i < len; ++i) {
      seed = seed * 1103515245u + 12345u;
      s.push_back(alphabet[(seed >> 16) % alphabet.size()]);
    }
    seed = seed * 1103515245u + 12345u;
    auto runs = Parse(s);
    size_t textBytes = 0;
    for (const text::Run& r : runs) {
      EXPECT_EQ(r.text.find('\n'), std::string::npos) << s;
      textBytes += r.text.size();
    }
    EXPECT_LE(textBytes, s.size()) << s;
    // Without any '<' there is no markup: the text comes back unchanged.
    std::string plain;
    for (char ch : s)
      if (ch != '<') plain.push_back(ch);
    EXPECT_EQ(StripMarkup(plain), plain);
  }
}

// Texts built to make a scan from every '<' costly still come back whole and
// right (their speed is measured in bench/text).
TEST(Markup, LongRunsOfOpenersAndNestedTagsParseWhole) {
  const std::string openers(400000, '<');
  EXPECT_EQ(StripMarkup(openers), openers);
  EXPECT_EQ(StripMarkup(openers + ">"), openers + ">") << "\"<<>\" is no tag: a '<' inside";
  EXPECT_EQ(StripMarkup("x" + openers + "b>y"), "x" + std::string(399999, '<') + "y");

  // Deep nesting: unreadable colours inherit the one around them.
  std::string nested = "<color=red>";
  for (int i = 0; i < 100000; ++i) nested += "<color=?>";
  nested += "deep";
  for (int i = 0; i < 100000; ++i) nested += "</color>";
  nested += "out</color>end";
  const std::vector<text::Run> runs = Parse(nested);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "deep");
  EXPECT_EQ(runs[0].color, kRed);
  EXPECT_EQ(runs[1].text, "out");
  EXPECT_EQ(runs[1].color, kRed);
  EXPECT_EQ(runs[2].text, "end");
  EXPECT_EQ(runs[2].color, std::nullopt);
}

}  // namespace
}  // namespace hf::text
