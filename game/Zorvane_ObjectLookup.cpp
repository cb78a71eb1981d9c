/*
 * Finds, in the current level, the first object with a given name that is also of the requested
 * kind; each public finder is one instance of the template. FindFirst walks the level's layers in
 * index order, collects each layer's objects of that name, and returns the first whose
 * dynamic_cast to T succeeds. An object with the right name but the wrong kind is passed over, and
 * the search goes on.
 */
#include "game/Zorvane_ObjectLookup.h"

#include <vector>

#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Sound.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"

namespace {

template <class T>
T* FindFirst(const Core::String& name) {
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  Tandrel::Level* level = game ? game->GetCurrentLevel() : nullptr;
  if (!level) return nullptr;
  // One list for every lookup: the lookups run many times a frame, on the
  // main thread only.
  static std::vector<Tandrel::GameObject*> objects;
  for (int32_t i = 0; i < level->GetLayersCount(); ++i) {
    Tandrel::Layer* layer = level->GetLayer(i);
    if (!layer) continue;
    // Cleared for each layer so the scan below sees only this layer's matches.
    objects.clear();
    layer->GetGameObjectsByName(name, objects);
    for (Tandrel::GameObject* object : objects) {
      if (T* found = dynamic_cast<T*>(object)) return found;
    }
  }
  return nullptr;
}

}  // namespace

Tandrel::Sprite* FindSprite(const Core::String& name) { return FindFirst<Tandrel::Sprite>(name); }
Tandrel::Sound* FindSound(const Core::String& name) { return FindFirst<Tandrel::Sound>(name); }
CPlatform* FindPlatform(const Core::String& name) { return FindFirst<CPlatform>(name); }
CItem* FindItem(const Core::String& name) { return FindFirst<CItem>(name); }
CDesPlat* FindDesPlat(const Core::String& name) { return FindFirst<CDesPlat>(name); }
CPlayer* FindPlayer(const Core::String& name) { return FindFirst<CPlayer>(name); }
