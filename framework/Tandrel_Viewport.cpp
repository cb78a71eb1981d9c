/*
 * Wraps an engine viewport with a name, a camera and a background path, and draws the game's scene
 * graph through that camera into the viewport's rectangle. Every rectangle change goes through
 * Rebuild, which replaces the engine viewport and copies over its clear colour and background.
 * Background names from scripts and saved records are resolved under the level's backgrounds
 * folder by GetBackgroundPath. Load reads every field into locals first and commits them only if
 * the whole record read without failing.
 */
#include "framework/Tandrel_Viewport.h"

#include <algorithm>

#include "core/Core_File.h"
#include "engine/Engine_SceneGraph.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Level.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {
// The registered factory's default viewport covers 800 x 600 from the origin, until Load or the
// setters resize it.
Core::Object* CreateViewport() { return new ("Tandrel_Viewport", __LINE__) Viewport(0, 0, 800, 600); }
}  // namespace

Viewport::Viewport(int32_t x, int32_t y, int32_t width, int32_t height)
    : viewport_(new ("Tandrel_Viewport", __LINE__) Engine::Viewport(x, y, std::max(width, 0), std::max(height, 0), 0)) {}

Viewport::~Viewport() = default;

Core::Object* Viewport::Create() { return CreateViewport(); }

void Viewport::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Viewport"); }

Math::Point2D Viewport::GetPosition() const {
  return Math::Point2D(static_cast<float>(viewport_->GetX()), static_cast<float>(viewport_->GetY()));
}

// ---- Rectangle ----

void Viewport::Rebuild(int32_t x, int32_t y, int32_t width, int32_t height) {
  Core::SmartPointer<Engine::Viewport> next =
      new ("Tandrel_Viewport", __LINE__) Engine::Viewport(x, y, std::max(width, 0), std::max(height, 0), 0);
  next->SetClearColor(viewport_->GetClearColor());
  // The background is carried over by reloading the old image's file name rather than by sharing
  // the image.
  if (viewport_->GetBackground()) next->SetBackgroundImage(viewport_->GetBackground()->GetFileName());
  // Pointers taken earlier from GetEngineViewport refer to the replaced object, not to the one
  // drawn from now on.
  viewport_ = next;
}

void Viewport::Set(int32_t x, int32_t y, int32_t width, int32_t height) { Rebuild(x, y, width, height); }
void Viewport::SetWidth(int32_t width) { Rebuild(GetX(), GetY(), width, GetHeight()); }
void Viewport::SetHeight(int32_t height) { Rebuild(GetX(), GetY(), GetWidth(), height); }
void Viewport::SetPosition(int32_t x, int32_t y) { Rebuild(x, y, GetWidth(), GetHeight()); }
void Viewport::SetPositionX(int32_t x) { Rebuild(x, GetY(), GetWidth(), GetHeight()); }
void Viewport::SetPositionY(int32_t y) { Rebuild(GetX(), y, GetWidth(), GetHeight()); }

// ---- Background ----

void Viewport::SetBackground(const Core::String& fileName) {
  background_ = fileName;
  viewport_->SetBackgroundImage(fileName.ToStdString());
}

Core::String Viewport::GetBackgroundPath(const Core::String& levelName, const Core::String& fileName) {
  // The level's folder is a name from outside as much as the file's.
  if (PAL::ResourcePath("Viewports Backgrounds", levelName.ToStdString()).empty()) return Core::String();
  const std::string kind = "Viewports Backgrounds/" + levelName.ToStdString();
  return Core::String(PAL::ResourcePath(kind.c_str(), fileName.ToStdString()));
}

bool Viewport::SetBackgroundByName(const Core::String& levelName, const Core::String& fileName) {
  const Core::String path = GetBackgroundPath(levelName, fileName);
  if (path.empty()) return false;
  SetBackground(path);
  return true;
}

// ---- Drawing ----

void Viewport::Render(float) {
  if (!camera_) return;
  Game* game = Game::GetInstance();
  Engine::SceneGraph* scene = game ? game->GetSceneGraph() : nullptr;
  // With no game or no scene graph nothing is drawn; the frame time is not used.
  if (scene) scene->Render(camera_->GetEngineCamera(), viewport_.Get());
}

// ---- Saved-game record ----

void Viewport::Save(Core::File& file) {
  file.WriteString(name_);
  file.WriteObject(camera_);
  file.WriteInt32(GetX());
  file.WriteInt32(GetY());
  file.WriteInt32(GetWidth());
  file.WriteInt32(GetHeight());
  Math::WriteColor(file, GetClearColor());
  Game* game = Game::GetInstance();
  Level* level = game ? game->GetCurrentLevel() : nullptr;
  file.WriteString(level ? level->GetName() : Core::String());
  // Only the bare file name is written; Load finds it again through the level name written just
  // before.
  file.WriteString(Core::String::StripDirectory(background_));
}

void Viewport::Load(Core::File& file) {
  Core::String name = name_;
  file.ReadString(name);
  Camera* camera = file.ReadObjectAs<Camera>();
  // Order x, y, width, height, matching Save.
  int32_t rect[4] = {0, 0, 0, 0};
  for (int32_t& value : rect) file.ReadInt32(value);
  Math::Color clear = GetClearColor();
  Math::ReadColor(file, clear);
  Core::String levelName;
  Core::String background;
  file.ReadString(levelName);
  file.ReadString(background);
  // A truncated or failed record leaves name, camera, rectangle and colour exactly as they were.
  if (file.IsFailed()) return;

  name_ = name;
  camera_ = camera;
  Rebuild(rect[0], rect[1], rect[2], rect[3]);
  // Set after Rebuild, which would otherwise keep the old clear colour.
  viewport_->SetClearColor(clear);
  // An empty or unresolvable name keeps the background Rebuild carried over.
  if (!background.empty()) SetBackgroundByName(levelName, background);
}

}  // namespace Tandrel
