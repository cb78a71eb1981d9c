// The framework's network layer as the game frame sees it: the network
// object the game owns for the whole run, its role state and the two role
// queries every host-only step asks first, the players it names, and the
// messages it hands to the application.
//
// This game never starts a session. Until the socket engine is in place the
// object keeps only what a session-less run needs: the role state (all
// false, no local player), per-frame steps that do nothing while no session
// runs, and operations that refuse or report "nothing done".
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"

struct lua_State;
class LuaScript;

namespace Input {
class Keyboard;
class Mouse;
}  // namespace Input

namespace Tandrel {

class GameObject;
class KelGroup;

// A participant of a session.
class KelPlayer : public Core::Object {
 public:
  KelPlayer() = default;
  KelPlayer(const Core::String& name, int32_t id, bool local, bool host)
      : name_(name), id_(id), local_(local), host_(host) {}

  void PushToScript(lua_State* state) override;
  const char* GetClassName() const override { return "Tandrel::KelPlayer"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  int32_t GetPlayerID() const { return id_; }
  const Core::String& GetName() const { return name_; }
  bool IsLocal() const { return local_; }
  bool IsHost() const { return host_; }
  // The remote devices fed by the player's input messages; none until the
  // session code makes them.
  Input::Keyboard* GetKeyboard() const { return nullptr; }
  Input::Mouse* GetMouse() const { return nullptr; }

 private:
  Core::String name_;
  int32_t id_ = 0;
  bool local_ = false;
  bool host_ = false;
};

// Owner record of a replicated object: who owns it and its number there.
class NetObjectID : public Core::Object {
 public:
  NetObjectID() = default;
  NetObjectID(int32_t ownerPlayerId, int32_t objectNumber)
      : objectNumber_(objectNumber), ownerPlayerId_(ownerPlayerId) {}

  const char* GetClassName() const override { return "Tandrel::NetObjectID"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  int32_t GetOwnerPlayerID() const { return ownerPlayerId_; }
  int32_t GetObjectNumber() const { return objectNumber_; }
  int32_t GetFlag() const { return flag_; }

 private:
  int32_t objectNumber_ = 0;
  int32_t ownerPlayerId_ = 0;
  int32_t flag_ = 0;
};

// A session heard from a discovery broadcast.
class KelBroadcast {
 public:
  KelBroadcast() = default;
  explicit KelBroadcast(const Core::String& networkId) : networkId_(networkId) {}
  virtual ~KelBroadcast() = default;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  const Core::String& GetNetworkIDString() const { return networkId_; }

 private:
  Core::String networkId_;
};

// Messages handed to the application's callback (kinds below).
class NetMessage : public Core::Object {
 public:
  enum Kind : int32_t {
    kHosted = 0,
    kJoined = 1,
    kJoinRequest = 2,
    kJoinReply = 3,
    kPlayerAdded = 4,
    kPlayerRemoved = 5,
    kText = 6,
    kData = 7,
    kConnectionLost = 8,
  };
  explicit NetMessage(int32_t kind) : kind_(kind) {}
  ~NetMessage() override = 0;

  int32_t GetKind() const { return kind_; }

 private:
  int32_t kind_;
};

// Kinds 0, 1 and 8.
class NetSessionMessage : public NetMessage {
 public:
  explicit NetSessionMessage(int32_t kind) : NetMessage(kind) {}
  ~NetSessionMessage() override = default;
};

// Kinds 2, 4 and 5. The player is valid during the callback only.
class NetPlayerMessage : public NetMessage {
 public:
  NetPlayerMessage(int32_t kind, KelPlayer* player) : NetMessage(kind), player_(player) {}
  ~NetPlayerMessage() override = default;
  KelPlayer* GetPlayer() const { return player_; }

 private:
  KelPlayer* player_;
};

// Kind 6.
class NetTextMessage : public NetMessage {
 public:
  NetTextMessage(const Core::String& text, KelPlayer* sender) : NetMessage(kText), text_(text), sender_(sender) {}
  ~NetTextMessage() override = default;
  const Core::String& GetText() const { return text_; }
  KelPlayer* GetSender() const { return sender_; }

 private:
  Core::String text_;
  KelPlayer* sender_;
};

// Kinds 3 and 7. For a join reply the data is one int32: the new player id
// or a negative refusal code.
class NetDataMessage : public NetMessage {
 public:
  NetDataMessage(int32_t kind, int32_t tag, int32_t size, const void* data, KelPlayer* sender)
      : NetMessage(kind), tag_(tag), size_(size), data_(data), sender_(sender) {}
  ~NetDataMessage() override = default;
  int32_t GetTag() const { return tag_; }
  int32_t GetDataSize() const { return size_; }
  const void* GetData() const { return data_; }
  KelPlayer* GetSender() const { return sender_; }

 private:
  int32_t tag_;
  int32_t size_;
  const void* data_;
  KelPlayer* sender_;
};

using NetworkCallback = bool (*)(NetMessage* message);

class KelNet {
 public:
  KelNet();
  virtual ~KelNet();
  KelNet(const KelNet&) = delete;
  KelNet& operator=(const KelNet&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  // Per-frame send, receive and delivery of the session's events; nothing
  // while no session runs.
  virtual void Update(float dt);

  // ---- Role queries ----
  // This process was started as host.
  bool IsHost() const { return host_; }
  // A local player exists and, on a host, the session is hosted, or, on a
  // client, the join was accepted.
  bool IsSessionActive() const;

  // Per-frame update of the remote players' keyboards and mice.
  void UpdatePlayerKeyboards(float dt);
  // Ends the active session; false when none was active.
  bool Shutdown();
  // (Re)opens the discovery listener; false while networking is not started.
  bool ListenForSessions();

  // ---- Objects ----
  // Replicates an object; false refuses the addition (no session here).
  bool AddNetworkObject(GameObject* object, int32_t layerIndex, KelPlayer* owner);
  // Announces a removal; true lets the layer erase the object.
  bool RemoveNetworkObject(GameObject* object);
  void RemoveAllNetworkObjects();
  void ClearNamedObjectList();
  GameObject* FindNamedObject(const Core::String& networkName) const;

  // ---- Messages ----
  bool SendToGroup(int32_t type, const void* data, uint32_t size, KelGroup* group, bool reliable);

  // ---- Session list and identity ----
  const std::vector<KelBroadcast>& GetSessions() const { return sessions_; }
  const Core::String& GetNetworkID() const { return networkId_; }
  void SetNetworkID(const Core::String& id) { networkId_ = id; }
  KelPlayer* GetLocalPlayer() const { return localPlayer_.Get(); }
  KelPlayer* FindPlayerByID(int32_t playerId) const;

 protected:
  // Role state; changed only by starting, hosting, joining and shutting down.
  bool host_ = false;
  bool hosting_ = false;
  bool accepted_ = false;
  Core::SmartPointer<KelPlayer> localPlayer_;

  std::vector<KelBroadcast> sessions_;
  Core::String networkId_;
};

}  // namespace Tandrel
