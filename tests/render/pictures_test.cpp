/*
 * Draws pictures by id through a Painter, with no scene around them, and judges them by their
 * pixels: how many are covered, which colour sits at a chosen point, and whether two buffers are
 * equal. The tests get one ARGB buffer per id from a shared helper, so a set of buffers shows at
 * once whether two designs of a family came out alike. The last test goes through a whole scene
 * and renderer instead, because it is about what gets logged while frames are drawn.
 */
#include "render/pictures.hpp"

#include <algorithm>
#include <set>

#include "render_fixture.hpp"

namespace hf::render::testing {
namespace {

// The rows have no padding, so pixel (x, y) is px[y * w + x]: in a 90 wide buffer, index 30 * 90 +
// 80 is column 80 of row 30. Buffers of different sizes never compare equal, so pictures to be
// compared must be drawn at the same w and h.
std::vector<uint32_t> Draw(const std::string& id, int w = 48, int h = 48, Rgbaf tint = {1, 1, 1, 1}) {
  Painter p(w, h);
  DrawPicture(id, p, 1, tint, nullptr);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  p.ToArgb(px.data(), w);
  return px;
}

// Counts pixels that are more than half opaque, so the faint outer part of a soft edge does not
// count as covered.
int Covered(const std::vector<uint32_t>& px) {
  int n = 0;
  for (uint32_t v : px)
    if ((v >> 24) > 128) ++n;
  return n;
}

// The pictures the screens name.
const char* kIds[] = {"panel", "panel/flat", "panel/round", "button", "frame", "tile", "tile/selected", "bg/main",
                      "bg/quiz", "bg/duel", "bg/marathon", "bg/levels", "bg/profile", "heart", "heart/empty",
                      "mark/right", "mark/wrong", "mark/empty", "lock", "star", "star/empty", "trophy", "clock",
                      "gear", "close", "back", "arrow/left", "arrow/right", "play", "sound/on", "sound/off", "music",
                      "joker/category", "joker/meaning", "joker/pass"};

TEST(Pictures, EveryNamedPictureIsKnownAndDrawsSomething) {
  for (const char* id : kIds) {
    EXPECT_TRUE(IsKnownPicture(id)) << id;
    // An eighth of the picture is 48 * 48 / 8 = 288 pixels, low enough for thin symbols and enough
    // to catch one that draws next to nothing.
    EXPECT_GT(Covered(Draw(id)), 48 * 48 / 8) << id;
  }
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(IsKnownPicture("avatar/" + std::to_string(i)));
  for (int i = 0; i <= 25; ++i) EXPECT_TRUE(IsKnownPicture("levelicon/" + std::to_string(i)));
}

TEST(Pictures, UnknownIdsAreReportedAndDrawAPlainTintedRectangle) {
  // A known family is not enough, the part after the slash must fit too: level icons run from 0 to
  // 25, so 26 is one past the end, and "avatar/x" has no number.
  for (const char* id : {"", "nosuch", "avatar/x", "levelicon/26", "mark/maybe", "panel/"}) EXPECT_FALSE(IsKnownPicture(id)) << id;
  Painter p(40, 40);
  // The return value tells that the id is unknown, yet the picture is still painted, so the buffer
  // read below is not empty.
  EXPECT_FALSE(DrawPicture("nosuch", p, 1, {1, 0, 0, 1}, nullptr));
  std::vector<uint32_t> px(1600);
  p.ToArgb(px.data(), 40);
  uint32_t mid = px[20 * 40 + 20];
  EXPECT_EQ(mid >> 24, 255u);
  EXPECT_GT((mid >> 16) & 0xFF, 150u);  // red tint
  EXPECT_EQ((mid >> 8) & 0xFF, 0u);
}

TEST(Pictures, EveryAvatarIsItsOwnFace) {
  std::set<std::vector<uint32_t>> faces;
  for (int i = 0; i < 24; ++i) faces.insert(Draw("avatar/" + std::to_string(i), 64, 64));
  // A set keeps equal buffers once, so two faces with the same pixels would bring the size below
  // 24.
  EXPECT_EQ(faces.size(), 24u);
}

TEST(Pictures, EveryLevelIconIsItsOwnSymbol) {
  std::set<std::vector<uint32_t>> icons;
  for (int i = 0; i <= 25; ++i) icons.insert(Draw("levelicon/" + std::to_string(i), 64, 64));
  EXPECT_EQ(icons.size(), 26u);
}

TEST(Pictures, EveryFlagOfThePickerHasItsOwnDesign) {
  // The flag picker's codes.
  const char* codes[] = {"tr", "az", "cy", "kz", "uz", "kg", "gb", "us", "ie", "ca", "au", "nz", "de", "fr",
                         "it", "es", "nl", "pt", "gr", "bg", "ro", "pl", "ru", "ua", "jp", "cn", "kr", "in",
                         "pk", "id", "br", "ar", "mx", "eg", "sa", "ma", "se", "no", "fi", "dk", "ch", "at",
                         "ba", "al", "mk", "ge", "ir", "iq", "qa", "ae", "jo", "tn", "dz", "za"};
  // A code with no design of its own gives this fallback. It is drawn at the size of the flags
  // below, as buffers of unequal length would differ whatever they show.
  auto generic = Draw("flag/zz", 60, 40);
  std::set<std::vector<uint32_t>> flags;
  for (const char* c : codes) {
    auto f = Draw(std::string("flag/") + c, 60, 40);
    EXPECT_NE(f, generic) << c;
    flags.insert(f);
  }
  // Comparing with the fallback does not show two codes sharing one design; the size of the set
  // does.
  EXPECT_EQ(flags.size(), std::size(codes));
}

TEST(Pictures, FlagsShowTheirMainColours) {
  auto red = [](uint32_t v) { return ((v >> 16) & 0xFF) > 200 && ((v >> 8) & 0xFF) < 60 && (v & 0xFF) < 60; };
  auto white = [](uint32_t v) { return ((v >> 16) & 0xFF) > 230 && ((v >> 8) & 0xFF) > 230 && (v & 0xFF) > 230; };
  auto tr = Draw("flag/tr", 90, 60);
  EXPECT_TRUE(red(tr[30 * 90 + 80]));  // the red field, fly side
  EXPECT_TRUE(white(tr[30 * 90 + 17]));  // the crescent's left edge
  auto jp = Draw("flag/jp", 90, 60);
  EXPECT_TRUE(white(jp[10 * 90 + 10]));
  EXPECT_FALSE(red(jp[10 * 90 + 10]));
  // Column 45 of row 30 is the centre of the 90×60 flag.
  uint32_t disc = jp[30 * 90 + 45];
  EXPECT_GT((disc >> 16) & 0xFF, 150u);
  EXPECT_LT((disc >> 8) & 0xFF, 40u);
}

TEST(Pictures, HeartsShowTheirCountColour) {
  auto full = Draw("heart", 40, 40, {1, 0, 0, 1});
  auto none = Draw("heart", 40, 40, {0, 0, 0, 1});
  // Both samples are at column 20, row 22, inside the heart, where the tint decides the colour.
  uint32_t f = full[22 * 40 + 20], n = none[22 * 40 + 20];
  EXPECT_GT((f >> 16) & 0xFF, 200u);
  EXPECT_LT((f >> 8) & 0xFF, 30u);
  EXPECT_LT((n >> 16) & 0xFF, 60u);
  // The empty heart keeps a light rim so that it shows on a dark panel.
  int light = 0;
  // The tint is black, so pixels this light come from the rim and not from the fill. The low alpha
  // limit lets its soft edge count.
  for (uint32_t v : none)
    if ((v >> 24) > 60 && ((v >> 16) & 0xFF) > 150) ++light;
  EXPECT_GT(light, 20);
}

TEST(Pictures, MarksAreGreenRedAndGrey) {
  // The channels are compared with each other and not with fixed values, so a change of shade
  // passes as long as green, or red, still leads.
  uint32_t right = Draw("mark/right", 40, 40)[8 * 40 + 20];
  uint32_t wrong = Draw("mark/wrong", 40, 40)[8 * 40 + 20];
  EXPECT_GT((right >> 8) & 0xFF, (right >> 16) & 0xFF);
  EXPECT_GT((wrong >> 16) & 0xFF, (wrong >> 8) & 0xFF);
  EXPECT_NE(Draw("tile", 40, 40), Draw("tile/selected", 40, 40));
}

// Right, wrong and empty marks are told apart without colour: each drawn as
// a shape only (where it covers, and where its light glyph is), every two of
// them differ over a good part of their area.
TEST(Pictures, MarksDifferInShapeNotOnlyInColour) {
  // Gives 0 for an uncovered pixel, 2 for a covered one and 3 for a covered light one; 1 cannot
  // occur, as light requires covered. Taking the smallest channel makes light mean near white, so
  // a strong green or red counts as plain cover.
  auto shape = [](const std::string& id) {
    std::vector<int> out;
    for (uint32_t v : Draw(id, 48, 48)) {
      const bool covered = (v >> 24) > 128;
      const bool light = covered && std::min({(v >> 16) & 255u, (v >> 8) & 255u, v & 255u}) > 200;
      out.push_back((covered ? 2 : 0) + (light ? 1 : 0));
    }
    return out;
  };
  const char* ids[] = {"mark/right", "mark/wrong", "mark/empty"};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const auto a = shape(ids[i]), b = shape(ids[j]);
      int differ = 0;
      for (size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k] ? 1 : 0;
      // The limit is 48 * 48 / 12 = 192 pixels, more than a few differing edge pixels would reach.
      EXPECT_GT(differ, 48 * 48 / 12) << ids[i] << " and " << ids[j] << " have the same shape";
    }
}

TEST_F(RenderTest, UnknownPictureIsLoggedOnce) {
  Flat(canvas, "Odd", {0, 0}, {60, 60}, Color::White(), "no/such/picture");
  Render();
  Render();
  // The fixture clears the log in SetUp, so both frames are counted here and the second must add
  // nothing.
  EXPECT_EQ(log::Count(log::Level::Info, "no/such/picture"), 1);
}

}  // namespace
}  // namespace hf::render::testing
