// The game world as the network layer sees it: game objects, the layers of
// the current level, level switches and the game's own input devices. The
// game hands one to its network object; the network layer reaches the
// framework only through it.
#pragma once
#include "network/Tandrel_Network.h"

namespace Tandrel {

class Level;

class GameNetworkWorld : public NetworkWorld {
 public:
  GameObject* AsGameObject(Core::Object* object) override;
  Core::Object* AsObject(GameObject* object) override;
  Core::Object* CloneObject(Core::Object* object) override;
  bool IsReleased(Core::Object* object) override;
  int32_t GetLayerIndex(Core::Object* object) override;
  Core::String GetNetworkName(Core::Object* object) override;
  void SetNetworkName(Core::Object* object, const Core::String& name) override;
  NetObjectID* GetNetworkIdentity(Core::Object* object) override;
  void SetNetworkIdentity(Core::Object* object, NetObjectID* identity) override;
  void NetworkSave(Core::Object* object, Core::File& file) override;
  void NetworkLoad(Core::Object* object, Core::File& file) override;
  void NetworkSyncSend(Core::Object* object, Core::File& file) override;
  void NetworkSyncReceive(Core::Object* object, Core::File& file) override;
  bool InsertIntoLayer(int32_t layerIndex, Core::Object* object) override;
  void EraseFromLayer(Core::Object* object) override;
  void RemoveFromLayer(Core::Object* object) override;
  Core::String GetCurrentLevelName() override;
  void GoToLevel(const Core::String& name) override;
  Input::Keyboard* GetKeyboard() override;
  Input::Mouse* GetMouse() override;

 protected:
  // The game's current level (a level of its own for a world without game).
  virtual Level* GetCurrentLevel();
};

}  // namespace Tandrel
