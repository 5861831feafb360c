// The first level's lesson: shown once on a device, with the two tiles to
// tap ringed and the keys named, beside a row that plays on; the first swap
// or its control end it; the next start does not show it.
// The keyboard cursor is a rim of its own, unlike a selected tile.
#include "../support/main_scene_fixture.hpp"
#include "puzzle/char_object.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf::testing {
namespace {

class FirstLessonTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    MainSceneFixture::SetUp();
    Start();
  }
  void PlayLevelOne() {
    Run("click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\nwait 2\n");
    ws = WordScramble::main.get();
    ASSERT_NE(ws, nullptr);
  }
  int Field(const std::string& name) {
    err.str("");
    out.str("");
    Run("get FirstLesson." + name + "\n");
    const std::string line = out.str();
    return std::atoi(line.substr(line.rfind(':') + 1).c_str());
  }
  WordScramble* ws = nullptr;
};

TEST_F(FirstLessonTest, ItShowsOnceAndEndsWithTheFirstSwap) {
  PlayLevelOne();
  ASSERT_TRUE(Shown("FirstLesson"));
  EXPECT_TRUE(Shown("RowMarks/LessonRing[0]"));
  EXPECT_TRUE(Shown("RowMarks/LessonRing[1]"));
  const int first = Field("first"), second = Field("second");
  ASSERT_NE(first, second);
  // The ringed tiles are the swap that puts the first wrong letter right.
  const std::u16string row = ws->Row();
  EXPECT_EQ(row[static_cast<size_t>(second)], static_cast<char16_t>(ws->words[0].word[static_cast<size_t>(first)]));
  Run("tap charObjects[" + std::to_string(first) + "]\ntap charObjects[" + std::to_string(second) + "]\nwait 0.2\n");
  EXPECT_FALSE(Shown("FirstLesson")) << "the swap ends it";
  EXPECT_FALSE(Shown("RowMarks/LessonRing[0]"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "first-lesson")) << "remembered on the device";

  // The next run on the device: no lesson.
  Restart();
  PlayLevelOne();
  EXPECT_FALSE(Shown("FirstLesson"));
}

TEST_F(FirstLessonTest, ItCanBeSkippedAndTheBackKeyStillAsksBeforeLeaving) {
  PlayLevelOne();
  ASSERT_TRUE(Shown("FirstLesson"));
  Run("back\n");
  EXPECT_TRUE(Shown("LeaveConfirm")) << "the back key keeps its meaning in a level";
  Run("click LeaveConfirmNo\nclick FirstLessonSkip\n");
  EXPECT_FALSE(Shown("FirstLesson"));
  EXPECT_TRUE(IsActive(ws->quizPanel));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "first-lesson"));
}

TEST_F(FirstLessonTest, TheKeyboardCursorIsARimNotASelection) {
  PlayLevelOne();
  Run("click FirstLessonSkip\n");
  ASSERT_FALSE(Shown("RowUnder/KeyCursor"));
  engine->GameKeyPress(engine::Engine::GameKey::Right);
  Advance(0.05);
  EXPECT_TRUE(Shown("RowUnder/KeyCursor"));
  CharObject* tile = ws->charObjects[static_cast<size_t>(ws->keyCursor)].get();
  EXPECT_FALSE(tile->isSelected);
  EXPECT_EQ(engine->FindIncludingInactive("RowUnder/KeyCursor")->rect.position.x, tile->gameObject()->rect.position.x);
  engine->GameKeyPress(engine::Engine::GameKey::Confirm);
  Advance(0.05);
  EXPECT_TRUE(tile->isSelected) << "Space selects the tile under the cursor";
}

}  // namespace
}  // namespace hf
