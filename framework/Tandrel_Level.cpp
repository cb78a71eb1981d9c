/*
 * Runs a level: an ordered list of layers, a list of viewports, an optional jukebox and a script.
 * Each pass calls the script or the layers in list order, and the layers run their objects by id.
 * AddLayer numbers each layer by its position and hangs its node under the scene graph. Save and
 * Load write layers, viewports, settings, the script name and sprites' collision references.
 * Managed objects and the script's own state follow only while a script runs. Load checks the
 * script name before loading it, and Release runs once.
 */
#include "framework/Tandrel_Level.h"

#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "engine/Engine_SceneGraph.h"
#include "framework/Tandrel_Camera.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_ScriptHooks.h"
#include "framework/Tandrel_Sprite.h"
#include "platform/PAL_Files.h"

namespace Tandrel {

namespace {

// Null when there is no game instance; every caller here checks it.
Engine::SceneGraph* Scene() {
  Game* game = Game::GetInstance();
  return game ? game->GetSceneGraph() : nullptr;
}
}  // namespace

Level::Level() = default;

Level::~Level() { Level::Release(); }

Core::Object* Level::Create() { return new ("Tandrel_Level", __LINE__) Level(); }

void Level::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Level"); }

void Level::OnStart() {
  // Each hook runs only when the script is running, so a level without a script ignores them.
  if (IsScriptRunning(script_)) CallScriptFunction(script_, "OnStart");
}

void Level::OnEnd() {
  if (IsScriptRunning(script_)) CallScriptFunction(script_, "OnEnd");
}

void Level::Update(float dt) {
  if (IsScriptRunning(script_)) CallScriptFunction(script_, "Update", dt);
}

// ---- Layers and viewports ----

void Level::AddLayer(Layer* layer) {
  if (!layer) return;
  // The index equals the layer's position in layers_, so GetLayer(index) finds it.
  layer->SetIndex(GetLayersCount());
  layers_.emplace_back(layer);
  if (Engine::SceneGraph* scene = Scene()) scene->AddChild(layer->GetSceneNode());
}

Layer* Level::GetLayer(int32_t index) const {
  if (index < 0 || index >= GetLayersCount()) return nullptr;
  return layers_[static_cast<size_t>(index)].Get();
}

Layer* Level::GetLayer(const Core::String& name) const {
  for (const auto& layer : layers_) {
    // The first layer with that name wins; later layers of the same name cannot be found this way.
    if (layer->GetName() == name) return layer.Get();
  }
  return nullptr;
}

void Level::AddViewport(Viewport* viewport) {
  if (!viewport) return;
  for (const auto& existing : viewports_) {
    // Adding a viewport that is already listed does nothing.
    if (existing == viewport) return;
  }
  viewports_.emplace_back(viewport);
}

void Level::RemoveViewport(Viewport* viewport) {
  for (auto it = viewports_.begin(); it != viewports_.end(); ++it) {
    if (*it == viewport) {
      // AddViewport keeps out duplicates, so the first match is the only one it created.
      viewports_.erase(it);
      return;
    }
  }
}

Viewport* Level::GetViewport(int32_t index) const {
  if (index < 0 || index >= GetViewportsCount()) return nullptr;
  return viewports_[static_cast<size_t>(index)].Get();
}

Viewport* Level::GetViewport(const Core::String& name) const {
  for (const auto& viewport : viewports_) {
    if (viewport->GetName() == name) return viewport.Get();
  }
  return nullptr;
}

void Level::GetGameObjects(std::vector<GameObject*>& list) const {
  list.clear();
  // Reused per layer; each layer's GetGameObjects clears it before filling it.
  std::vector<GameObject*> objects;
  for (const auto& layer : layers_) {
    layer->GetGameObjects(objects);
    // The result follows layer order, and within each layer id order.
    list.insert(list.end(), objects.begin(), objects.end());
  }
}

void Level::GetGameObjectsByName(const Core::String& name, std::vector<GameObject*>& list) const {
  list.clear();
  std::vector<GameObject*> objects;
  for (const auto& layer : layers_) {
    layer->GetGameObjectsByName(name, objects);
    list.insert(list.end(), objects.begin(), objects.end());
  }
}

std::vector<Sprite*> Level::Sprites() const {
  std::vector<GameObject*> objects;
  GetGameObjects(objects);
  std::vector<Sprite*> sprites;
  for (GameObject* object : objects) {
    // Only objects whose dynamic type is Sprite are kept.
    if (Sprite* sprite = dynamic_cast<Sprite*>(object)) sprites.push_back(sprite);
  }
  return sprites;
}

// ---- Scripts ----

void Level::LoadScript() {
  // The script object is created once and reused on later loads.
  if (!script_) script_ = CreateScript();
  LoadScriptFile(script_, nullptr, scriptName_, this);
  if (IsScriptRunning(script_)) CallScriptFunction(script_, "Constructor");
}

void Level::AddManagedObject(Core::Object* object, const Core::String& name) {
  // The two vectors are kept parallel: entry i of managedNames_ names entry i of managed_.
  managed_.emplace_back(object);
  managedNames_.push_back(name);
}

// ---- Passes ----

void Level::UpdatePass(float dt) {
  // The script's Update runs before any layer's pass.
  Update(dt);
  // Indexes: a layer's objects may not add layers, but a level's Update
  // could; the list is read afresh each step.
  for (size_t i = 0; i < layers_.size(); ++i) {
    // Held for the call, so the layer survives if the list changes meanwhile.
    Core::SmartPointer<Layer> layer = layers_[i];
    layer->UpdatePass(dt);
  }
  Camera* listener = Camera::GetActiveListener();
  Game* game = Game::GetInstance();
  if (listener && listener->GetLayer() && game && game->GetSoundEngine()) {
    const Math::Point2D& p = listener->GetPosition();
    // The sound listener takes the camera's x and y and its layer's z order as depth.
    game->GetSoundEngine()->SetListenerPosition(p.x, p.y, listener->GetLayer()->GetZOrder());
  }
  if (jukeBox_) jukeBox_->Update(dt);
}

void Level::PostUpdatePass(float dt) {
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i]->PostUpdatePass(dt);
}

void Level::PrePhysicsPass(float dt) {
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i]->PrePhysicsPass(dt);
}

void Level::TransformPass() {
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i]->TransformPass();
}

void Level::ViewportPass(float dt) {
  Engine::SceneGraph* scene = Scene();
  // The viewport count is set before rendering, and each render is tagged with its index.
  if (scene) scene->SetViewportCount(GetViewportsCount());
  for (size_t i = 0; i < viewports_.size(); ++i) {
    if (scene) scene->SetViewportIndex(static_cast<int32_t>(i));
    Core::SmartPointer<Viewport> viewport = viewports_[i];
    viewport->Render(dt);
  }
}

void Level::EndObjects() {
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i]->EndObjects();
}

void Level::Release() {
  if (released_) return;
  // Layers are released before the list drops them.
  for (auto& layer : layers_) layer->Release();
  layers_.clear();
  viewports_.clear();
  if (jukeBox_) {
    jukeBox_->StopMusic();
    jukeBox_.Reset();
  }
  // Removes every node under the scene graph, not only this level's layers.
  if (Engine::SceneGraph* scene = Scene()) scene->RemoveAllChildren();
  DestroyScript(script_);
  script_ = nullptr;
  // Released through their counts: a holder elsewhere keeps them alive.
  managed_.clear();
  managedNames_.clear();
  released_ = true;
}

// ---- Saved-game record ----

void Level::Save(Core::File& file) {
  file.WriteCount(layers_.size());
  for (auto& layer : layers_) file.WriteObject(layer.Get());
  file.WriteCount(viewports_.size());
  for (auto& viewport : viewports_) file.WriteObject(viewport.Get());
  Math::WriteColor(file, clearColor_);
  file.WriteString(name_);
  file.WriteObject(jukeBox_.Get());
  file.WriteBool(released_);
  file.WriteBool(clearBackBuffer_);
  // The name is written only when a script exists; an empty name makes Load skip loading one.
  file.WriteString(script_ ? scriptName_ : Core::String());
  // What each sprite's collision results touch: the records' own stream
  // form cannot carry those pointers.
  for (Sprite* sprite : Sprites()) sprite->SaveCollisionReferences(file);
  // Load reads this part under the same condition, after reloading the script.
  if (IsScriptRunning(script_)) {
    for (auto& managed : managed_) {
      if (managed) managed->Save(file);
    }
    CallScriptFunction(script_, "Save");
  }
}

void Level::Load(Core::File& file) {
  int32_t count = 0;
  if (file.ReadCount(count, 1)) {
    for (int32_t i = 0; i < count && file.Good(); ++i) {
      // AddLayer appends to the existing layers and replaces the index read by Layer::Load with
      // the position in the list.
      if (Layer* layer = file.ReadObjectAs<Layer>()) AddLayer(layer);
    }
  }
  count = 0;
  if (file.ReadCount(count, 1)) {
    // The viewports are replaced only when their count reads.
    viewports_.clear();
    for (int32_t i = 0; i < count && file.Good(); ++i) {
      if (Viewport* viewport = file.ReadObjectAs<Viewport>()) viewports_.emplace_back(viewport);
    }
  }
  Math::ReadColor(file, clearColor_);
  file.ReadString(name_);
  JukeBox* jukeBox = file.ReadObjectAs<JukeBox>();
  // The jukebox is replaced only when the stream is still good.
  if (file.Good()) jukeBox_ = jukeBox;
  file.ReadBool(released_);
  file.ReadBool(clearBackBuffer_);
  file.ReadString(scriptName_);
  // Must visit the sprites in the order Save did, which depends on the layers and their ids
  // matching.
  for (Sprite* sprite : Sprites()) sprite->LoadCollisionReferences(file, this);
  // On any earlier failure no script is loaded or run.
  if (file.IsFailed()) return;
  // The name reaches a path: only a file of the scripts folder may run.
  if (!scriptName_.empty() && !PAL::IsPlainFileName(scriptName_.ToStdString())) {
    file.SetFailed();
    return;
  }
  // LoadScript also calls the script's Constructor before its Load runs.
  if (!scriptName_.empty()) LoadScript();
  if (IsScriptRunning(script_)) {
    for (auto& managed : managed_) {
      if (managed) managed->Load(file);
    }
    CallScriptFunction(script_, "Load");
  }
}

}  // namespace Tandrel
