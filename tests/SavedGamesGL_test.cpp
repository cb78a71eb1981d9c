// Saved games and input replays on the small framework game of
// SavedGameScenes.h over a real OpenGL context. Frames run with a fixed
// step, so two games fed the same input must agree bit for bit; "the state"
// of a game is its whole saved-game record, "the world" the part of it a
// replay rebuilds (the collision engine, the level, the physics engine and
// the random generator).
#include <gtest/gtest.h>

#include <SDL.h>
#include <lua.hpp>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/Core_System.h"
#include "framework/Tandrel_ScriptMethods.h"
#include "platform/PAL_MessagePump.h"
#include "tests/SavedGameScenes.h"

namespace {

using namespace SavedGameScenes;
using Bytes = std::vector<uint8_t>;
using Core::SmartPointer;

// One key change of the test's input, before the frame's input update.
struct KeyPress {
  int frame;
  SDL_Scancode key;
  bool down;
};

// Left held for frames 10-39, Right for 60-119 and 300-359, both for parts
// of 400-469; nothing is held around frames 0 and 50.
const std::vector<KeyPress> kInput = {{10, SDL_SCANCODE_LEFT, true},    {40, SDL_SCANCODE_LEFT, false},
                                      {60, SDL_SCANCODE_RIGHT, true},   {120, SDL_SCANCODE_RIGHT, false},
                                      {300, SDL_SCANCODE_RIGHT, true},  {360, SDL_SCANCODE_RIGHT, false},
                                      {400, SDL_SCANCODE_LEFT, true},   {401, SDL_SCANCODE_RIGHT, true},
                                      {450, SDL_SCANCODE_LEFT, false},  {470, SDL_SCANCODE_RIGHT, false}};

class SavedGamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saves_ = PAL::SaveFolder();
    std::filesystem::remove_all(saves_);
  }
  void TearDown() override {
    End();
    std::filesystem::remove_all(saves_);
  }

  // A new game whose first update has built level 0 with a fixed seed.
  void Start() {
    End();
    Core::SeedRandom(7);
    factory_ = new ("SavedGamesGL_test", __LINE__) YardFactory();
    game_ = new ("SavedGamesGL_test", __LINE__) TestGame(factory_.Get());
    game_->GetKeyboard()->EndReleaseWait();
    while (!PAL::PumpMessages()) {
    }
    game_->Update();
    ASSERT_NE(game_->GetCurrentLevel(), nullptr);
    ASSERT_TRUE(Settle(*game_));
    game_->GetKeyboard()->EndReleaseWait();
  }
  void End() {
    if (!game_) return;
    ReleaseKeys();
    game_->Shutdown();
    game_.Reset();
    factory_.Reset();
  }

  void Key(SDL_Scancode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void ReleaseKeys() {
    for (SDL_Scancode key : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_ESCAPE}) Key(key, false);
    PAL::PumpMessages();
  }
  // Frame `frame` of the input script: its key changes reach the keyboard
  // at this frame's input update.
  void Frame(int frame) {
    for (const KeyPress& press : kInput) {
      if (press.frame == frame) Key(press.key, press.down);
    }
    PAL::PumpMessages();
    game_->Step();
  }

  Bytes State() { return SavedGameScenes::State(*game_); }
  Bytes World() {
    Core::MemoryFile file;
    game_->GetCollisionEngine()->Save(file);
    file.WriteObject(game_->GetCurrentLevel());
    file.WriteObject(game_->GetPhysicsEngine());
    file.WriteUInt32(Core::GetRandomState());
    EXPECT_TRUE(file.Good());
    return Bytes(file.GetData(), file.GetData() + file.GetSize());
  }
  GameObject* Find(const char* name) {
    std::vector<GameObject*> list;
    game_->GetCurrentLevel()->GetGameObjectsByName(name, list);
    return list.empty() ? nullptr : list.front();
  }
  std::string SavePath(const char* name) const { return saves_ + "/" + name; }
  Bytes FileBytes(const char* name) const {
    std::ifstream in(SavePath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const char* name, const Bytes& bytes) const {
    std::filesystem::create_directories(saves_);
    std::ofstream out(SavePath(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::string saves_;
  SmartPointer<YardFactory> factory_;
  SmartPointer<TestGame> game_;
};

// ---- Saved games ----

TEST_F(SavedGamesTest, SceneMovesAndASaveReadsBackToTheSameBytes) {
  Start();
  const Point2D start = Find("pilot")->GetPosition();
  for (int f = 0; f < 60; ++f) Frame(f);
  EXPECT_NE(Find("pilot")->GetPosition(), start);  // the scene is alive
  EXPECT_GT(Find("crate")->GetPositionY(), -200.0f);

  game_->SetTitle("Yard at frame 60");
  const Bytes before = State();
  ASSERT_TRUE(game_->LoadGame(before.data(), static_cast<int32_t>(before.size())));
  EXPECT_EQ(State(), before);

  // What the record keeps by number or name is tied up again.
  EXPECT_EQ(game_->GetTitle(), Core::String("Yard at frame 60"));
  Level* level = game_->GetCurrentLevel();
  EXPECT_EQ(level->GetName(), Core::String("yard"));
  GameObject* glider = Find("glider");
  GameObject* marker = Find("marker");
  ASSERT_EQ(glider->GetMountsCount(), 1);
  EXPECT_EQ(glider->GetMount(0), marker);
  EXPECT_EQ(marker->GetMountSupport(), glider);
  Tandrel::Camera* camera = level->GetViewport(0)->GetCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetLayer(), level->GetLayer(0));
  EXPECT_TRUE(camera->IsActiveListener());
  std::vector<GameObject*> crates;
  level->GetGameObjectsByName("crate", crates);
  ASSERT_EQ(crates.size(), 5u);
  Physics2D::PhysicsEngine* physics = game_->GetPhysicsEngine();
  EXPECT_EQ(physics->GetContactListUpdateData(), game_.Get());
  for (GameObject* crate : crates) {
    EXPECT_EQ(crate->GetDynamicObject()->GetUserData(), crate);
    EXPECT_EQ(physics->GetRigidBody(crate->GetPhysicsId())->GetCallbackData(), crate);
  }
  // The glider has no body: its collision object is still its own.
  EXPECT_EQ(glider->GetDynamicObject()->GetUserData(), glider);
}

// A game saved mid-level and loaded into a fresh game: fed the same input,
// both run the same 600 frames bit for bit.
TEST_F(SavedGamesTest, LoadedIntoAFreshGameBothRunTheSame600Frames) {
  constexpr int kSaveFrame = 50;  // no key held around it
  constexpr int kFrames = 600;
  Start();
  for (int f = 0; f < kSaveFrame; ++f) Frame(f);
  game_->RequestSave("middle");
  std::vector<Bytes> states;
  for (int f = kSaveFrame; f < kSaveFrame + kFrames; ++f) {
    Frame(f);
    states.push_back(State());
  }
  ASSERT_FALSE(FileBytes("middle").empty());
  const Point2D end = Find("pilot")->GetPosition();

  Start();
  EXPECT_NE(State(), states.front());
  game_->RequestLoad("middle");
  for (int f = kSaveFrame; f < kSaveFrame + kFrames; ++f) {
    Frame(f);
    ASSERT_EQ(State(), states[static_cast<size_t>(f - kSaveFrame)]) << "frame " << f;
  }
  EXPECT_EQ(Find("pilot")->GetPosition(), end);
}

// ---- Bad saved games ----

// The first place of `from` in the bytes, spelled `to` (same length).
Bytes Respell(Bytes bytes, const std::string& from, const std::string& to) {
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  EXPECT_NE(at, bytes.end()) << from;
  if (at != bytes.end()) std::copy(to.begin(), to.end(), at);
  return bytes;
}

Bytes Cut(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + std::min(size, bytes.size())); }

Bytes WithInt32At(Bytes bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

TEST_F(SavedGamesTest, BadSavedGamesFailAndLeaveTheRunningGameAsItWas) {
  Start();
  for (int f = 0; f < 45; ++f) Frame(f);
  // Objects outside the level (made first: every object made takes an id).
  SmartPointer<GameObject> stray = new ("SavedGamesGL_test", __LINE__) Tandrel::Circle(3.0f);
  SmartPointer<Tandrel::Camera> strayCamera = new ("SavedGamesGL_test", __LINE__) Tandrel::Camera(30.0f);
  const Bytes good = State();
  GameObject* glider = Find("glider");
  GameObject* marker = Find("marker");

  // Files that only a damaged or crafted saved game can hold, made from the
  // running game and undone at once.
  auto crafted = [&](const std::function<void()>& spoil, const std::function<void()>& mend) {
    spoil();
    Bytes bytes = State();
    mend();
    return bytes;
  };
  const Bytes ring = crafted([&] { marker->Mount(glider); }, [&] { marker->UnMount(glider); });
  const Bytes outsider = crafted([&] { glider->Mount(stray.Get()); }, [&] { glider->UnMount(stray.Get()); });
  Tandrel::Viewport* view = game_->GetCurrentLevel()->GetViewport(0);
  Tandrel::Camera* camera = view->GetCamera();
  const Bytes foreignCamera =
      crafted([&] { view->SetCamera(strayCamera.Get()); }, [&] { view->SetCamera(camera); });
  const int32_t ids = GameObject::GetObjectIdCounter();
  const Bytes lowCounter =
      crafted([&] { GameObject::SetObjectIdCounter(3); }, [&] { GameObject::SetObjectIdCounter(ids); });
  const Bytes scriptPath =
      crafted([&] { marker->SetScript("../../evil.lua"); }, [&] { marker->SetScript(""); });
  ASSERT_EQ(State(), good);

  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte", Cut(good, 1)},
      {"actor count only", Cut(good, 4)},
      {"a tenth", Cut(good, good.size() / 10)},
      {"half", Cut(good, good.size() / 2)},
      {"all but the last byte", Cut(good, good.size() - 1)},
      {"a byte too many", [&] { Bytes b = good; b.push_back(0); return b; }()},
      {"negative actor count", WithInt32At(good, 0, -1)},
      {"huge actor count", WithInt32At(good, 0, 0x7FFFFFFF)},
      {"unknown level class", Respell(good, "Tandrel::Level", "Tandrel::Lever")},
      {"a level where a layer belongs", Respell(good, "Tandrel::Layer", "Tandrel::Level")},
      {"a mount ring", ring},
      {"an object outside the level", outsider},
      {"a viewport showing a camera outside the level", foreignCamera},
      {"an id counter below the ids", lowCounter},
      {"a script path leaving the scripts folder", scriptPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(game_->LoadGame(c.bytes.data(), static_cast<int32_t>(c.bytes.size())));
    ASSERT_EQ(State(), good);
  }
  // And the game goes on as a game that never saw them.
  for (int f = 45; f < 60; ++f) Frame(f);
  const Bytes after = State();
  ASSERT_TRUE(game_->LoadGame(good.data(), static_cast<int32_t>(good.size())));
  for (int f = 45; f < 60; ++f) Frame(f);
  EXPECT_EQ(State(), after);
}

// The platform's open with one stand-in: a stream that cannot seek, so
// that its size cannot be told, for any name ending in "unsized". Every
// regular file seeks; such a stream can only come from another open.
std::FILE* (*g_platformOpen)(const char*, bool) = nullptr;
std::FILE* OpenWithUnsized(const char* path, bool write) {
  const std::string name = path;
  if (write || name.size() < 7 || name.compare(name.size() - 7, 7, "unsized") != 0) return g_platformOpen(path, write);
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
  const char bytes[] = "what a saved game holds";
  const bool written = ::write(ends[1], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  close(ends[1]);
  std::FILE* stream = written ? fdopen(ends[0], "rb") : nullptr;
  if (!stream) close(ends[0]);
  return stream;
}

// A file whose size cannot be told bounds nothing: it is not read, and the
// player is told that, not that it is too large; the game goes on as it
// was. The stand-in open is installed before the game starts its threads.
TEST_F(SavedGamesTest, AFileWhoseSizeCannotBeToldIsNotReadAndSaysWhy) {
  const Core::SystemServices platform = *Core::GetSystemServices();
  Core::SystemServices standIn = platform;
  g_platformOpen = platform.openFile;
  standIn.openFile = &OpenWithUnsized;
  Core::InstallSystemServices(standIn);
  Start();
  const Bytes before = State();
  const std::string path = SavePath("unsized");
  testing::internal::CaptureStderr();
  const bool loaded = game_->LoadGame(Core::String(path.c_str()));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(said, "The size of \"" + path + "\" cannot be told, so it is not read as a saved game or replay.\n");
  EXPECT_EQ(State(), before);
  End();
  Core::InstallSystemServices(platform);
}

TEST_F(SavedGamesTest, RequestsTakePlainNamesAndAMissingFileChangesNothing) {
  Start();
  for (const char* name : {"", ".", "..", "../outside", "in/folder", "back\\slash"}) {
    game_->RequestSave(name);
    game_->RequestLoad(name);
    game_->ReplayRecordingStart(name);
    game_->ReplayStart(name);
    EXPECT_EQ(game_->GetPendingStorage(), Game::kStorageNone) << name;
    EXPECT_FALSE(game_->IsRecording());
    EXPECT_FALSE(game_->IsPlaying());
  }
  Level* level = game_->GetCurrentLevel();
  game_->RequestLoad("nothing here");
  EXPECT_EQ(game_->GetPendingStorage(), Game::kStorageLoad);
  Frame(0);
  EXPECT_EQ(game_->GetPendingStorage(), Game::kStorageNone);
  EXPECT_EQ(game_->GetCurrentLevel(), level);

  // A save replaces the old file whole and leaves nothing beside it.
  game_->RequestSave("slot");
  Frame(1);
  const Bytes first = FileBytes("slot");
  ASSERT_FALSE(first.empty());
  game_->RequestSave("slot");
  Frame(2);
  EXPECT_NE(FileBytes("slot"), first);
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(saves_)) entries.push_back(entry.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{"slot"});
}

// ---- Replays ----

int32_t Int32At(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<int32_t>(value);
}

TEST_F(SavedGamesTest, ReplayOfARecordedRunRebuildsEveryFrameBitForBit) {
  constexpr int kFirst = 20;  // Left is held here: the recording starts mid-press
  constexpr int kLast = 220;
  Start();
  for (int f = 0; f < kFirst; ++f) Frame(f);
  game_->ReplayRecordingStart("run");
  EXPECT_TRUE(game_->IsRecording());
  std::vector<Bytes> worlds;
  for (int f = kFirst; f < kLast; ++f) {
    Frame(f);
    worlds.push_back(World());
  }
  EXPECT_EQ(game_->GetReplayFrames().size(), static_cast<size_t>(kLast - kFirst));
  game_->ReplayRecordingStop();
  EXPECT_FALSE(game_->IsRecording());
  Frame(kLast);
  // The frame that asked to stop is not written.
  const Bytes replay = FileBytes("run_replayData");
  ASSERT_GE(replay.size(), 4u);
  EXPECT_EQ(Int32At(replay, 0), kLast - kFirst - 1);
  EXPECT_FALSE(FileBytes("run_gameSaved").empty());

  // Elsewhere, the replay rebuilds the recorded run; its end brings back
  // the game it interrupted.
  game_->GoToLevel(1u);
  Frame(kLast + 1);
  ASSERT_EQ(game_->GetCurrentLevel()->GetName(), Core::String("hall"));
  game_->ReplayStart("run");
  for (int j = 0; j < kLast - kFirst - 1; ++j) {
    ASSERT_TRUE(game_->IsPlaying()) << j;
    game_->Step();
    ASSERT_EQ(World(), worlds[static_cast<size_t>(j)]) << "replayed frame " << j;
  }
  EXPECT_FALSE(game_->IsPlaying());
  EXPECT_FALSE(game_->IsRecording());
  game_->Step();
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), Core::String("hall"));
  EXPECT_FALSE(FileBytes("gameSaved_OnReplayStart").empty());
}

TEST_F(SavedGamesTest, InterruptKeyOrAnEmptyReplayEndsPlaybackAtOnce) {
  Start();
  game_->ReplayRecordingStart("short");
  for (int f = 0; f < 30; ++f) Frame(f);
  game_->ReplayRecordingStop();
  Frame(30);
  game_->GoToLevel(1u);
  Frame(31);

  game_->ReplayStart("short");
  for (int j = 0; j < 5; ++j) game_->Step();
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), Core::String("yard"));
  EXPECT_EQ(game_->GetPlaybackIndex(), 5);
  Key(SDL_SCANCODE_ESCAPE, true);
  PAL::PumpMessages();
  game_->Step();
  EXPECT_FALSE(game_->IsPlaying());
  EXPECT_EQ(game_->GetPlaybackIndex(), 5);  // the frame was not consumed
  Key(SDL_SCANCODE_ESCAPE, false);
  PAL::PumpMessages();
  game_->Step();
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), Core::String("hall"));

  // A replay of no frames: its start is loaded, and playback ends in the
  // same frame.
  const Bytes empty = {0, 0, 0, 0};
  WriteFile("none_replayData", empty);
  WriteFile("none_gameSaved", FileBytes("short_gameSaved"));
  game_->ReplayStart("none");
  game_->Step();
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), Core::String("yard"));
  EXPECT_FALSE(game_->IsPlaying());
  game_->Step();
  EXPECT_EQ(game_->GetCurrentLevel()->GetName(), Core::String("hall"));
}

TEST_F(SavedGamesTest, BadReplaysPlayNothingAndLeaveTheGameAsItWas) {
  Start();
  game_->ReplayRecordingStart("good");
  for (int f = 0; f < 12; ++f) Frame(f);
  game_->ReplayRecordingStop();
  Frame(12);
  const Bytes replay = FileBytes("good_replayData");
  const Bytes start = FileBytes("good_gameSaved");
  ASSERT_EQ(Int32At(replay, 0), 11);
  // Crafted replays of one frame: keys with a list of n entries, or no
  // input and the time t.
  auto keys = [](int32_t n) {
    Bytes b = WithInt32At(Bytes(4), 0, 1);
    b.push_back(1);
    const Bytes count = WithInt32At(Bytes(4), 0, n);
    b.insert(b.end(), count.begin(), count.end());
    b.resize(b.size() + 64, 0);
    return b;
  };
  auto timed = [](float t) {
    Bytes b = WithInt32At(Bytes(4), 0, 1);
    b.resize(b.size() + 10, 0);  // no keyboard, no mouse lists, cursor (0, 0)
    uint32_t bits;
    std::memcpy(&bits, &t, 4);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"negative count", WithInt32At(replay, 0, -1)},
      {"more frames than bytes", WithInt32At(replay, 0, 1000000)},
      {"cut in a frame", Cut(replay, replay.size() - 3)},
      {"a byte too many", [&] { Bytes b = replay; b.push_back(7); return b; }()},
      {"a key list longer than the keyboard", keys(300)},
      {"a key list past the end", keys(60)},
      {"a time that is not a number", timed(std::nanf(""))},
      {"a negative time", timed(-0.5f)},
  };
  const SmartPointer<Level> level = game_->GetCurrentLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("bad_replayData", c.bytes);
    WriteFile("bad_gameSaved", start);
    std::filesystem::remove(SavePath("gameSaved_OnReplayStart"));
    game_->ReplayStart("bad");
    game_->Step();
    EXPECT_FALSE(game_->IsPlaying());
    EXPECT_EQ(game_->GetCurrentLevel(), level.Get());  // nothing was loaded
    EXPECT_FALSE(std::filesystem::exists(SavePath("gameSaved_OnReplayStart")));
  }

  // A good replay over a damaged starting point: the frame runs as if no
  // replay had been asked for (no key is held, so that a load's fresh
  // keyboard and the kept one agree).
  ReleaseKeys();
  game_->Step();
  WriteFile("bad_replayData", replay);
  WriteFile("bad_gameSaved", Cut(start, start.size() / 2));
  const Bytes now = State();
  game_->ReplayStart("bad");
  game_->Step();
  EXPECT_FALSE(game_->IsPlaying());
  const Bytes world = World();
  ASSERT_TRUE(game_->LoadGame(now.data(), static_cast<int32_t>(now.size())));
  game_->Step();
  EXPECT_EQ(World(), world);
}

// ---- Listings ----

TEST_F(SavedGamesTest, ListingsHideReplayFilesAndUnfinishedWrites) {
  Start();
  for (const char* name : {"alpha", "beta_gameSaved", "beta_replayData", "GAMMA_REPLAYDATA", "delta_GameSaved",
                           "gameSaved_OnReplayStart", "epsilon.partial.a1B2c3"}) {
    WriteFile(name, {1});
  }
  std::filesystem::create_directories(SavePath("folder"));
  auto strings = [](const std::vector<Core::String>& names) {
    std::vector<std::string> out;
    for (const Core::String& name : names) out.push_back(name.ToStdString());
    return out;
  };
  EXPECT_EQ(strings(Game::ListSavedGames()), (std::vector<std::string>{"alpha", "gameSaved_OnReplayStart"}));
  EXPECT_EQ(strings(Game::ListReplays()), (std::vector<std::string>{"GAMMA", "beta"}));
  EXPECT_EQ(Game::ListSaveFolder().size(), 6u);

  // The script methods give the same lists as tables.
  lua_State* L = luaL_newstate();
  luaL_newmetatable(L, "Game");
  lua_pop(L, 1);
  ASSERT_EQ(Tandrel::CallScriptMethod("Game", "GetReplayFiles", *game_, L), 1);
  ASSERT_TRUE(lua_istable(L, -1));
  EXPECT_EQ(lua_objlen(L, -1), 2u);
  lua_rawgeti(L, -1, 1);
  EXPECT_STREQ(lua_tostring(L, -1), "GAMMA");
  lua_settop(L, 0);
  ASSERT_EQ(Tandrel::CallScriptMethod("Game", "GetSavedGames", *game_, L), 1);
  EXPECT_EQ(lua_objlen(L, -1), 2u);
  lua_settop(L, 0);
  lua_pushstring(L, "from a script");
  Tandrel::CallScriptMethod("Game", "Save", *game_, L);
  EXPECT_EQ(game_->GetPendingStorage(), Game::kStorageSave);
  lua_close(L);
  std::filesystem::remove_all(saves_);
  EXPECT_EQ(Tandrel::CallScriptMethod("Game", "GetSavedGames", *game_, L = luaL_newstate()), 0);
  lua_close(L);
}

}  // namespace
