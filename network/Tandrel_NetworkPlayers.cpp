// Players, groups, owner records, heard sessions, the payload reader and
// the network file: the pieces of the network layer that hold no session.
#include <algorithm>
#include <cstring>

#include "core/Core_ClassRegistry.h"
#include "input/Internal_Keyboard.h"
#include "input/Internal_Mouse.h"
#include "network/Tandrel_Network.h"

namespace Tandrel {

namespace {
// Shared id counter for both KelGroup constructors. It is pre-incremented, so the first group gets
// id 1. The shown code never resets it or reuses an id.
int32_t g_groupIds = 0;
}  // namespace

// ---- Payload reader ----

bool NetPayloadReader::ReadInt32(int32_t& value) {
  const uint8_t* p = nullptr;
  // ReadBytes checks the length and moves the cursor 4 bytes; Network::ReadFrameInt then decodes
  // the integer from those bytes.
  if (!ReadBytes(p, 4)) return false;
  value = Network::ReadFrameInt(p);
  return true;
}

bool NetPayloadReader::ReadUInt8(uint8_t& value) {
  const uint8_t* p = nullptr;
  if (!ReadBytes(p, 1)) return false;
  value = *p;
  return true;
}

bool NetPayloadReader::ReadBytes(const uint8_t*& bytes, int32_t count) {
  // Once failed_ is set, every later read fails too. Comparing count with size_ - at_ avoids
  // computing at_ + count, which could overflow. Example: size_ 10, at_ 8, count 4 gives 4 > 2, so
  // the read fails. The returned pointer points into data_, and nothing is copied.
  if (failed_ || count < 0 || count > size_ - at_) {
    failed_ = true;
    return false;
  }
  bytes = data_ + at_;
  at_ += count;
  return true;
}

bool NetPayloadReader::ReadText(std::string& text) {
  // The text must end with a nul inside the remaining bytes, and the cursor moves past that nul.
  // Example: remaining bytes "ab\0x" give "ab" and at_ grows by 3. If there is no terminator, the
  // read fails and at_ stays where it was.
  if (failed_ || at_ >= size_) {
    failed_ = true;
    return false;
  }
  const void* nul = std::memchr(data_ + at_, 0, static_cast<size_t>(size_ - at_));
  if (!nul) {
    failed_ = true;
    return false;
  }
  const int32_t length = static_cast<int32_t>(static_cast<const uint8_t*>(nul) - (data_ + at_));
  text.assign(reinterpret_cast<const char*>(data_ + at_), static_cast<size_t>(length));
  at_ += length + 1;
  return true;
}

bool NetPayloadReader::ReadSizedText(std::string& text, int32_t size) {
  const uint8_t* p = nullptr;
  // Reads a fixed field of exactly size bytes. The text stops at the first nul in the field, or
  // takes the whole field if it has none. Example: size 5 over "ab\0cd" gives "ab" and moves the
  // cursor 5 bytes. A size of 0 or less is refused, even though ReadBytes would accept 0.
  if (size < 1 || !ReadBytes(p, size)) {
    failed_ = true;
    return false;
  }
  const void* nul = std::memchr(p, 0, static_cast<size_t>(size));
  const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : static_cast<size_t>(size);
  text.assign(reinterpret_cast<const char*>(p), length);
  return true;
}

// ---- Player ----

KelPlayer::KelPlayer(const Core::String& name, bool local, bool host, const Network::Kel_Address& address)
    : name_(name), local_(local), host_(host), address_(address) {}

KelPlayer::~KelPlayer() = default;

void KelPlayer::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelPlayer"); }

// Writes the id in 4 bytes, the host flag at offset 4, the 16 address bytes at offset 5, and the
// name with its terminator at kRecordFixedSize. The buffer must hold all of that.
void KelPlayer::WriteRecord(uint8_t* buffer) const {
  Network::WriteFrameInt(buffer, id_);
  buffer[4] = host_ ? 1 : 0;
  std::memcpy(buffer + 5, address_.address.bytes, 16);
  std::memcpy(buffer + kRecordFixedSize, name_.c_str(), name_.size() + 1);
}

std::vector<uint8_t> KelPlayer::MakeRecord() const {
  std::vector<uint8_t> record(static_cast<size_t>(GetRecordSize()));
  WriteRecord(record.data());
  return record;
}

bool KelPlayer::ReadRecord(NetPayloadReader& reader) {
  int32_t id = 0;
  uint8_t host = 0;
  const uint8_t* address = nullptr;
  std::string name;
  // Every field is read into locals first, so a short or bad record leaves the player unchanged.
  // The local flag is not part of the record.
  if (!reader.ReadInt32(id) || !reader.ReadUInt8(host) || !reader.ReadBytes(address, 16) || !reader.ReadText(name))
    return false;
  id_ = id;
  host_ = host != 0;
  std::memcpy(address_.address.bytes, address, 16);
  address_.UpdateText();
  name_ = name;
  return true;
}

Input::Keyboard* KelPlayer::GetKeyboard() const {
  // Only a player that is both local and host uses the active world's devices. Every other player
  // uses the remote devices, which MakeRemoteDevices must have created.
  if (local_ && host_) {
    KelNet* net = KelNet::GetActive();
    return net && net->GetWorld() ? net->GetWorld()->GetKeyboard() : nullptr;
  }
  return remoteKeyboard_.Get();
}

Input::Mouse* KelPlayer::GetMouse() const {
  if (local_ && host_) {
    KelNet* net = KelNet::GetActive();
    return net && net->GetWorld() ? net->GetWorld()->GetMouse() : nullptr;
  }
  return remoteMouse_.Get();
}

void KelPlayer::MakeRemoteDevices() {
  remoteKeyboard_ = Input::CreateRemoteKeyboard();
  remoteMouse_ = Input::CreateRemoteMouse();
}

// ---- Group ----

KelGroup::KelGroup() : id_(++g_groupIds) {}
KelGroup::KelGroup(const Core::String& name, KelPlayer* owner) : name_(name), id_(++g_groupIds), owner_(owner) {}

void KelGroup::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelGroup"); }

void KelGroup::Sort() {
  // A stable sort by id keeps members in ascending id order after each add or remove. AddPlayer
  // refuses duplicate ids, so each id appears once.
  std::stable_sort(members_.begin(), members_.end(), [](const Core::SmartPointer<KelPlayer>& a,
                                                        const Core::SmartPointer<KelPlayer>& b) {
    return a->GetPlayerID() < b->GetPlayerID();
  });
}

bool KelGroup::AddPlayer(KelPlayer* player) {
  // Null players are refused, and so are players whose id is already in the group.
  if (!player || FindPlayerByID(player->GetPlayerID())) return false;
  members_.emplace_back(player);
  Sort();
  return true;
}

bool KelGroup::RemovePlayer(int32_t id) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    // Returns right after erase because the iterator is no longer valid, so only the first member
    // with this id is removed.
    if ((*it)->GetPlayerID() == id) {
      members_.erase(it);
      Sort();
      return true;
    }
  }
  return false;
}

bool KelGroup::RemovePlayer(const Core::String& name) {
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    // Names are not checked for duplicates when players are added, so only the first member with
    // this name is removed.
    if ((*it)->GetName() == name) {
      members_.erase(it);
      Sort();
      return true;
    }
  }
  return false;
}

KelPlayer* KelGroup::FindPlayerByID(int32_t id) const {
  for (const auto& p : members_)
    if (p->GetPlayerID() == id) return p.Get();
  return nullptr;
}

KelPlayer* KelGroup::FindPlayerByName(const Core::String& name) const {
  for (const auto& p : members_)
    if (p->GetName() == name) return p.Get();
  return nullptr;
}

KelPlayer* KelGroup::FindPlayerByAddress(const Network::Kel_Address& address) const {
  for (const auto& p : members_)
    if (p->GetAddress().IsSameEndpoint(address)) return p.Get();
  return nullptr;
}

// Matches by id, so a different object that carries the same id also counts as a member.
bool KelGroup::HasPlayer(const KelPlayer* player) const { return player && FindPlayerByID(player->GetPlayerID()); }

std::vector<KelPlayer*> KelGroup::GetPlayers() const {
  std::vector<KelPlayer*> out;
  out.reserve(members_.size());
  // The raw pointers stay valid only while the group still holds those players.
  for (const auto& p : members_) out.push_back(p.Get());
  return out;
}

// ---- Heard sessions ----

void KelBroadcast::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelBroadcast"); }

bool KelBroadcast::ReadAnnouncement(NetPayloadReader& r) {
  const uint8_t* address = nullptr;
  int32_t maxPlayers = 0, players = 0, nameSize = 0;
  uint8_t password = 0;
  std::string name, networkId;
  // Fields are read in the order MakeAnnouncement writes them. Nothing is changed unless every
  // read succeeds. A successful read resets age_ to 0.
  if (!r.ReadBytes(address, 16) || !r.ReadInt32(maxPlayers) || !r.ReadInt32(players) || !r.ReadUInt8(password) ||
      !r.ReadInt32(nameSize) || !r.ReadSizedText(name, nameSize) || !r.ReadText(networkId))
    return false;
  std::memcpy(hostAddress_.address.bytes, address, 16);
  hostAddress_.UpdateText();
  maxPlayers_ = maxPlayers;
  currentPlayers_ = players;
  password_ = password != 0;
  sessionName_ = name;
  networkId_ = networkId;
  age_ = 0.0f;
  return true;
}

std::vector<uint8_t> MakeAnnouncement(const Network::Kel_Address& host, int32_t maxPlayers, int32_t players,
                                      bool password, const Core::String& name, const Core::String& networkId) {
  // The fixed part is 16 address bytes, three 4-byte ints and 1 flag byte, which makes 29, plus
  // one terminator for each string. Example: name "Lan" and networkId "ab" give 36 bytes, with the
  // name at 29..32 and networkId at 33..35.
  std::vector<uint8_t> p(31 + name.size() + networkId.size());
  std::memcpy(p.data(), host.address.bytes, 16);
  Network::WriteFrameInt(p.data() + 16, maxPlayers);
  Network::WriteFrameInt(p.data() + 20, players);
  p[24] = password ? 1 : 0;
  // The size field counts the name's terminator, so ReadSizedText consumes it along with the name.
  Network::WriteFrameInt(p.data() + 25, static_cast<int32_t>(name.size()) + 1);
  std::memcpy(p.data() + 29, name.c_str(), name.size() + 1);
  std::memcpy(p.data() + 30 + name.size(), networkId.c_str(), networkId.size() + 1);
  return p;
}

// ---- Network file ----

void NetworkFile::WriteNetworkObject(Core::Object* object) {
  // A 0 presence byte stands for no object, and ReadObject returns null when it reads it.
  if (!object || !world_) {
    WriteUInt8(0);
    return;
  }
  WriteUInt8(1);
  // The class name comes first so ReadObject can create the right class before the world fills it.
  Core::WriteLengthPrefixedString(*this, object->GetClassName());
  world_->NetworkSave(object, *this);
}

Core::Object* NetworkFile::ReadObject() {
  uint8_t present = 0;
  // Returns null when the object is absent, the byte cannot be read, or there is no world.
  if (!ReadUInt8(present) || present == 0 || !world_) return nullptr;
  std::string className;
  Core::ReadLengthPrefixedString(*this, className);
  if (IsFailed()) return nullptr;
  Core::Object* object = Core::ClassRegistry::CreateObject(className.c_str());
  if (!object) return nullptr;
  // Only game objects come from the network: any other class named by a
  // peer is refused, and its record cannot be skipped.
  if (!world_->AsGameObject(object)) {
    // Handing the new object to drop lets the smart pointer dispose of it on return. SetFailed
    // stops any further reads from this file.
    Core::SmartPointer<Core::Object> drop(object);
    SetFailed();
    return nullptr;
  }
  // The world reads the rest of the record into the new object, in the order NetworkSave wrote it.
  world_->NetworkLoad(object, *this);
  return object;
}

}  // namespace Tandrel
