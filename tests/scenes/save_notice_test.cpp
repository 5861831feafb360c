// The line that tells the player that changes wait to be saved.
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/ui.hpp"
#include "scenes/save_notice.hpp"

namespace hf::scenes {
namespace {

TEST(SaveNotice, ShownWhileChangesWaitAndGoneOnceSaved) {
  engine::Engine e;
  std::string why;
  // The reason is asked for through the callback, which holds why by reference. The test therefore
  // only changes the string and runs one frame for the strip to follow.
  BuildSaveNotice(e, [&] { return why; });
  e.Frame(1.0 / 60);
  engine::GameObject* strip = e.FindIncludingInactive("SaveNotice");
  ASSERT_NE(strip, nullptr);
  EXPECT_FALSE(strip->activeInHierarchy()) << "nothing to tell";

  why = "cannot commit: database or disk is full";
  // An empty reason hides the strip and a non-empty one shows it; the raw database text need not
  // appear, only the player's wording.
  e.Frame(1.0 / 60);
  EXPECT_TRUE(strip->activeInHierarchy());
  const std::string shown = strip->Find("Text")->GetComponent<engine::Text>()->text;
  EXPECT_NE(shown.find("kaydedilemiyor"), std::string::npos) << shown;
  EXPECT_FALSE(strip->GetComponent<engine::Image>()->raycastTarget) << "play goes on beneath it";

  why.clear();
  e.Frame(1.0 / 60);
  EXPECT_FALSE(strip->activeInHierarchy());
}

}  // namespace
}  // namespace hf::scenes
