// The background music: the menus play their piece, a running level fades
// to the play piece and back, a duel plays its own, a question over the
// running puzzle ducks it, switching the language does not start it again,
// a lost focus pauses it, and the music level and the sound switch of the
// settings reach the mixer's music channel and are kept for the next start.
#include "../support/main_scene_fixture.hpp"
#include "music_paths.hpp"
#include "puzzle/word_scramble.hpp"
#include "render/audio.hpp"
#include "scenes/main_scene.hpp"
#include "ui/background_music.hpp"

namespace hf::testing {
namespace {

class BackgroundMusicTest : public MainSceneFixture {
 protected:
  void SetUp() override {
    BackgroundMusic::folder = HF_MUSIC_DIR;
    MainSceneFixture::SetUp();
    Start();
    music = engine->FindObjectOfType<BackgroundMusic>();
    ASSERT_NE(music, nullptr);
    source = music->gameObject()->GetComponent<engine::AudioSource>();
    ASSERT_NE(source, nullptr);
  }
  void TearDown() override {
    MainSceneFixture::TearDown();
    BackgroundMusic::folder.clear();
  }
  static std::string Clip(const std::string& piece) {
    return "music:" + (std::filesystem::path(HF_MUSIC_DIR) / (piece + ".ogg")).string();
  }
  // Frames until the music asks for `piece`; false after `seconds`.
  bool AsksFor(const std::string& piece, double seconds = 3) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      if (music->wanted() == piece) return true;
      Advance(1.0 / 60);
    }
    return music->wanted() == piece;
  }
  BackgroundMusic* music = nullptr;
  engine::AudioSource* source = nullptr;
};

TEST_F(BackgroundMusicTest, TheMenuPieceFadesToThePlayPieceInALevelAndBack) {
  EXPECT_EQ(music->piece(), "menu");
  EXPECT_DOUBLE_EQ(music->fade(), 1);
  EXPECT_EQ(source->clip, Clip("menu"));
  EXPECT_TRUE(source->isPlaying());
  EXPECT_TRUE(source->loop);

  Run("click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\n");
  ASSERT_TRUE(AsksFor("play"));
  // 0.8 s out on the game clock, then 0.8 s in.
  Advance(0.4);
  EXPECT_EQ(music->piece(), "menu");
  EXPECT_NEAR(music->fade(), 0.5, 0.05);
  EXPECT_NEAR(source->volume, music->fade(), 1e-6);
  Advance(0.45);
  EXPECT_EQ(music->piece(), "play");
  EXPECT_EQ(source->clip, Clip("play"));
  EXPECT_LT(music->fade(), 0.1);
  Advance(0.4);
  EXPECT_NEAR(music->fade(), 0.5, 0.1);
  Advance(0.5);
  EXPECT_DOUBLE_EQ(music->fade(), 1);
  EXPECT_FLOAT_EQ(source->volume, 1);

  // The leave question over the running level ducks the music; answered,
  // it comes back.
  Run("back\nwait 0.5\n");
  ASSERT_TRUE(IsActive(engine->FindIncludingInactive("LeaveConfirm")));
  EXPECT_NEAR(music->volume(), music->duckLevel, 1e-4);
  EXPECT_EQ(music->piece(), "play");
  Run("back\nwait 0.5\n");
  EXPECT_FLOAT_EQ(music->volume(), 1);

  // Leaving the level: the menu piece again.
  Run("back\nclick LeaveConfirmYes\n");
  ASSERT_TRUE(AsksFor("menu"));
  Advance(1.7);
  EXPECT_EQ(music->piece(), "menu");
  EXPECT_EQ(source->clip, Clip("menu"));
  EXPECT_DOUBLE_EQ(music->fade(), 1);
}

TEST_F(BackgroundMusicTest, ADuelPlaysTheDuelPieceAndItsLeaveQuestionDucksIt) {
  user->level = 12;
  Advance(0.1);
  Run("click DuelButton\nwait 1\nclick CreateRoomButton\nwait 1.5\nclick duelb1\nwait 3\nsettle\n");
  // A bot of the same level, as another lobby added it: it always accepts.
  Write("Main/Rooms/AhmetYilmaz", db::Value{{"roomid", "AhmetYilmaz"}, {"PlayerA", "AhmetYilmaz"}, {"picA", 0},
                                            {"lvlA", 12}, {"State", 0}, {"isBotting", 62}, {"tarih", dbm->todaysDate}});
  Run("wait 2\n");
  std::string row;
  for (int i = 0; i < 10 && row.empty(); ++i) {
    const std::string r = "RoomRow[" + std::to_string(i) + "]";
    engine::GameObject* name = engine->FindIncludingInactive(r + "/username");
    auto* text = name ? name->GetComponent<engine::Text>() : nullptr;
    if (text && text->text == "AhmetYilmaz" && name->activeInHierarchy()) row = r;
  }
  ASSERT_FALSE(row.empty()) << "the bot's room is listed";
  Run("click " + row + "\nuntil active transPanel true 10\n");
  EXPECT_EQ(music->wanted(), "menu") << "the start screen is not the duel yet";
  Run("until active QuizPanel true 10\nwait 2\n");
  EXPECT_EQ(music->piece(), "duel");
  EXPECT_EQ(source->clip, Clip("duel"));
  EXPECT_FLOAT_EQ(music->volume(), 1);
  // The duel's clock runs on under its leave question, and the music steps back.
  Run("back\nwait 0.5\n");
  ASSERT_TRUE(IsActive(engine->FindIncludingInactive("LeaveConfirm")));
  EXPECT_NEAR(music->volume(), music->duckLevel, 1e-4);
  Run("back\nwait 0.5\n");
  EXPECT_FLOAT_EQ(music->volume(), 1);
  Run("solve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\nsolve\nwait 2.5\n"
      "until active backButons true 110\n");
  // The result screen: the menus' piece again.
  EXPECT_EQ(music->wanted(), "menu");
}

TEST_F(BackgroundMusicTest, SwitchingTheLanguageKeepsThePiecePlaying) {
  ASSERT_EQ(music->piece(), "menu");
  const int plays = source->playCount;
  Run("click SettingsButton\nwait 1\nclick EnglishButton\nwait 1\n");
  ASSERT_EQ(LoginManager::instance->languageIndex, 0) << "the English main scene is up";
  ASSERT_EQ(engine->FindObjectOfType<BackgroundMusic>(), music) << "the same music, not a new one";
  EXPECT_EQ(source->playCount, plays) << "not started again";
  EXPECT_TRUE(source->isPlaying());
  EXPECT_DOUBLE_EQ(music->fade(), 1);
  // The new scene's rule is the one that counts.
  Run("click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\n");
  ASSERT_TRUE(AsksFor("play"));
}

TEST_F(BackgroundMusicTest, EachModeAsksForItsPiece) {
  WordScramble* ws = WordScramble::main.get();
  ASSERT_NE(ws, nullptr);
  struct Case {
    bool puzzleShown;
    QuizType quizType;
    const char* piece;
  };
  const Case cases[] = {{false, QuizType::Level, "menu"},   {false, QuizType::Duel, "menu"},
                        {true, QuizType::Level, "play"},    {true, QuizType::Marathon, "play"},
                        {true, QuizType::Duel, "duel"},     {true, QuizType::Review, "play"}};
  const bool shown = IsActive(ws->quizPanel);
  const QuizType type = ws->quizType;
  for (const Case& c : cases) {
    ws->quizPanel->SetActive(c.puzzleShown);
    ws->quizType = c.quizType;
    EXPECT_EQ(scenes::MusicFor(ws), c.piece) << "shown " << c.puzzleShown << " quizType " << static_cast<int>(c.quizType);
  }
  ws->quizPanel->SetActive(shown);
  ws->quizType = type;
  EXPECT_EQ(scenes::MusicFor(nullptr), "menu");
}

TEST_F(BackgroundMusicTest, TheMusicLevelAndTheSoundSwitchReachTheMusicChannelAndAreKept) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    render::AudioPlayer audio;
    if (!audio.Open()) GTEST_SKIP() << "this SDL has no dummy audio driver";
    audio.Update(*engine);
    EXPECT_EQ(audio.musicFile(), Clip("menu").substr(6));
    EXPECT_EQ(audio.musicVolume(), 128);

    Run("click SettingsButton\nwait 1\ndrag sliderMusic -20\n");
    audio.Update(*engine);
    EXPECT_EQ(audio.musicVolume(), 79) << "a quarter of the way down: 10·log2(0.75) dB, of 128";
    Run("drag sliderSes -40\n");
    audio.Update(*engine);
    EXPECT_EQ(audio.musicVolume(), 79) << "the effects' level is not the music's";
    Run("click sesButon\n");
    audio.Update(*engine);
    EXPECT_EQ(audio.musicVolume(), 0) << "sound off: silent";
    EXPECT_EQ(audio.musicFile(), Clip("menu").substr(6)) << "it plays on, silently";
    Run("click sesButon\nclick sesButon\n");
    audio.Update(*engine);
  }
  // The next start sounds as the player left it: music at -20 dB, all
  // sound off.
  Restart();
  float vMus = 0;
  ASSERT_TRUE(engine::AudioMixer::Main().GetFloat("vMus", vMus));
  EXPECT_FLOAT_EQ(vMus, -20);
  EXPECT_FLOAT_EQ(engine::AudioMixer::Main().masterVolume, 0);
  render::AudioPlayer audio;
  ASSERT_TRUE(audio.Open());
  audio.Update(*engine);
  EXPECT_EQ(audio.musicVolume(), 0);
}

TEST_F(BackgroundMusicTest, TheMusicPausesWhileTheWindowHasLostTheFocusAndPlaysOnAfter) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  render::AudioPlayer audio;
  if (!audio.Open()) GTEST_SKIP() << "this SDL has no dummy audio driver";
  audio.Update(*engine);
  ASSERT_EQ(audio.musicFile(), Clip("menu").substr(6));
  ASSERT_FALSE(audio.held(*source));

  engine->SetFocus(false);  // the window lost the focus
  EXPECT_TRUE(music->away());
  audio.Update(*engine);
  EXPECT_TRUE(audio.held(*source)) << "paused on its channel";
  Run("wait 3\n");
  audio.Update(*engine);
  EXPECT_TRUE(audio.held(*source));
  EXPECT_TRUE(source->isPlaying()) << "held, not stopped";
  EXPECT_EQ(audio.musicFile(), Clip("menu").substr(6));
  engine->SetFocus(true);
  EXPECT_FALSE(music->away());
  audio.Update(*engine);
  EXPECT_FALSE(audio.held(*source)) << "it plays on from where it was";
  EXPECT_EQ(audio.musicFile(), Clip("menu").substr(6));

  // A fade that the focus loss catches half way is taken up where it was.
  Run("click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\n");
  ASSERT_TRUE(AsksFor("play"));
  Advance(0.4);
  const double half = music->fade();
  ASSERT_GT(half, 0.2);
  ASSERT_LT(half, 0.8);
  engine->SetFocus(false);
  Run("wait 2\n");
  EXPECT_DOUBLE_EQ(music->fade(), half);
  EXPECT_EQ(music->piece(), "menu");
  engine->SetFocus(true);
  Run("wait 0.2\n");
  EXPECT_LT(music->fade(), half) << "the fade goes on";
}

TEST_F(BackgroundMusicTest, WithoutTheRenderedMusicTheGamePlaysOnSilentlyAndSaysSoOnce) {
  const TempFolder empty;
  BackgroundMusic::folder = empty.path();
  log::Clear();
  Restart();
  music = engine->FindObjectOfType<BackgroundMusic>();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->piece(), "menu");
  Run("click LevelsButton\nwait 0.6\nclick baslaButon\nclick PlayButton\nwait 3\n");
  EXPECT_EQ(music->piece(), "play");
  EXPECT_FALSE(music->gameObject()->GetComponent<engine::AudioSource>()->isPlaying());
  EXPECT_EQ(log::Count(log::Level::Info, "No music: "), 1);
  EXPECT_EQ(log::Count(log::Level::Info, "menu.ogg is missing"), 1);
}

}  // namespace
}  // namespace hf::testing
