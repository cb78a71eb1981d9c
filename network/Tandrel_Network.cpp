#include "network/Tandrel_Network.h"

namespace Tandrel {

void KelPlayer::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelPlayer"); }

void KelBroadcast::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelBroadcast"); }

NetMessage::~NetMessage() = default;

KelNet::KelNet() = default;
KelNet::~KelNet() = default;

void KelNet::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "KelNet"); }

bool KelNet::IsSessionActive() const {
  if (!localPlayer_) return false;
  return host_ ? hosting_ : accepted_;
}

// No session is ever started by this game: the per-frame steps have no
// peers to serve.
void KelNet::Update(float) {}
void KelNet::UpdatePlayerKeyboards(float) {}

bool KelNet::Shutdown() {
  const bool wasActive = IsSessionActive();
  host_ = hosting_ = accepted_ = false;
  localPlayer_.Reset();
  return wasActive;
}

bool KelNet::ListenForSessions() { return false; }

bool KelNet::AddNetworkObject(GameObject*, int32_t, KelPlayer*) { return false; }
bool KelNet::RemoveNetworkObject(GameObject*) { return false; }
void KelNet::RemoveAllNetworkObjects() {}
void KelNet::ClearNamedObjectList() {}
GameObject* KelNet::FindNamedObject(const Core::String&) const { return nullptr; }

bool KelNet::SendToGroup(int32_t, const void*, uint32_t, KelGroup*, bool) { return false; }

KelPlayer* KelNet::FindPlayerByID(int32_t playerId) const {
  if (localPlayer_ && localPlayer_->GetPlayerID() == playerId) return localPlayer_.Get();
  return nullptr;
}

}  // namespace Tandrel
