// Tandrel::Level: one screen or stage of the game (a menu, the splash, a
// play stage). It holds its layers of game objects, its viewports, its
// music and clear colour, and runs the level's per-frame passes for the
// game. The game holds one level at a time and replaces it only at the
// start of a frame; levels are made by the game's level factory.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Viewport.h"
#include "math/Math_Color.h"

namespace Tandrel {

class GameObject;
class Sprite;

class Level : public Core::Object {
 public:
  Level();
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;
  // Runs Release (once) first.
  ~Level() override;

  static Core::Object* Create();

  LuaScript* GetScript() override { return script_; }
  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Level"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Once, when the level becomes current.
  virtual void OnStart();
  // When the level is left or the game ends, after every object's OnEnd.
  virtual void OnEnd();
  // First in the level's update pass, every frame.
  virtual void Update(float dt);

  void SetName(const Core::String& name) { name_ = name; }
  const Core::String& GetName() const { return name_; }
  void SetClearBackBuffer(bool on) { clearBackBuffer_ = on; }
  bool GetClearBackBuffer() const { return clearBackBuffer_; }
  void SetClearColor(const Math::Color& color) { clearColor_ = color; }
  const Math::Color& GetClearColor() const { return clearColor_; }
  bool IsReleased() const { return released_; }

  // The layer's index is its position; its node joins the scene graph.
  void AddLayer(Layer* layer);
  int32_t GetLayersCount() const { return static_cast<int32_t>(layers_.size()); }
  Layer* GetLayer(int32_t index) const;
  Layer* GetLayer(const Core::String& name) const;

  // Null and duplicates are ignored.
  void AddViewport(Viewport* viewport);
  void RemoveViewport(Viewport* viewport);
  int32_t GetViewportsCount() const { return static_cast<int32_t>(viewports_.size()); }
  Viewport* GetViewport(int32_t index) const;
  Viewport* GetViewport(const Core::String& name) const;

  void SetJukeBox(JukeBox* jukeBox) { jukeBox_ = jukeBox; }
  JukeBox* GetJukeBox() const { return jukeBox_.Get(); }

  void GetGameObjects(std::vector<GameObject*>& list) const;
  void GetGameObjectsByName(const Core::String& name, std::vector<GameObject*>& list) const;

  void SetScript(const Core::String& name) { scriptName_ = name; }
  const Core::String& GetScriptName() const { return scriptName_; }
  void RunScript() { LoadScript(); }
  void LoadScript();
  // The level keeps one reference to the object until its release.
  void AddManagedObject(Core::Object* object, const Core::String& name);

  // ---- Per-frame passes, in the game's order ----
  void UpdatePass(float dt);
  void PostUpdatePass(float dt);
  void PrePhysicsPass(float dt);
  void TransformPass();
  void ViewportPass(float dt);
  // Every object's OnEnd (level switch, shut-down).
  void EndObjects();

  // Layers, viewports, music, scene, script and managed objects go; once.
  virtual void Release();

 private:
  // Every sprite of every layer, layer by layer in id order: the order of
  // the collision references in the level's record.
  std::vector<Sprite*> Sprites() const;

  LuaScript* script_ = nullptr;
  std::vector<Core::SmartPointer<Core::Object>> managed_;
  std::vector<Core::String> managedNames_;
  Core::String scriptName_;
  std::vector<Core::SmartPointer<Layer>> layers_;
  std::vector<Core::SmartPointer<Viewport>> viewports_;
  Math::Color clearColor_;
  Core::String name_;
  Core::SmartPointer<JukeBox> jukeBox_;
  bool released_ = false;
  bool clearBackBuffer_ = false;
};

}  // namespace Tandrel
