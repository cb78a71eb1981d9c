// The game finds the sprites and sounds of the current level by name, each
// time it needs one: the first object of that name and kind, layers in
// index order. Nothing is cached, so a lookup always sees the layers as
// they are (objects added this frame included). Every function returns
// null when there is no current level or no such object; the pointer is
// not counted and stays valid while the object is in its layer.
#pragma once

#include "core/Core_String.h"

namespace Tandrel {
class Sound;
class Sprite;
}  // namespace Tandrel

class CDesPlat;
class CItem;
class CPlatform;
class CPlayer;

Tandrel::Sprite* FindSprite(const Core::String& name);
Tandrel::Sound* FindSound(const Core::String& name);
CPlatform* FindPlatform(const Core::String& name);
CItem* FindItem(const Core::String& name);
CDesPlat* FindDesPlat(const Core::String& name);
CPlayer* FindPlayer(const Core::String& name);
