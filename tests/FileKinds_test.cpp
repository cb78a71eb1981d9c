// Every reader of a file the engine or the game reads (pictures, sounds,
// fonts, skins, tile maps, layer collisions, scripts, level and platform
// files, best results, saved games) meets a pipe, a device or a socket
// where its file should be: it refuses it, says so where it says why a
// file did not load, and never opens it (a pipe would hold the reader for
// ever; opening a device can have effects).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/Sound_Engine.h"
#include "collision/Collision_TileMap.h"
#include "core/Core_File.h"
#include "engine/Engine_BitmapFont.h"
#include "framework/Tandrel_Layer.h"
#include "game/Zorvane_LevelFiles.h"
#include "game/Zorvane_ScoreFile.h"
#include "gui/Gui_GuiImage.h"
#include "platform/PAL_Image.h"
#include "platform/PAL_MessagePump.h"
#include "renderer/Renderer_Surface.h"
#include "script/Lua_ScriptEngine.h"
#include "tests/SpecialFiles.h"

namespace {

const char kNotRegular[] = "it is not a regular file";

// A reader, handed the path of its file: true when it read the file, and
// `said` gets what it told of the failure (its error, or its lines on
// stderr).
struct Reader {
  const char* name;
  const char* file;  // the name its file takes (the kind goes by it)
  bool saysWhy;      // whether it tells the reason a file did not load
  std::function<bool(const std::string& path, std::string& said)> read;
};

// What `run` says on stderr.
std::string Said(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

std::string Stem(const std::string& path) { return path.substr(0, path.rfind('.')); }

const Reader kReaders[] = {
    {"picture decoder", "p.png", true,
     [](const std::string& path, std::string& said) {
       PAL::DecodedImage image;
       const bool read = PAL::DecodeImage(path.c_str(), image);
       said = PAL::GetImageError();
       return read;
     }},
    {"picture size", "s.png", false,
     [](const std::string& path, std::string&) {
       int32_t width = 0, height = 0;
       return PAL::ReadImageSize(path.c_str(), width, height);
     }},
    {"surface of a picture", "sp.png", true,
     [](const std::string& path, std::string& said) {
       bool read = false;
       said = Said([&] { read = Renderer::Surface(path).GetWidth() != Renderer::Surface::kPlaceholderSize; });
       return read;
     }},
    {"raw surface", "r.raw", true,
     [](const std::string& path, std::string& said) {
       bool read = false;
       said = Said([&] { read = Renderer::Surface(path).GetWidth() != Renderer::Surface::kPlaceholderSize; });
       return read;
     }},
    {"sound", "w.wav", true,
     [](const std::string& path, std::string& said) {
       SoundEngine engine;
       bool read = false;
       said = Said([&] { read = engine.LoadSound(Core::String(path.c_str()), 0.0f) != nullptr; });
       return read;
     }},
    {"streamed sound", "o.ogg", true,
     [](const std::string& path, std::string& said) {
       SoundEngine engine;
       bool read = false;
       said = Said([&] { read = engine.LoadStream(Core::String(path.c_str()), 0) != nullptr; });
       return read;
     }},
    {"font glyph file", "f.fbf", true,
     [](const std::string& path, std::string& said) {
       bool read = false;
       said = Said([&] {
         Core::SmartPointer<Engine::BitmapFont> font(new ("FileKinds_test", __LINE__)
                                                         Engine::BitmapFont(Core::String(Stem(path).c_str())));
         read = font->HasMetrics();
       });
       return read;
     }},
    {"skin", "k.gui", false,
     [](const std::string& path, std::string& said) {
       said = Said([&] {
         Core::SmartPointer<GUI::GuiImage> skin(new ("FileKinds_test", __LINE__)
                                                    GUI::GuiImage(Stem(path).c_str(), Math::Vector2D(32, 32)));
       });
       return said.find("cannot be read") == std::string::npos;
     }},
    {"tile map", "t.txt", true,
     [](const std::string& path, std::string& said) {
       Collision2D::TileMap map;
       const bool read = map.ReadInformation(path);
       said = map.GetReadError();
       return read;
     }},
    {"layer collision", "l.txt", true,
     [](const std::string& path, std::string& said) {
       Core::SmartPointer<Tandrel::Layer> layer(new ("FileKinds_test", __LINE__) Tandrel::Layer());
       bool read = false;
       said = Said([&] { read = layer->ReadInformation_StaticCollision(Core::String(path.c_str())); });
       return read;
     }},
    {"script", "c.lua", true,
     [](const std::string& path, std::string& said) {
       if (!Script::OpenInterpreter()) return true;
       LuaScript* script = CreateLuaScript();
       int result = 0;
       said = Said([&] { result = script->LoadFile(path.c_str()); });
       DestroyLuaScript(script);
       Script::CloseInterpreter();
       PAL::PumpMessages();  // drops the quit a script that cannot load asks for
       return result == 0;
     }},
    {"level file", "Level1c.txt", true,
     [](const std::string& path, std::string& said) {
       PlatformRecordQueue records;
       TimeSpeedEntries entries;
       uint8_t style = 0;
       return LevelFiles::ReadLevelFile(path, records, entries, style, &said);
     }},
    {"platform types", "Platforms.txt", true,
     [](const std::string& path, std::string& said) {
       PlatformTypes types;
       return LevelFiles::ReadPlatformTypes(path, types, &said);
     }},
    {"best results", "ScoreC.txt", true,
     [](const std::string& path, std::string& said) {
       ScoreRecords records;
       const ScoreFile::LoadResult result = ScoreFile::Load(path, records);
       if (result == ScoreFile::LoadResult::kNotRegular) said = kNotRegular;
       return result == ScoreFile::LoadResult::kLoaded;
     }},
    {"saved game", "slot", false,
     [](const std::string& path, std::string&) { return !Core::DiskFile(path, Core::DiskFile::kRead).Failed(); }},
};

TEST(FileKinds, EveryReaderRefusesWhatIsNotARegularFileWithoutOpeningIt) {
  using SpecialFiles::Kind;
  using SpecialFiles::PipeWatch;
  std::string skipped;
  int round = 0;
  for (Kind kind : {Kind::kPipe, Kind::kSocket, Kind::kDevice}) {
    // A folder of its own for each kind and reader: a file that did not
    // load is told once for the whole run.
    std::string pattern = (std::filesystem::temp_directory_path() / "zv_filekinds_XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    const std::string folder = pattern;
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(reader.name) + " meets " + SpecialFiles::Name(kind));
      const std::string path = folder + "/" + std::to_string(++round) + reader.file;
      const std::string made = SpecialFiles::Make(kind, path);
      if (!made.empty()) {
        skipped = made;
        break;
      }
      const SpecialFiles::Identity before = SpecialFiles::IdentityOf(path);
      std::unique_ptr<PipeWatch> watch;
      if (kind == Kind::kPipe) watch = std::make_unique<PipeWatch>(path, PipeWatch::kReaders);
      std::string said;
      EXPECT_FALSE(reader.read(path, said));
      if (reader.saysWhy) {
        EXPECT_NE(said.find(kNotRegular), std::string::npos) << said;
      }
      if (watch) watch->ExpectUnopened("the pipe was opened", skipped);
      EXPECT_TRUE(SpecialFiles::IdentityOf(path) == before);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
