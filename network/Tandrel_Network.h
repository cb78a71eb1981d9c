// The framework's network layer: one network object per game (KelNet) that
// runs a LAN session over the socket engine, as its host or as a client
// that finds sessions by their announcements and joins one. It keeps the
// players and groups, the heard sessions, the replicated game objects and
// their templates, and tells the application what happens through one
// callback of NetMessage objects.
//
// Design note.
// - Keys of the session: 1 the client's discovery listener, 2 the host's
//   TCP listener and its accepted connections, 3 the client's TCP link,
//   4 the host's UDP socket, 5 the client's UDP socket (0 is the engine's
//   broadcast sender). Reliable = TCP, unreliable = UDP.
// - Every payload is read through NetPayloadReader: texts must end inside
//   the payload, numbers are read only when present, and a message that
//   breaks any bound is dropped whole.
// - Who may say what: a client takes announcements only on key 1, the join
//   reply only on key 3 while it joins, and host-only messages only from
//   the host's endpoint; the host takes a join only on key 2 from a
//   connection that has no player yet, and messages naming a player only
//   from that player's own connection. A player's address is always the
//   peer address of its connection (the one in its record is ignored).
// - The game world (objects, layers, levels, input devices) belongs to the
//   framework, above this layer: it hands in a NetworkWorld that does those
//   things, and this layer sees game objects only as Core::Objects.
// - Main thread only; the session dispatches its events inside Update and
//   during JoinSession.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "network/Network_Engine.h"

struct lua_State;
class LuaScript;

namespace Tandrel {

class GameObject;
class KelGroup;
class KelNet;

// Message types on the wire.
enum NetMessageType : int32_t {
  kMsgAnnouncement = 0,
  kMsgJoinRequest = 1,
  kMsgJoinReply = 2,
  kMsgPlayerAdded = 3,
  kMsgPlayerRemoved = 4,
  kMsgCreateGroup = 5,
  kMsgDestroyGroup = 6,
  kMsgCreateObject = 7,
  kMsgRemoveObject = 8,
  kMsgObjectSync = 9,
  kMsgText = 10,
  kMsgData = 11,
  kMsgLevelName = 12,
  kMsgWorldSnapshot = 13,
  kMsgKeyboardState = 14,
  kMsgMouseState = 15,
  kMsgLevelEntered = 16,
  kMsgPing = 17,
  kMsgPingAnswer = 18,
};

// Join reply codes below 0.
enum JoinRefusal : int32_t { kJoinFull = -1, kJoinWrongPassword = -2, kJoinIdTaken = -3, kJoinRefused = -4 };

// Bounds-checked reading of one payload. Every read fails (and changes
// nothing) past the end; once failed, the reader stays failed.
class NetPayloadReader {
 public:
  NetPayloadReader(const void* data, int32_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? (size > 0 ? size : 0) : 0) {}

  bool ReadInt32(int32_t& value);
  bool ReadUInt8(uint8_t& value);
  // `count` raw bytes (a pointer into the payload).
  bool ReadBytes(const uint8_t*& bytes, int32_t count);
  // A NUL-terminated text that ends inside the payload.
  bool ReadText(std::string& text);
  // A text field of a stated size (its NUL inside it); the text stops at
  // the first NUL.
  bool ReadSizedText(std::string& text, int32_t size);
  int32_t GetRemaining() const { return failed_ ? 0 : size_ - at_; }
  int32_t GetPosition() const { return at_; }
  const uint8_t* GetCursor() const { return data_ + at_; }
  bool Failed() const { return failed_; }
  bool AtEnd() const { return !failed_ && at_ == size_; }

 private:
  const uint8_t* data_;
  int32_t size_;
  int32_t at_ = 0;
  bool failed_ = false;
};

// A participant of a session.
class KelPlayer : public Core::Object {
 public:
  static constexpr int32_t kRecordFixedSize = 21;  // id, host flag, address

  KelPlayer() = default;
  KelPlayer(const Core::String& name, bool local, bool host, const Network::Kel_Address& address);
  KelPlayer(const Core::String& name, int32_t id, bool local, bool host)
      : name_(name), id_(id), local_(local), host_(host) {}
  ~KelPlayer() override;

  void PushToScript(lua_State* state) override;
  const char* GetClassName() const override { return "Tandrel::KelPlayer"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  int32_t GetPlayerID() const { return id_; }
  void SetPlayerID(int32_t id) { id_ = id; }
  const Core::String& GetName() const { return name_; }
  bool IsLocal() const { return local_; }
  void SetLocal(bool local) { local_ = local; }
  bool IsHost() const { return host_; }
  const Network::Kel_Address& GetAddress() const { return address_; }
  void SetAddress(const Network::Kel_Address& address) { address_ = address; }
  bool HasWorld() const { return worldReceived_; }
  void SetWorldReceived(bool received) { worldReceived_ = received; }
  double GetPingTime() const { return pingTime_; }
  void SetPingTime(double ms) { pingTime_ = ms; }

  // The record: id, host flag, the 16 address bytes, the name and its NUL.
  int32_t GetRecordSize() const { return kRecordFixedSize + static_cast<int32_t>(name_.size()) + 1; }
  void WriteRecord(uint8_t* buffer) const;
  std::vector<uint8_t> MakeRecord() const;
  // Reads a record; false (and nothing changed) for a short or unterminated
  // one. The local flag stays as it is.
  bool ReadRecord(NetPayloadReader& reader);

  // The game's devices for the host's own player; the remote ones (fed by
  // this player's input messages, host only) for the others.
  Input::Keyboard* GetKeyboard() const;
  Input::Mouse* GetMouse() const;
  void MakeRemoteDevices();

 private:
  Core::SmartPointer<Input::Keyboard> remoteKeyboard_;
  Core::SmartPointer<Input::Mouse> remoteMouse_;
  Core::String name_;
  int32_t id_ = 0;
  bool local_ = false;
  bool host_ = false;
  Network::Kel_Address address_;
  bool worldReceived_ = false;
  double pingTime_ = 0.0;
};

// A named set of players, sorted by id, one per id.
class KelGroup : public Core::Object {
 public:
  KelGroup();
  KelGroup(const Core::String& name, KelPlayer* owner);

  void PushToScript(lua_State* state) override;
  const char* GetClassName() const override { return "Tandrel::KelGroup"; }
  // The number of members (scripts read it as the group's size).
  uint32_t GetSize() const override { return static_cast<uint32_t>(members_.size()); }

  const Core::String& GetName() const { return name_; }
  int32_t GetID() const { return id_; }
  void SetID(int32_t id) { id_ = id; }
  KelPlayer* GetOwner() const { return owner_.Get(); }
  void SetOwner(KelPlayer* owner) { owner_ = owner; }

  bool AddPlayer(KelPlayer* player);
  bool RemovePlayer(int32_t id);
  bool RemovePlayer(const Core::String& name);
  KelPlayer* FindPlayerByID(int32_t id) const;
  KelPlayer* FindPlayerByName(const Core::String& name) const;
  KelPlayer* FindPlayerByAddress(const Network::Kel_Address& address) const;
  bool HasPlayer(const KelPlayer* player) const;
  // A snapshot of the members (not counted) for loops that call out.
  std::vector<KelPlayer*> GetPlayers() const;
  void Clear() { members_.clear(); }

 private:
  void Sort();

  Core::String name_;
  int32_t id_ = 0;
  Core::SmartPointer<KelPlayer> owner_;
  std::vector<Core::SmartPointer<KelPlayer>> members_;
};

// Owner record of a replicated object: who controls it and its number.
class NetObjectID : public Core::Object {
 public:
  NetObjectID() = default;
  NetObjectID(int32_t ownerPlayerId, int32_t objectNumber)
      : objectNumber_(objectNumber), ownerPlayerId_(ownerPlayerId) {}

  const char* GetClassName() const override { return "Tandrel::NetObjectID"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  int32_t GetOwnerPlayerID() const { return ownerPlayerId_; }
  int32_t GetObjectNumber() const { return objectNumber_; }
  int32_t GetFlag() const { return assignedHere_; }
  void SetAssignedHere() { assignedHere_ = 1; }
  bool SameAs(const NetObjectID& other) const {
    return objectNumber_ == other.objectNumber_ && ownerPlayerId_ == other.ownerPlayerId_;
  }

 private:
  int32_t objectNumber_ = 0;
  int32_t ownerPlayerId_ = 0;
  uint8_t assignedHere_ = 0;
};

// What the network layer needs of the game's world. The framework
// implements it; this layer never reaches above itself.
class NetworkWorld {
 public:
  virtual ~NetworkWorld() = default;

  // Game objects, seen here as Core::Objects.
  virtual GameObject* AsGameObject(Core::Object* object) = 0;  // null when it is none
  virtual Core::Object* AsObject(GameObject* object) = 0;
  virtual Core::Object* CloneObject(Core::Object* object) = 0;
  virtual bool IsReleased(Core::Object* object) = 0;
  virtual int32_t GetLayerIndex(Core::Object* object) = 0;  // -1 outside a layer
  virtual Core::String GetNetworkName(Core::Object* object) = 0;
  virtual void SetNetworkName(Core::Object* object, const Core::String& name) = 0;
  virtual NetObjectID* GetNetworkIdentity(Core::Object* object) = 0;
  virtual void SetNetworkIdentity(Core::Object* object, NetObjectID* identity) = 0;
  // The four records, with the object's network stream set around the call.
  virtual void NetworkSave(Core::Object* object, Core::File& file) = 0;
  virtual void NetworkLoad(Core::Object* object, Core::File& file) = 0;
  virtual void NetworkSyncSend(Core::Object* object, Core::File& file) = 0;
  virtual void NetworkSyncReceive(Core::Object* object, Core::File& file) = 0;
  // Into the layer of that index in the current level (the layer's plain
  // insertion); false when there is no such layer.
  virtual bool InsertIntoLayer(int32_t layerIndex, Core::Object* object) = 0;
  // The layer's pending removal, and the layer's removal operation.
  virtual void EraseFromLayer(Core::Object* object) = 0;
  virtual void RemoveFromLayer(Core::Object* object) = 0;

  // Levels.
  virtual Core::String GetCurrentLevelName() = 0;
  virtual void GoToLevel(const Core::String& name) = 0;

  // The game's own devices.
  virtual Input::Keyboard* GetKeyboard() = 0;
  virtual Input::Mouse* GetMouse() = 0;
};

// Object records of network messages: written and read without id tables.
class NetworkFile : public Core::MemoryFile {
 public:
  explicit NetworkFile(NetworkWorld* world) : world_(world) {}
  NetworkFile(NetworkWorld* world, const void* data, int32_t size) : Core::MemoryFile(data, size), world_(world) {}

  // 0 for none; else 1, the class name (length-prefixed), the object's
  // network record.
  void WriteNetworkObject(Core::Object* object);
  // A new game object of the named class loaded from its record (the
  // caller takes the reference); null for none, for an unknown class and
  // for a class that is not a game object.
  Core::Object* ReadObject() override;

 private:
  NetworkWorld* world_;
};

// A session heard on the local network.
class KelBroadcast {
 public:
  KelBroadcast() = default;
  explicit KelBroadcast(const Core::String& networkId) : networkId_(networkId) {}
  virtual ~KelBroadcast() { Core::ForgetScriptObject(this); }

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);

  // Reads an announcement payload; false for a malformed one.
  bool ReadAnnouncement(NetPayloadReader& reader);

  const Core::String& GetHostName() const { return sessionName_; }
  const Core::String& GetNetworkIDString() const { return networkId_; }
  Network::Kel_Address GetAddress() const { return hostAddress_; }
  int32_t GetMaxPlayers() const { return maxPlayers_; }
  int32_t GetPlayersNumber() const { return currentPlayers_; }
  bool IsPasswordProtected() const { return password_; }
  float GetAge() const { return age_; }
  void SetAge(float age) { age_ = age; }

 private:
  Core::String sessionName_;
  Core::String networkId_;
  Network::Kel_Address hostAddress_;
  int32_t maxPlayers_ = 0;
  int32_t currentPlayers_ = 0;
  float age_ = 0.0f;
  bool password_ = false;
};

// Builds an announcement payload.
std::vector<uint8_t> MakeAnnouncement(const Network::Kel_Address& host, int32_t maxPlayers, int32_t players,
                                      bool password, const Core::String& name, const Core::String& networkId);

// ---- Messages handed to the application (kinds below) ----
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

// Kinds 0, 1 and 8: the host address.
class NetSessionMessage : public NetMessage {
 public:
  explicit NetSessionMessage(int32_t kind) : NetMessage(kind) {}
  NetSessionMessage(int32_t kind, const Network::Kel_Address& address) : NetMessage(kind), address_(address) {}
  ~NetSessionMessage() override = default;
  const Network::Kel_Address& GetAddress() const { return address_; }

 private:
  Network::Kel_Address address_;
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
  static constexpr float kSessionTimeOut = 0.5f;
  static constexpr int32_t kJoinTimeoutMs = 5000;

  KelNet();
  virtual ~KelNet();
  KelNet(const KelNet&) = delete;
  KelNet& operator=(const KelNet&) = delete;

  virtual LuaScript* GetScript() { return nullptr; }
  virtual void PushToScript(lua_State* state);
  // Per-frame step: announcements, pings, dispatch of the session's
  // events and, once per send tick, the regular messages.
  virtual void Update(float dt);

  // The game's world; the framework sets it once.
  void SetWorld(NetworkWorld* world) { world_ = world; }
  NetworkWorld* GetWorld() const { return world_; }
  // The network object whose Start succeeded, or null.
  static KelNet* GetActive();

  bool Start(bool asHost, NetworkCallback callback, const Core::String& name, const Core::String& password,
             int32_t dispatchBudget, int32_t dispatchIdle, int32_t sendRate, uint16_t discoveryPort, uint16_t hostPort);
  bool Shutdown();

  // ---- Role queries ----
  bool IsHost() const { return host_; }
  bool IsSessionActive() const;
  bool IsHosting() const { return hosting_; }
  bool IsAccepted() const { return accepted_; }

  // ---- Sessions: hosting, discovery and joining ----
  bool HostSession(const Core::String& playerName, int32_t maxPlayers, int32_t scope, float interval);
  bool JoinSession(const Core::String& playerName, const Network::Kel_Address& host, const Core::String& password);
  bool ListenForSessions();
  bool RefreshAnnouncement();
  void AgeSessions(float dt);
  void AddOrUpdateSession(const KelBroadcast& session);
  const std::vector<KelBroadcast>& GetSessions() const { return sessions_; }
  const Core::String& GetNetworkID() const { return networkId_; }
  void SetNetworkID(const Core::String& id) { networkId_ = id; }
  float GetBroadcastTimeOut() const { return sessionTimeOut_; }

  // ---- Players and groups ----
  bool AddPlayer(KelPlayer* player);
  bool RemovePlayer(KelPlayer* player);
  bool SendPlayerList(KelPlayer* player);
  KelPlayer* GetLocalPlayer() const { return localPlayer_.Get(); }
  KelPlayer* FindPlayerByID(int32_t playerId) const;
  KelPlayer* FindPlayerByName(const Core::String& name) const;
  std::vector<KelPlayer*> GetPlayers() const;
  KelGroup* GetAllPlayers() const { return allPlayers_.Get(); }
  KelGroup* FindGroupByID(int32_t id, KelPlayer* owner) const;
  KelGroup* FindGroupByName(const Core::String& name, KelPlayer* owner) const;
  bool CreateGroup(KelGroup* group);
  bool DestroyGroup(KelGroup* group);
  const std::vector<Core::SmartPointer<KelGroup>>& GetGroups() const { return groups_; }

  // ---- Sending ----
  bool SendToGroup(int32_t type, const void* data, uint32_t size, KelGroup* group, bool reliable);
  bool SendToPlayer(int32_t type, const void* data, uint32_t size, KelPlayer* player, bool reliable);
  void EnsureSendBuffer(uint32_t size);
  bool SendTextMessage(bool reliable, const Core::String& text, bool notifyLocal);
  bool SendTextMessageToGroup(bool reliable, const Core::String& text, KelGroup* group, bool notifyLocal);
  bool SendTextMessageToPlayer(bool reliable, const Core::String& text, KelPlayer* player, bool notifyLocal);

  // ---- Replicated objects ----
  bool AddNamedObject(GameObject* object, const Core::String& name);
  GameObject* FindNamedObject(const Core::String& networkName) const;
  void ClearNamedObjectList();
  bool AddNetworkObject(GameObject* object, int32_t layerIndex, KelPlayer* owner);
  bool RemoveNetworkObject(GameObject* object);
  void RemoveAllNetworkObjects();
  void RemoveNetObjectsControlledBy(KelPlayer* player);
  GameObject* FindNetworkObject(int32_t owner, int32_t number) const;
  bool TrackNetworkObject(Core::Object* object);
  bool ForgetNetworkObject(Core::Object* object);
  void SendWorldSnapshot(KelPlayer* player);
  int32_t GetReplicatedCount() const { return static_cast<int32_t>(replicated_.size()); }

  // ---- Level, input and ping ----
  void UpdatePlayerKeyboards(float dt = 0.0f);
  void SendPings();
  void AnswerPing();
  void SetPingTime(int32_t playerId, double now);

  // ---- Session events ----
  static bool HandleHostEvent(Network::Kel_Event* event);
  static bool HandleClientEvent(Network::Kel_Event* event);

  Network::Kel_Session* GetSession() const { return session_; }
  const Network::Kel_Address& GetHostAddress() const { return hostAddress_; }
  int32_t GetSendsLastSecond() const { return sendsLastSecond_; }
  float GetTickTime() const { return tickTime_; }

 protected:
  // Delivery to the application: one reference held during the call.
  bool Deliver(NetMessage* message);
  void DeliverSession(int32_t kind);
  void DeliverPlayer(int32_t kind, KelPlayer* player);
  bool SendTo(int32_t key, int32_t type, const void* data, uint32_t size, const Network::Kel_Address& to);
  void EndLink();
  void EndHosting();

  // Received messages.
  void OnHostData(Network::Kel_Event& e);
  void OnClientData(Network::Kel_Event& e);
  KelPlayer* SenderOf(NetPayloadReader& reader, const Network::Kel_Address& peer);
  void OnAnnouncement(NetPayloadReader& r);
  void OnJoinRequest(NetPayloadReader& r, const Network::Kel_Address& peer);
  void OnJoinReply(NetPayloadReader& r);
  void OnPlayerAdded(NetPayloadReader& r);
  void OnPlayerRemoved(NetPayloadReader& r);
  void OnCreateGroup(NetPayloadReader& r, const Network::Kel_Address& peer);
  void OnDestroyGroup(NetPayloadReader& r, const Network::Kel_Address& peer);
  void OnText(NetPayloadReader& r, const Network::Kel_Address& peer, bool relay);
  void OnData(NetPayloadReader& r, const Network::Kel_Address& peer, bool relay);
  void OnRemoveObject(NetPayloadReader& r, bool relay);
  void OnObjectSync(const Network::Kel_Event& e);
  void OnCreateObject(const Network::Kel_Event& e);
  void OnWorldSnapshot(const Network::Kel_Event& e);
  void OnLevelName(NetPayloadReader& r);
  void OnKeyboardState(NetPayloadReader& r, const Network::Kel_Address& peer);
  void OnMouseState(NetPayloadReader& r, const Network::Kel_Address& peer);
  void OnLevelEntered(NetPayloadReader& r, const Network::Kel_Address& peer);
  void OnPingAnswer(NetPayloadReader& r, const Network::Kel_Address& peer);
  // Makes, loads, names, inserts and tracks a replica; false when the
  // record cannot be trusted any more (the rest of a snapshot is dropped).
  bool ReadReplica(NetworkFile& file);
  void SendSyncs();
  void SendLevelName();
  void SendInput();

  Network::Kel_Network_Manager manager_;
  Network::Kel_Session* session_ = nullptr;
  NetworkCallback callback_ = nullptr;
  int32_t dispatchIdle_ = 0;
  int32_t dispatchBudget_ = 0;
  bool host_ = false;
  bool hosting_ = false;
  bool accepted_ = false;
  bool joining_ = false;
  uint16_t discoveryPort_ = 0;
  uint16_t hostPort_ = 0;
  int32_t scope_ = 0;
  float interval_ = 0.0f;
  int32_t maxPlayers_ = 0;
  uint32_t sendRate_ = 1;
  int32_t sendsLastSecond_ = 1;
  int32_t sendsThisSecond_ = 0;
  float tick_ = 0.0f;
  float tickTime_ = 0.0f;
  float secondTime_ = 0.0f;
  std::vector<uint8_t> sendBuffer_;
  std::vector<KelBroadcast> sessions_;
  float sessionTimeOut_ = kSessionTimeOut;
  Core::SmartPointer<KelGroup> allPlayers_;
  std::vector<Core::SmartPointer<KelGroup>> groups_;
  Core::SmartPointer<KelPlayer> localPlayer_;
  Network::Kel_Address hostAddress_;
  std::vector<Core::SmartPointer<Core::Object>> replicated_;
  std::vector<Core::SmartPointer<Core::Object>> named_;
  Core::String networkId_;
  struct PingEntry {
    int32_t playerId;
    double sendTime;
  };
  std::vector<PingEntry> pings_;
  NetworkWorld* world_ = nullptr;
};

}  // namespace Tandrel
