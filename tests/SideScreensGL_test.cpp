// The small screens played in-process with the game's real content: the
// splash logos, the stall before them, the options (volumes, full screen),
// the credits, and the mouse-following cursor sprite. Fixed clock (1/60 s a
// frame) and injected keys.
#include <gtest/gtest.h>

#include <string>

#include "core/Core_ClassRegistry.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CreditsClass.h"
#include "game/Zorvane_CursorClass.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_OptionClass.h"
#include "game/Zorvane_SplashClass.h"
#include "game/Zorvane_StallLvl.h"
#include "gui/Gui_HUD.h"
#include "input/Internal_Mouse.h"
#include "tests/GameHarness.h"

namespace {

using GameHarness::Session;

constexpr uint32_t kMainMenu = 1;
constexpr uint32_t kLoadingScreen = 3;
constexpr uint32_t kOptions = 6;
constexpr uint32_t kCredits = 7;

float Opacity(const char* name) {
  Tandrel::Sprite* sprite = FindSprite(name);
  return sprite ? sprite->GetOpacity() : -1.0f;
}

int32_t Frame(const char* name) {
  Tandrel::Sprite* sprite = FindSprite(name);
  return sprite ? sprite->GetCurrentFrameIndex() : -1;
}

// A key down for one frame and up in the next, so that the next press is a
// trigger of its own.
void Press(Session& session, int32_t key) {
  session.Tap(key);
  session.Frames(1);
}

// Frames until the game is on `level` (checked before each frame), or -1.
int FramesUntil(Session& session, uint32_t level, int maxFrames) {
  for (int i = 0; i <= maxFrames; ++i) {
    if (session.LevelIndex() == level) return i;
    session.Frames(1);
  }
  return -1;
}

// ---- Splash and stall ----

TEST(Splash, ThreeLogosInTurnThenTheMainMenu) {
  Session session;
  session.Start();
  session.GoTo(MyGame::kSplashLevel);
  SplashClass* splash = session.Level<SplashClass>();
  ASSERT_NE(splash, nullptr);
  // The logos are built transparent; the first fades in over 0.3 s.
  EXPECT_EQ(splash->GetActiveLogo(), 0);
  EXPECT_EQ(Opacity("TandrelSplash"), 0.0f);
  EXPECT_EQ(Opacity("TeamSplash"), 0.0f);
  session.Frames(8);
  EXPECT_GT(Opacity("CorvathSplash"), 0.3f);
  EXPECT_LT(Opacity("CorvathSplash"), 0.7f);
  session.Frames(12);
  EXPECT_EQ(Opacity("CorvathSplash"), 1.0f);
  EXPECT_FALSE(splash->IsFadingIn());

  // Each logo: 0.3 s in, 1.5 s shown, 0.3 s out; 6.3 s in all.
  // (The first 20 frames of the first logo are behind us.)
  int seen[3] = {20, 0, 0};
  int frames = 20;
  while (session.LevelIndex() == MyGame::kSplashLevel && frames < 500) {
    const int32_t logo = session.Level<SplashClass>()->GetActiveLogo();
    if (logo >= 0) ++seen[logo];
    // Never two logos at once.
    int visible = 0;
    for (const char* name : SplashClass::kLogos) visible += Opacity(name) > 0.0f ? 1 : 0;
    EXPECT_LE(visible, 1);
    session.Frames(1);
    ++frames;
  }
  EXPECT_EQ(session.LevelIndex(), kMainMenu);
  EXPECT_NEAR(frames, 378, 3);
  for (int count : seen) EXPECT_NEAR(count, 126, 3);
}

TEST(Splash, AKeyCutsOnlyAShownLogoShort) {
  Session session;
  session.Start();
  session.GoTo(MyGame::kSplashLevel);
  SplashClass* splash = session.Level<SplashClass>();
  ASSERT_NE(splash, nullptr);

  // During the fade-in a key does nothing.
  session.Frames(3);
  session.Tap(Input::kKeySpace);
  EXPECT_TRUE(splash->IsFadingIn());
  session.Frames(20);
  ASSERT_FALSE(splash->IsFadingIn());
  ASSERT_FALSE(splash->IsFadingOut());

  // Shown: the fade-out begins in the frame after the key.
  session.Tap(Input::kKeyReturn);
  EXPECT_FALSE(splash->IsFadingOut());
  session.Frames(1);
  EXPECT_TRUE(splash->IsFadingOut());
  session.Frames(1);
  EXPECT_LT(Opacity("CorvathSplash"), 1.0f);

  // A key held down is one trigger: it cuts at most one logo.
  session.Frames(20);
  ASSERT_EQ(splash->GetActiveLogo(), 1);
  session.Frames(20);
  session.Hold(Input::kKeyEscape);
  session.Frames(2);
  EXPECT_TRUE(splash->IsFadingOut());
  session.Frames(20);
  ASSERT_EQ(splash->GetActiveLogo(), 2);
  session.Frames(30);
  EXPECT_FALSE(splash->IsFadingOut()) << "the held key cut a second logo";
  EXPECT_EQ(Opacity("TeamSplash"), 1.0f);
  session.Release(Input::kKeyEscape);

  // With every logo cut short the menu comes well before 6.3 s.
  session.Tap(Input::kKeySpace);
  const int left = FramesUntil(session, kMainMenu, 40);
  EXPECT_GE(left, 18);
  EXPECT_LE(left, 21);
}

TEST(Stall, EntersTheSplashAfterTwoSeconds) {
  Session session;
  session.Start();
  session.GoTo(MyGame::kStallLevel);
  ASSERT_NE(session.Level<StallLvl>(), nullptr);
  const int frames = FramesUntil(session, MyGame::kSplashLevel, 200);
  // The first frame whose time passes 2 s asks; the switch is the next one.
  EXPECT_GE(frames, 120);
  EXPECT_LE(frames, 123);
}

// ---- Options ----

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.Start();
    session_.GoTo(kOptions);
    options_ = session_.Level<OptionClass>();
    ASSERT_NE(options_, nullptr);
    game_ = session_.Game();
  }
  // Past the white veil's fade-in, which ignores keys.
  void FadeIn() {
    session_.Frames(31);
    ASSERT_FALSE(options_->IsFadingIn());
    EXPECT_EQ(Opacity("Blank"), 0.0f);
  }
  float KnobX(const char* name) {
    Tandrel::Sprite* knob = FindSprite(name);
    return knob ? knob->GetPosition().x : -1000.0f;
  }
  float KnobY(const char* name) {
    Tandrel::Sprite* knob = FindSprite(name);
    return knob ? knob->GetPosition().y : -1000.0f;
  }
  float JukeBoxVolume() {
    Tandrel::JukeBox* jukeBox = options_->GetJukeBox();
    return jukeBox ? jukeBox->GetTargetVolume() : -1.0f;
  }
  void ExpectHighlight(int32_t row) {
    EXPECT_EQ(options_->GetSelection(), row);
    const char* names[] = {"SFX_Sel", "BG_Sel", "Full_Sel"};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(FindSprite(names[i])->GetVisible(), i == row) << names[i];
  }

  Session session_;
  OptionClass* options_ = nullptr;
  MyGame* game_ = nullptr;
};

TEST_F(OptionsTest, StartsFromTheGameSettings) {
  // The knobs follow the volumes, whatever the content placed them at.
  EXPECT_FLOAT_EQ(KnobX("SFX_Slider"), 235.0f);
  EXPECT_FLOAT_EQ(KnobX("BG_Slider"), 235.0f);
  EXPECT_FLOAT_EQ(KnobY("SFX_Slider"), 30.0f);
  EXPECT_FLOAT_EQ(KnobY("BG_Slider"), -114.0f);
  EXPECT_EQ(Frame("Full_Tog"), game_->IsFullscreen() ? 1 : 0);
  ExpectHighlight(OptionClass::kEffectsRow);

  game_->effectsVolume = 0.25f;
  game_->musicVolume = 0.5f;
  session_.GoTo(kOptions);
  options_ = session_.Level<OptionClass>();
  EXPECT_FLOAT_EQ(KnobX("SFX_Slider"), 0.25f * 410 - 175);
  EXPECT_FLOAT_EQ(KnobX("BG_Slider"), 30.0f);
  EXPECT_FLOAT_EQ(JukeBoxVolume(), 0.5f);
  // Keys wait for the fade-in.
  Press(session_, Input::kKeyDown);
  EXPECT_TRUE(options_->IsFadingIn());
  ExpectHighlight(OptionClass::kEffectsRow);
}

TEST_F(OptionsTest, VolumesMoveByAHundredthPerFrameHeld) {
  FadeIn();
  // Left on the effects row stops at silence.
  game_->effectsVolume = 0.005f;
  session_.Hold(Input::kKeyLeft);
  session_.Frames(1);
  EXPECT_EQ(game_->effectsVolume, 0.0f);
  session_.Frames(5);
  session_.Release(Input::kKeyLeft);
  EXPECT_EQ(game_->effectsVolume, 0.0f);
  EXPECT_FLOAT_EQ(KnobX("SFX_Slider"), -175.0f);
  // A (the letter) steers like Left, D like Right.
  session_.Hold(Input::kKeyD);
  session_.Frames(10);
  session_.Release(Input::kKeyD);
  EXPECT_NEAR(game_->effectsVolume, 0.1f, 1e-4);
  EXPECT_NEAR(KnobX("SFX_Slider"), 0.1f * 410 - 175, 0.05f);

  // Right on the music row: 30 frames from 0.5 gives 0.8, heard at once.
  Press(session_, Input::kKeyDown);
  ExpectHighlight(OptionClass::kMusicRow);
  game_->musicVolume = 0.5f;
  session_.Hold(Input::kKeyRight);
  session_.Frames(15);
  EXPECT_NEAR(JukeBoxVolume(), 0.65f, 1e-4);
  session_.Frames(15);
  session_.Release(Input::kKeyRight);
  EXPECT_NEAR(game_->musicVolume, 0.8f, 1e-4);
  EXPECT_NEAR(JukeBoxVolume(), 0.8f, 1e-4);
  EXPECT_NEAR(KnobX("BG_Slider"), 0.8f * 410 - 175, 0.05f);
  EXPECT_FLOAT_EQ(KnobY("BG_Slider"), -114.0f);
  // The effects were left alone.
  EXPECT_NEAR(game_->effectsVolume, 0.1f, 1e-4);

  // Both held: each makes its step.
  session_.HoldOnly({Input::kKeyLeft, Input::kKeyRight});
  session_.Frames(10);
  session_.ReleaseAll();
  EXPECT_NEAR(game_->musicVolume, 0.8f, 1e-4);
  // Held past full stays full.
  session_.Hold(Input::kKeyRight);
  session_.Frames(40);
  session_.Release(Input::kKeyRight);
  EXPECT_EQ(game_->musicVolume, 1.0f);
  EXPECT_FLOAT_EQ(KnobX("BG_Slider"), 235.0f);

  // The full-screen row ignores Left and Right.
  Press(session_, Input::kKeyS);
  ExpectHighlight(OptionClass::kFullscreenRow);
  session_.Hold(Input::kKeyLeft);
  session_.Frames(5);
  session_.Release(Input::kKeyLeft);
  EXPECT_EQ(game_->musicVolume, 1.0f);
  EXPECT_NEAR(game_->effectsVolume, 0.1f, 1e-4);
}

TEST_F(OptionsTest, ConfirmTogglesTheRowAndTheHighlightDoesNotWrap) {
  FadeIn();
  // Up on the first row does nothing.
  Press(session_, Input::kKeyUp);
  ExpectHighlight(OptionClass::kEffectsRow);

  // Effects: full -> silent -> full.
  Press(session_, Input::kKeySpace);
  EXPECT_EQ(game_->effectsVolume, 0.0f);
  EXPECT_FLOAT_EQ(KnobX("SFX_Slider"), -175.0f);
  Press(session_, Input::kKeyReturn);
  EXPECT_EQ(game_->effectsVolume, 1.0f);

  // Music at 0.3: silent, then full; the jukebox follows each time.
  Press(session_, Input::kKeyS);
  game_->musicVolume = 0.3f;
  Press(session_, Input::kKeySpace);
  EXPECT_EQ(game_->musicVolume, 0.0f);
  EXPECT_EQ(JukeBoxVolume(), 0.0f);
  EXPECT_FLOAT_EQ(KnobX("BG_Slider"), -175.0f);
  Press(session_, Input::kKeySpace);
  EXPECT_EQ(game_->musicVolume, 1.0f);
  EXPECT_EQ(JukeBoxVolume(), 1.0f);

  // Full screen: the switch is asked for and the indicator shows what the
  // window system made of it. Down on the last row does nothing.
  Press(session_, Input::kKeyDown);
  Press(session_, Input::kKeyDown);
  ExpectHighlight(OptionClass::kFullscreenRow);
  const bool before = game_->IsFullscreen();
  Press(session_, Input::kKeySpace);
  EXPECT_EQ(Frame("Full_Tog"), game_->IsFullscreen() ? 1 : 0);
  if (game_->IsFullscreen() != before) {
    Press(session_, Input::kKeyReturn);
    EXPECT_EQ(game_->IsFullscreen(), before);
    EXPECT_EQ(Frame("Full_Tog"), before ? 1 : 0);
  }
  EXPECT_EQ(game_->musicVolume, 1.0f);
  EXPECT_EQ(game_->effectsVolume, 1.0f);

  Press(session_, Input::kKeyW);
  ExpectHighlight(OptionClass::kMusicRow);
}

TEST_F(OptionsTest, EscapeLeavesThroughTheLoadingScreenKeepingTheVolumes) {
  FadeIn();
  Press(session_, Input::kKeySpace);  // effects silent
  game_->randomMode = true;
  game_->levelNumber = 3;
  Press(session_, Input::kKeyEscape);
  EXPECT_TRUE(options_->IsFadingOut());
  // Keys do nothing while the veil turns white.
  Press(session_, Input::kKeySpace);
  EXPECT_EQ(game_->effectsVolume, 0.0f);
  // 0.4 s of fade after the Escape frame, then the switch: the Escape
  // frame and three fade frames are behind us.
  const int frames = 4 + FramesUntil(session_, kLoadingScreen, 60);
  EXPECT_GE(frames, 25);
  EXPECT_LE(frames, 27);
  EXPECT_EQ(game_->loadingTarget, kMainMenu);
  EXPECT_EQ(game_->levelNumber, 10);
  EXPECT_FALSE(game_->randomMode);
  EXPECT_EQ(game_->effectsVolume, 0.0f);
  EXPECT_EQ(game_->musicVolume, 1.0f);
  session_.Frames(1);
  EXPECT_EQ(session_.LevelIndex(), kMainMenu);
}

// ---- Credits ----

TEST(Credits, EscapeFadesOutToTheMainMenuThroughTheLoadingScreen) {
  Session session;
  session.Start();
  session.GoTo(kCredits);
  CreditsClass* credits = session.Level<CreditsClass>();
  ASSERT_NE(credits, nullptr);
  session.Frames(6);
  EXPECT_GT(Opacity("Blank"), 0.4f);
  EXPECT_LT(Opacity("Blank"), 0.7f);
  session.Frames(7);
  EXPECT_FALSE(credits->IsFadingIn());
  EXPECT_EQ(Opacity("Blank"), 0.0f);

  // Other keys do nothing.
  for (int32_t key : {Input::kKeySpace, Input::kKeyReturn, Input::kKeyDown}) Press(session, key);
  EXPECT_FALSE(credits->IsFadingOut());
  session.Frames(60);
  EXPECT_EQ(session.LevelIndex(), kCredits);

  session.Tap(Input::kKeyEscape);
  EXPECT_TRUE(credits->IsFadingOut());
  const int frames = FramesUntil(session, kLoadingScreen, 30);
  EXPECT_GE(frames, 11);
  EXPECT_LE(frames, 13);
  EXPECT_EQ(session.Game()->loadingTarget, kMainMenu);
  session.Frames(1);
  EXPECT_EQ(session.LevelIndex(), kMainMenu);
}

// ---- Cursor sprite ----

TEST(Cursor, FollowsTheMouseInCentredCoordinates) {
  Session session;
  session.Start();
  session.GoTo(kCredits);
  Core::SmartPointer<Core::Object> made(Core::ClassRegistry::CreateObject("CursorClass"));
  auto* cursor = dynamic_cast<CursorClass*>(made.Get());
  ASSERT_NE(cursor, nullptr);
  cursor->SetName("Pointer");
  session.Game()->GetCurrentLevel()->GetLayer(1)->AddGameObject(cursor);
  GUI::HUD::GetInstance()->SetCursorVisible(false);

  struct Case {
    int32_t x, y;
    float worldX, worldY;
  };
  const Case cases[] = {{400, 300, 0, 0}, {0, 0, -400, -300}, {799, 599, 399, 299}, {100, 500, -300, 200}};
  for (const Case& c : cases) {
    session.Game()->GetMouse()->SetPosition(c.x, c.y);
    session.Frames(2);
    EXPECT_FLOAT_EQ(cursor->GetPosition().x, c.worldX) << c.x << ", " << c.y;
    EXPECT_FLOAT_EQ(cursor->GetPosition().y, c.worldY) << c.x << ", " << c.y;
  }
  EXPECT_TRUE(GUI::HUD::GetInstance()->IsCursorVisible());
}

}  // namespace
