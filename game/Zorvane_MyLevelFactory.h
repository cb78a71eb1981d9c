// The game's level factory: the table of the ten levels (name, class,
// frame clearing, music, the partition of "layer1", the camera's place) and
// the one routine that builds any of them.
//
// Design note: building a level.
// - CreateLevel first rebuilds the 61 collision actors (whatever the
//   index) and hands them to the game, which owns them and frees them at
//   the next switch; the factory's slots only point at the latest build.
// - The level object of the row's class, its name and clearing, a new
//   jukebox where the row has music, the three layers (the HUD layer named
//   after the level with "_HUD", "layer1", "layer2"), the camera "camera0"
//   in layer 2 and the viewport showing it; then the populators of layers
//   0, 1 and 2 fill them from the content tables (levels/) and hand each
//   layer its static collision file. The content's one creator knows the
//   framework's classes only; the factory makes the game's sprite classes
//   for it (NewSprite).
// - Every field is a plain pointer into objects that the game, the level
//   and its layers own; ResetLevelData clears all but the actor slots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/Tandrel_LevelFactory.h"
#include "levels/Zorvane_LevelContent.h"

namespace Collision2D {
class CollisionActor;
}

namespace Tandrel {
class Camera;
class GameObject;
class JukeBox;
class Layer;
class Sprite;
class SpriteAnimation;
class Viewport;
}  // namespace Tandrel

class MyLevelFactory : public Tandrel::LevelFactory {
 public:
  static constexpr uint32_t kLevelCount = 10;
  static constexpr uint32_t kLayerCount = 3;
  static constexpr int32_t kActorCount = 61;

  MyLevelFactory() = default;
  MyLevelFactory(const MyLevelFactory&) = delete;
  MyLevelFactory& operator=(const MyLevelFactory&) = delete;

  // Saved with nothing of its own.
  void Save(Core::File&) override {}
  void Load(Core::File&) override {}

  uint32_t GetLevelsCount() override { return kLevelCount; }
  // Rebuilds the actors, then the level; null for an index outside 0 to 9.
  Tandrel::Level* CreateLevel(uint32_t index) override;
  void OnLevelCreated(uint32_t) override {}
  // Every field but the actor slots becomes null.
  void ResetLevelData() override;
  // Exact, case-sensitive; an unknown name leaves the index unchanged.
  bool GetLevelIndex(const Core::String& name, uint32_t& index) override;

  // The level's name in the table; null outside it.
  static const char* GetLevelName(uint32_t index);
  // The picture files the build of level `index` loads, in the order of
  // their first loads; empty outside the table.
  static std::vector<std::string> GetPictureFiles(uint32_t index);

  // The music builder seeds the engine's random generator with this: the
  // wall clock in seconds. Tests fix it for a repeatable run.
  static uint32_t (*seedClock)();

  // The 61 collision actors, actor k in slot k and at position k of the
  // game's list (which must be empty before).
  void CreateCollisionActors();
  // Layer M of the level being built: the creators of that layer's table,
  // then the layer's static collision file.
  void PopulateLayer(uint32_t level, uint32_t layer);
  // "Resources/Layers Collisions/level<N>_layer<M>.txt" into layer M.
  void LoadLayerCollisions(uint32_t level, uint32_t layer);
  // The object of a sprite row from its animation list: the game's player,
  // platform, item and remnant classes, or the framework's sprite.
  static Tandrel::Sprite* NewSprite(LevelContent::ObjectClass objectClass,
                                    const std::vector<Tandrel::SpriteAnimation*>& animations);

  // ---- Fields (plain pointers; see the design note) ----
  Collision2D::CollisionActor* GetCollisionActor(int32_t k) const;
  Tandrel::Camera* GetCamera(uint32_t level) const { return level < kLevelCount ? cameras_[level] : nullptr; }
  Tandrel::Viewport* GetViewport() const { return viewport_; }
  Tandrel::Layer* GetLayer(uint32_t layer) const { return layer < kLayerCount ? layers_[layer] : nullptr; }
  Tandrel::JukeBox* GetInGameJukeBox() const { return inGameJukeBox_; }
  Tandrel::JukeBox* GetMenuJukeBox() const { return menuJukeBox_; }
  Tandrel::Level* GetLevel(uint32_t level) const { return level < kLevelCount ? levels_[level] : nullptr; }
  // The objects made from the tables of level N, layer M in the latest
  // build, by row; empty after ResetLevelData.
  const std::vector<Tandrel::GameObject*>& GetBuiltObjects(uint32_t level, uint32_t layer) const;

 private:
  Tandrel::Level* BuildLevel(uint32_t index);
  // A new jukebox playing the track (in Resources/<folder>) from its start.
  Tandrel::JukeBox* BuildJukeBox(const char* folder, const char* track, float fadeSeconds);

  Collision2D::CollisionActor* actors_[kActorCount] = {};
  Tandrel::Camera* cameras_[kLevelCount] = {};
  Tandrel::Viewport* viewport_ = nullptr;
  Tandrel::Layer* layers_[kLayerCount] = {};
  Tandrel::JukeBox* inGameJukeBox_ = nullptr;
  Tandrel::JukeBox* menuJukeBox_ = nullptr;
  Tandrel::Level* levels_[kLevelCount] = {};
  std::vector<Tandrel::GameObject*> built_[kLevelCount][kLayerCount];
};
