// The game application over a real OpenGL context, played in-process: the
// game-start and game-end hooks with the best-results files, the level
// file names, the contact materials, F12, the HUD's cursor over the drawn
// frame, the lookups by name, and the OpenGL and OpenAL objects a level
// leaves behind (none).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>

#include "audio/Sound_Engine.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_ObjectLookup.h"
#include "game/Zorvane_StallLvl.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Paths.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_Files.h"
#include "platform/PAL_MessageBox.h"
#include "tests/GameHarness.h"
#include "tests/SpecialFiles.h"

namespace {

using GameHarness::Session;

// ---- Game start and end ----

TEST(GameStart, SetsTheSharedStateReadsTheScoresAndHidesTheCursor) {
  Session session;
  session.ScoreFolder().Write("ScoreC.txt", "0 0\n2350 2\n1200 1\n");
  session.ScoreFolder().Write("ScoreS.txt", "900 258\n");
  session.Start();
  MyGame* game = session.Game();
  EXPECT_EQ(game->levelNumber, 0);
  EXPECT_EQ(std::string(game->levelFilePath.c_str()), PAL::ResourceFolder("Platforms") + "/Level");
  EXPECT_TRUE(game->randomMode);
  EXPECT_EQ(game->platformStyle, 0);
  EXPECT_EQ(game->musicVolume, 1.0f);
  EXPECT_EQ(game->effectsVolume, 1.0f);
  EXPECT_FALSE(GUI::HUD::GetInstance()->IsCursorVisible());
  ASSERT_EQ(game->bestResultsC.size(), 3u);
  EXPECT_EQ(game->bestResultsC[1].score, 2350);
  EXPECT_EQ(game->bestResultsC[1].stars, 2);
  ASSERT_EQ(game->bestResultsS.size(), 1u);
  EXPECT_EQ(game->bestResultsS[0].stars, 2);
  EXPECT_TRUE(game->IsScoreFileLoaded(false));
  EXPECT_TRUE(game->IsScoreFileLoaded(true));
  EXPECT_FALSE(session.QuitSeen());

  // Full screen first: where it took, the stall screen came next; where
  // the window system refused, the splash screen (already current) runs.
  if (game->IsFullscreen()) {
    EXPECT_EQ(session.LevelIndex(), MyGame::kStallLevel);
    if (session.Level<StallLvl>()) {
      // The stall screen enters the splash screen after 2 s.
      EXPECT_TRUE(session.RunUntil([&] { return session.LevelIndex() == MyGame::kSplashLevel; }, 130));
      EXPECT_GE(session.FrameCount(), 121);
    }
  } else {
    EXPECT_EQ(session.LevelIndex(), MyGame::kSplashLevel);
  }
}

TEST(GameEnd, RewritesEachScoreFileThatWasRead) {
  Session session;
  session.ScoreFolder().Write("ScoreC.txt", "0 0\n2350 2\n1200 1\n");
  session.Start();
  MyGame* game = session.Game();
  // Grown by a lookup: written back with "0 0" lines.
  EXPECT_EQ(game->GetScoreRecord(4, false).score, 0);
  ScoreRecord best;
  best.score = 900;
  best.stars = 1;
  game->SetScoreRecord(2, true, best);
  session.End();
  EXPECT_EQ(session.ScoreFolder().Read("ScoreC.txt"), "0 0\n2350 2\n1200 1\n0 0\n0 0\n");
  EXPECT_EQ(session.ScoreFolder().Read("ScoreS.txt"), "0 0\n0 0\n900 1\n");
}

// A score file that cannot be read asks the game to quit after its first
// frame; "ScoreS.txt" is then not read when "ScoreC.txt" failed, and no
// file is rewritten at the end, whatever the game looked up meanwhile.
TEST(GameEnd, AScoreFileThatFailedToLoadLeavesBothFilesAsTheyWere) {
  struct Case {
    const char* broken;
    const char* other;
    bool missing;  // else a folder stands in its place
    size_t otherRecords;
  };
  const Case cases[] = {
      {"ScoreC.txt", "ScoreS.txt", true, 0},
      {"ScoreS.txt", "ScoreC.txt", true, 1},
      {"ScoreC.txt", "ScoreS.txt", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.broken) + (c.missing ? " missing" : " unreadable"));
    Session session;
    const std::string broken = session.ScoreFolder().File(c.broken);
    std::filesystem::remove(broken);
    if (!c.missing) std::filesystem::create_directory(broken);
    session.ScoreFolder().Write(c.other, "700  3\n");
    testing::internal::CaptureStderr();
    session.Start();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.broken), std::string::npos) << said;
    EXPECT_TRUE(session.QuitSeen());
    const bool otherIsS = std::string(c.other) == "ScoreS.txt";
    EXPECT_EQ((otherIsS ? session.Game()->bestResultsS : session.Game()->bestResultsC).size(), c.otherRecords);
    session.Game()->GetScoreRecord(1, otherIsS);
    session.End();
    EXPECT_EQ(std::filesystem::exists(broken), !c.missing);
    EXPECT_EQ(std::filesystem::is_directory(broken), !c.missing);
    EXPECT_EQ(session.ScoreFolder().Read(c.other), "700  3\n");
  }
}

// The boxes the game shows, taken by the platform's test hook in place of
// the screen; the hook goes with the recorder. Every line of a box fits its
// width; the text is kept with the lines joined again (a line that ends in
// a path separator goes on without a space).
class BoxRecorder {
 public:
  BoxRecorder() {
    Seen().clear();
    GameWindowShown().clear();
    PAL::SetMessageBoxHook(&Record);
  }
  ~BoxRecorder() { PAL::SetMessageBoxHook(nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  // "caption|text" per box.
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  // Whether the game's window was shown when each box came: the game ends
  // after the box, and its last frame must not stand behind it.
  static std::vector<bool>& GameWindowShown() {
    static std::vector<bool> shown;
    return shown;
  }

 private:
  static PAL::MessageBoxResult Record(const char* caption, const char* text, int32_t icon, int32_t) {
    EXPECT_EQ(icon, PAL::kMessageBoxIconError);
    std::string joined;
    const std::string shown = text;
    for (size_t start = 0, end = 0; start <= shown.size(); start = end + 1) {
      end = std::min(shown.find('\n', start), shown.size());
      EXPECT_LE(end - start, PAL::kBoxLineWidth) << "a line wider than the box: " << shown;
      if (!joined.empty() && joined.back() != '/') joined += ' ';
      joined.append(shown, start, end - start);
    }
    Seen().push_back(std::string(caption) + "|" + joined);
    Engine::RenderingApplication* game = Engine::RenderingApplication::GetInstance();
    GameWindowShown().push_back(game && game->GetWindow()->IsVisible());
    return PAL::kMessageBoxOK;
  }
};

// A start that cannot go on (a score file missing, or a folder, a pipe, a
// device or a socket in its place, there or at the end of a link) is told
// in one box naming the file and what is wrong with it, the same on
// stderr, and the run ends as a failure, windowed (full screen for a
// window that is hidden behind the box would only hold the end up);
// without the Resources folder the box names the folder instead. What
// stands in the file's place is never opened, and stays as it was when
// the game has ended: no save at the end writes it.
TEST(GameStart, AStartThatCannotGoOnShowsWhyAndFails) {
  enum class Stands { kNothing, kFolder, kSpecial };
  struct Case {
    const char* broken;
    Stands stands;
    SpecialFiles::Kind kind;
    bool linked;  // a link in the file's place leads to it
    const char* problem;
  };
  using SpecialFiles::Kind;
  const Case cases[] = {
      {"ScoreC.txt", Stands::kNothing, Kind::kPipe, false, "is missing"},
      {"ScoreS.txt", Stands::kFolder, Kind::kPipe, false, "is a folder"},
      {"ScoreC.txt", Stands::kSpecial, Kind::kPipe, false, "is not a regular file"},
      {"ScoreS.txt", Stands::kSpecial, Kind::kPipe, true, "is not a regular file"},
      {"ScoreC.txt", Stands::kSpecial, Kind::kSocket, false, "is not a regular file"},
      {"ScoreC.txt", Stands::kSpecial, Kind::kDevice, true, "is not a regular file"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.broken) + " " + c.problem +
                 (c.stands == Stands::kSpecial ? std::string(": ") + SpecialFiles::Name(c.kind) : "") +
                 (c.linked ? " through a link" : ""));
    BoxRecorder boxes;
    Session session;
    const std::string broken = session.ScoreFolder().File(c.broken);
    std::filesystem::remove(broken);
    // What the file's name leads to.
    const std::string target = c.linked ? session.ScoreFolder().File("elsewhere") : broken;
    if (c.stands == Stands::kFolder) std::filesystem::create_directory(broken);
    if (c.stands == Stands::kSpecial) {
      const std::string made = SpecialFiles::Make(c.kind, target);
      if (!made.empty()) {
        skipped = made;
        continue;
      }
      if (c.linked) std::filesystem::create_symlink("elsewhere", broken);
    }
    const SpecialFiles::Identity before = SpecialFiles::IdentityOf(target);
    std::unique_ptr<SpecialFiles::PipeWatch> watch;
    if (c.stands == Stands::kSpecial && c.kind == Kind::kPipe) {
      watch = std::make_unique<SpecialFiles::PipeWatch>(target, SpecialFiles::PipeWatch::kReaders);
    }
    testing::internal::CaptureStderr();
    session.Start();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Best results file " + broken + " " + c.problem + ": the game cannot run without it\n");
    EXPECT_TRUE(session.QuitSeen());
    EXPECT_EQ(session.ExitCode(), MyGame::kExitFailure);
    ASSERT_EQ(BoxRecorder::Seen().size(), 1u);
    EXPECT_EQ(BoxRecorder::Seen()[0],
              "Zorvane|Zorvane cannot start: the best results file \"" + broken + "\" " + c.problem + ".");
    EXPECT_FALSE(BoxRecorder::GameWindowShown()[0]);
    EXPECT_FALSE(session.Game()->IsFullscreen());
    EXPECT_NE(session.LevelIndex(), MyGame::kStallLevel);
    session.End();
    EXPECT_EQ(session.ExitCode(), MyGame::kExitFailure);
    EXPECT_EQ(BoxRecorder::Seen().size(), 1u);  // nothing more at the end
    if (watch) watch->ExpectUnopened("the pipe was opened", skipped);
    EXPECT_TRUE(SpecialFiles::IdentityOf(target) == before);
    if (c.linked) {
      EXPECT_TRUE(std::filesystem::is_symlink(broken));
    }
    for (const auto& entry : std::filesystem::directory_iterator(session.ScoreFolder().Path())) {
      EXPECT_FALSE(PAL::IsUnfinishedReplacement(entry.path().filename())) << entry.path();
    }
  }
  // Without its Resources folder the game has none of its files: the
  // folder is what the player must put back.
  const std::string gone = std::filesystem::temp_directory_path().string() + "/zv_no_such_folder/Resources";
  EXPECT_EQ(MyGame::CannotStartText(gone, gone + "/Platforms/ScoreC.txt", ScoreFile::LoadResult::kMissing),
            "Zorvane cannot start: its Resources folder \"" + gone + "\" is missing (No such file or directory).");
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// How often `part` stands in `text`.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Best results that cannot be kept are told in one box naming each file
// that kept its old contents, once, with what went wrong, and the run ends
// as a failure; a run whose files were rewritten ends with 0 and shows
// nothing. A score file the player made read-only is such a file: kept as
// it was, read-only still; and so is a pipe that took a file's place
// while the game ran: it stays a pipe, never opened.
TEST(GameEnd, ResultsThatCannotBeSavedAreToldAndTheRunFails) {
  enum class Block { kNone, kFolder, kReadOnly, kPipe };
  struct Case {
    const char* what;
    Block block[2];  // ScoreC.txt, ScoreS.txt
  } cases[] = {
      {"both saved", {Block::kNone, Block::kNone}},
      // A non-empty folder where the file was: no replacement can land.
      {"a folder in the place of ScoreC.txt", {Block::kFolder, Block::kNone}},
      {"ScoreC.txt read-only", {Block::kReadOnly, Block::kNone}},
      {"neither", {Block::kFolder, Block::kReadOnly}},
      {"a pipe in the place of ScoreS.txt", {Block::kNone, Block::kPipe}},
  };
  namespace fs = std::filesystem;
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const char* const names[2] = {"ScoreC.txt", "ScoreS.txt"};
  std::string skipped;
  const char* const old[2] = {"500 2\n", "700 3\n"};
  const char* const saved[2] = {"900 1\n", "700 3\n900 1\n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxRecorder boxes;
    Session session;
    std::unique_ptr<SpecialFiles::PipeWatch> watch;
    for (int i = 0; i < 2; ++i) session.ScoreFolder().Write(names[i], old[i]);
    session.Start();
    ScoreRecord best;
    best.score = 900;
    best.stars = 1;
    session.Game()->SetScoreRecord(0, false, best);
    session.Game()->SetScoreRecord(1, true, best);
    for (int i = 0; i < 2; ++i) {
      const std::string path = session.ScoreFolder().File(names[i]);
      if (c.block[i] == Block::kFolder) {
        fs::remove(path);
        fs::create_directory(path);
        session.ScoreFolder().Write(std::string(names[i]) + "/kept", "x");
      } else if (c.block[i] == Block::kReadOnly) {
        fs::permissions(path, readOnly);
      } else if (c.block[i] == Block::kPipe) {
        fs::remove(path);
        ASSERT_EQ(SpecialFiles::Make(SpecialFiles::Kind::kPipe, path), "");
        watch = std::make_unique<SpecialFiles::PipeWatch>(path, SpecialFiles::PipeWatch::kWriters);
      }
    }
    testing::internal::CaptureStderr();
    session.End();
    const std::string said = testing::internal::GetCapturedStderr();
    const bool failed = c.block[0] != Block::kNone || c.block[1] != Block::kNone;
    EXPECT_EQ(session.ExitCode(), failed ? MyGame::kExitFailure : 0);
    ASSERT_EQ(BoxRecorder::Seen().size(), failed ? 1u : 0u);
    const std::string box = failed ? BoxRecorder::Seen()[0] : "";
    if (failed) {
      EXPECT_EQ(box.rfind("Zorvane|Your best results could not be saved", 0), 0u) << box;
      EXPECT_FALSE(BoxRecorder::GameWindowShown()[0]);
    }
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(names[i]);
      const std::string path = session.ScoreFolder().File(names[i]);
      switch (c.block[i]) {
        case Block::kNone:
          EXPECT_EQ(session.ScoreFolder().Read(names[i]), saved[i]);
          break;
        case Block::kFolder:
          EXPECT_EQ(session.ScoreFolder().Read(std::string(names[i]) + "/kept"), "x");
          EXPECT_EQ(Occurrences(box, "\"" + path + "\": it is a folder."), 1u) << box;
          break;
        case Block::kReadOnly:
          EXPECT_EQ(session.ScoreFolder().Read(names[i]), old[i]);
          EXPECT_EQ(fs::status(path).permissions(), readOnly);
          EXPECT_EQ(Occurrences(box, "\"" + path + "\": it is read-only (Permission denied)."), 1u) << box;
          break;
        case Block::kPipe:
          EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
          watch->ExpectUnopened("the pipe was opened", skipped);
          EXPECT_EQ(Occurrences(box, "\"" + path + "\": it is not a regular file."), 1u) << box;
          break;
      }
      // Each file that kept its contents is named once in the box and
      // once in its line on stderr.
      const size_t named = c.block[i] == Block::kNone ? 0 : 1;
      EXPECT_EQ(Occurrences(box, names[i]), named) << box;
      EXPECT_EQ(Occurrences(said, names[i]), named) << said;
      if (named) {
        EXPECT_NE(said.find("Best results not saved, " + path + " kept as it was: it is "), std::string::npos)
            << said;
      }
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(GameFiles, LevelFileNamesFollowTheNumberAndStyle) {
  Session session;
  session.Start();
  MyGame* game = session.Game();
  const std::string folder = PAL::ResourceFolder("Platforms");
  struct Case {
    int8_t level;
    uint8_t style;
    const char* name;
  };
  const Case cases[] = {{4, 0, "/Level4c.txt"}, {5, 1, "/Level5s.txt"}, {3, 1, "/Level3s.txt"}, {0, 0, "/Level0c.txt"}};
  for (const Case& c : cases) {
    game->levelNumber = c.level;
    game->platformStyle = c.style;
    EXPECT_EQ(std::string(game->GetLevelFileName().c_str()), folder + c.name);
  }
}

// ---- Contact materials ----

// Ten empty levels: the rule reads only the current level's index.
class EmptyLevels : public Tandrel::LevelFactory {
 public:
  uint32_t GetLevelsCount() override { return 10; }
  Tandrel::Level* CreateLevel(uint32_t) override { return new ("GameGL_test", __LINE__) Tandrel::Level(); }
  void ResetLevelData() override {}
  bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }
};

TEST(GameContacts, PlayerAndPlatformsNeitherBounceNorRubInThePlayLevel) {
  Session session;
  session.Start(MyGame::kSplashLevel, new ("GameGL_test", __LINE__) EmptyLevels());
  MyGame* game = session.Game();
  Core::SmartPointer<Tandrel::Sprite> player(new ("GameGL_test", __LINE__) Tandrel::Sprite());
  Core::SmartPointer<Tandrel::Sprite> platform(new ("GameGL_test", __LINE__) Tandrel::Sprite());
  Core::SmartPointer<Tandrel::Sprite> other(new ("GameGL_test", __LINE__) Tandrel::Sprite());
  player->SetName("Player");
  platform->SetName("Plat3");
  other->SetName("Background");

  struct Case {
    uint32_t level;
    Tandrel::GameObject* object;
    Tandrel::GameObject* partner;
    bool contact;
    float restitution;
    float friction;
  };
  const Case cases[] = {
      {MyGame::kGameLevel, player.Get(), platform.Get(), true, 0.0f, 0.0f},
      {MyGame::kGameLevel, platform.Get(), player.Get(), true, 0.0f, 0.0f},
      {MyGame::kGameLevel, player.Get(), nullptr, true, 0.0f, 0.0f},
      {MyGame::kGameLevel, platform.Get(), nullptr, false, 0.3f, 0.5f},
      {MyGame::kGameLevel, other.Get(), nullptr, true, 0.3f, 0.5f},
      {MyGame::kGameLevel, other.Get(), platform.Get(), true, 0.3f, 0.5f},
      {MyGame::kTutorialLevel, player.Get(), platform.Get(), true, 0.3f, 0.5f},
      {MyGame::kTutorialLevel, player.Get(), nullptr, true, 0.0f, 0.0f},
      {MyGame::kTutorialLevel, platform.Get(), nullptr, true, 0.3f, 0.5f},
      {1, player.Get(), nullptr, true, 0.3f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.object->GetName().c_str() << " with "
                                    << (c.partner ? c.partner->GetName().c_str() : "static geometry"));
    if (session.LevelIndex() != c.level) session.GoTo(c.level);
    ASSERT_EQ(session.LevelIndex(), c.level);
    float restitution = 0.3f;
    float friction = 0.5f;
    EXPECT_EQ(game->GetContactMaterial(c.object, c.partner, &restitution, &friction), c.contact);
    EXPECT_EQ(restitution, c.restitution);
    EXPECT_EQ(friction, c.friction);
  }
  // Names are compared exactly.
  platform->SetName("plat3");
  float restitution = 0.3f;
  float friction = 0.5f;
  session.GoTo(MyGame::kGameLevel);
  EXPECT_TRUE(game->GetContactMaterial(platform.Get(), nullptr, &restitution, &friction));
}

// ---- What a level leaves behind ----

// The engine's own OpenGL textures and OpenAL buffers and sources (the
// leak checker sees none of them: they live in the driver and the sound
// library, whose leaks are suppressed by library).
struct LiveObjects {
  int32_t textures = 0, buffers = 0, sources = 0;
  bool operator==(const LiveObjects& o) const {
    return textures == o.textures && buffers == o.buffers && sources == o.sources;
  }
};
std::ostream& operator<<(std::ostream& out, const LiveObjects& o) {
  return out << o.textures << " textures, " << o.buffers << " buffers, " << o.sources << " sources";
}
LiveObjects CountLiveObjects() {
  return {Renderer::GetLiveTextureCount(), SoundEngine::GetLiveBufferCount(), SoundEngine::GetLiveSourceCount()};
}

TEST(GameLevels, APlayLevelEnteredAndLeftLeavesNoTextureBufferOrSourceBehind) {
  constexpr uint32_t kMainMenu = 1;
  Session session;
  // Counted as a frame of the game ends: presented, which deletes the
  // textures the frame let go of. (The harness's frames do not present.)
  auto countAtFrameEnd = [&] {
    session.Game()->GetRenderer()->Present();
    return CountLiveObjects();
  };
  session.Start(kMainMenu);
  session.GoTo(kMainMenu);  // entered as it is from the play level
  session.Frames(5);
  const LiveObjects menu = countAtFrameEnd();
  ASSERT_GT(menu.textures, 0);
  session.GoTo(MyGame::kGameLevel);
  session.Frames(10);
  // The play level has pictures, music and sounds of its own.
  const LiveObjects play = countAtFrameEnd();
  EXPECT_GT(play.textures, menu.textures);
  EXPECT_GT(play.buffers, 0);
  EXPECT_GT(play.sources, 0);
  session.GoTo(kMainMenu);
  session.Frames(5);
  EXPECT_EQ(countAtFrameEnd(), menu) << "in the play level: " << play;
}

// ---- F12 ----

TEST(GameKeys, F12TogglesFullScreenOnEveryScreen) {
  Session session;
  session.Start();
  MyGame* game = session.Game();
  game->SetFullscreen(false);
  const bool before = game->IsFullscreen();
  session.Tap(Input::kKeyF12);
  const bool after = game->IsFullscreen();
  // The offscreen driver may refuse full screen; then nothing changes and
  // the X11 test (with a window manager) carries the check.
  if (after == before) GTEST_SKIP() << "this display offers no full-screen mode";
  session.Frames(1);
  session.Tap(Input::kKeyF12);
  EXPECT_EQ(game->IsFullscreen(), before);
}

// ---- Lookup by name ----

// ---- The HUD in the game's frame ----

// The game draws the HUD last in each frame, its cursor above the screen:
// with the cursor shown (as a cursor sprite does), every opaque texel of
// the arrow lies on the frame with its tip at the mouse.
TEST(GameFrame, TheHudCursorIsDrawnOverTheFrameAtTheMouse) {
  Session session;
  session.Start();
  GUI::HUD* hud = GUI::HUD::GetInstance();
  ASSERT_NE(hud, nullptr);
  hud->SetCursorVisible(true);
  // The mouse at (400, 300), counted from the bottom of the window (which
  // full screen may have made taller than the frame).
  SDL_Window* window = session.Game()->GetWindow()->GetHandle();
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.x = 400;
  e.motion.y = height - 1 - 300;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // The first frame chooses the cursor, the second draws it.
  session.Frames(2);
  EXPECT_EQ(hud->GetCursorManager()->GetCursor().Get(), hud->GetDefaultCursor().Get());

  PAL::DecodedImage arrow;
  ASSERT_TRUE(PAL::DecodeImage(GUI::GetCursorPath("Arrow.png").c_str(), arrow));
  ASSERT_EQ(arrow.width, 32);
  ASSERT_EQ(arrow.height, 32);
  std::vector<uint8_t> shot(800 * 600 * 3);
  session.Game()->GetRenderer()->ReadBackBuffer(shot.data(), shot.size());
  int opaque = 0;
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const uint8_t* texel = &arrow.pixels[static_cast<size_t>((row * 32 + col) * 4)];
      if (texel[3] != 255) continue;
      ++opaque;
      const uint8_t* pixel = &shot[static_cast<size_t>(((299 - row) * 800 + 400 + col) * 3)];
      for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(pixel[c] - texel[c]), 2) << row << "," << col;
    }
  }
  EXPECT_GT(opaque, 20);
}

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.Start();
    session_.GoTo(1);
  }
  Tandrel::Layer* Layer(int32_t index) { return session_.Game()->GetCurrentLevel()->GetLayer(index); }
  template <class T>
  T* Add(int32_t layer, T* object, const char* name) {
    object->SetName(name);
    Layer(layer)->AddGameObject(object);
    return object;
  }
  Session session_;
};

TEST_F(LookupTest, FirstOfItsKindLayersInOrder) {
  // Added this frame: already found (the name map holds pending objects).
  Tandrel::Sprite* inLayer1 = Add(1, new ("GameGL_test", __LINE__) Tandrel::Sprite(), "Probe");
  Tandrel::Sprite* inLayer0 = Add(0, new ("GameGL_test", __LINE__) Tandrel::Sprite(), "Probe");
  EXPECT_EQ(FindSprite("Probe"), inLayer0);
  EXPECT_NE(inLayer1, inLayer0);

  Tandrel::Sound* sound = Add(0, new ("GameGL_test", __LINE__) Tandrel::Sound(), "Twin");
  Tandrel::Sprite* sprite = Add(0, new ("GameGL_test", __LINE__) Tandrel::Sprite(), "Twin");
  EXPECT_EQ(FindSound("Twin"), sound);
  EXPECT_EQ(FindSprite("Twin"), sprite);

  // The game's kinds find only their own class; a sprite finds them too.
  CPlatform* platform = Add(2, new ("GameGL_test", __LINE__) CPlatform(), "Plat9");
  CPlayer* player = Add(2, new ("GameGL_test", __LINE__) CPlayer(), "Runner");
  EXPECT_EQ(FindPlatform("Plat9"), platform);
  EXPECT_EQ(FindSprite("Plat9"), platform);
  EXPECT_EQ(FindPlatform("Probe"), nullptr);
  EXPECT_EQ(FindPlayer("Plat9"), nullptr);
  EXPECT_EQ(FindPlayer("Runner"), player);
  EXPECT_EQ(FindItem("Runner"), nullptr);
  EXPECT_EQ(FindDesPlat("Runner"), nullptr);
  EXPECT_EQ(FindSprite("probe"), nullptr);
  EXPECT_EQ(FindSprite(""), nullptr);

  // Gone once removed from the name map.
  Layer(0)->RemoveGameObject(inLayer0);
  EXPECT_EQ(FindSprite("Probe"), inLayer1);
}

TEST(Lookup, NothingWithoutAGameOrALevel) {
  EXPECT_EQ(Tandrel::Game::GetInstance(), nullptr);
  EXPECT_EQ(FindSprite("Blank"), nullptr);
  EXPECT_EQ(FindSound("Blank"), nullptr);
  EXPECT_EQ(FindPlayer("Player"), nullptr);
}

}  // namespace
