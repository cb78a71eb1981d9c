// A small game around the network object, shared by the network game tests
// and the zv_netpeer program: a level of three layers with a network
// template "ship", frames driven by hand, and every message of the network
// object written to a log line.
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/Core_Time.h"
#include "framework/Tandrel_GameObject.h"
#include "framework/Tandrel_Layer.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_NetworkWorld.h"
#include "network/Tandrel_Network.h"

namespace ZvNetGame {

// Stores level switches instead of making them: GoToLevel only records the name in pending, and
// GamePeer::Frame carries the switch out at the start of the next frame.
class PeerWorld : public Tandrel::GameNetworkWorld {
 public:
  void GoToLevel(const Core::String& name) override {
    // Counts a request only when it names a new level, so GoToLevel("two") called twice before a
    // frame adds 1 to switchRequests, not 2.
    if (pending.empty() || pending != name) ++switchRequests;
    pending = name;
  }
  Input::Keyboard* GetKeyboard() override { return nullptr; }
  Input::Mouse* GetMouse() override { return nullptr; }
  Tandrel::Level* GetCurrentLevel() override { return level.Get(); }

  Core::SmartPointer<Tandrel::Level> level;
  Core::String pending;
  int switchRequests = 0;
};

class GamePeer {
 public:
  GamePeer() {
    // The static Callback reaches its peer only through s_current, so the most recently
    // constructed peer gets every message; a peer clears it on destruction only if it is still the
    // current one.
    s_current = this;
    net.SetWorld(&world);
    // No session is active yet, so this first switch neither clears the named list nor reports the
    // level.
    SwitchLevel("one");
  }
  ~GamePeer() {
    net.Shutdown();
    if (s_current == this) s_current = nullptr;
  }

  // The switch the game makes at the start of a frame: a new level, the
  // templates again, and a client reports that it follows.
  void SwitchLevel(const Core::String& name) {
    // Templates are registered again for each new level, so the old list is cleared first, but
    // only during a session.
    if (net.IsSessionActive()) net.ClearNamedObjectList();
    world.level = new ("NetGamePeer", __LINE__) Tandrel::Level();
    world.level->SetName(name);
    for (int i = 0; i < 3; ++i) world.level->AddLayer(new ("NetGamePeer", __LINE__) Tandrel::Layer(static_cast<float>(i)));
    shipTemplate = new ("NetGamePeer", __LINE__) Tandrel::GameObject();
    shipTemplate->SetName("ship");
    net.AddNamedObject(shipTemplate.Get(), "ship");
    // Emptied so that Frame does not switch to the same level again on the next frame.
    world.pending.clear();
    // Only a client with a local player reports, sending its player ID as a 4-byte frame int to
    // the group.
    if (net.IsSessionActive() && !net.IsHost() && net.GetLocalPlayer()) {
      uint8_t id[4];
      Network::WriteFrameInt(id, net.GetLocalPlayer()->GetPlayerID());
      net.SendToGroup(Tandrel::kMsgLevelEntered, id, 4, nullptr, true);
    }
  }

  // A frame with the real time since the previous one as its step.
  void FrameReal() {
    const double now = Core::GetTime();
    // The difference between readings is divided by 1000: readings 16 apart give a step of 0.016.
    // The first frame, with no earlier reading, uses 0.005.
    const float dt = lastFrame_ > 0.0 ? static_cast<float>((now - lastFrame_) / 1000.0) : 0.005f;
    lastFrame_ = now;
    // A zero or negative step, from two equal readings, becomes 0.0001.
    Frame(dt > 0.0f ? dt : 0.0001f);
  }

  void Frame(float dt) {
    // A switch requested during the previous frame happens first, before keyboards, the network
    // and the level are updated.
    if (!world.pending.empty()) SwitchLevel(world.pending);
    net.UpdatePlayerKeyboards(dt);
    net.Update(dt);
    world.level->UpdatePass(dt);
  }

  // A networked clone of the template, on the host.
  Tandrel::GameObject* Spawn(float x, float y) {
    Core::SmartPointer<Tandrel::GameObject> clone = shipTemplate->Clone();
    clone->SetNetworkName("ship");
    clone->SetPosition(Math::Point2D(x, y));
    // What the layer's networked addition does, without a running game.
    if (!net.AddNetworkObject(clone.Get(), 1, nullptr)) return nullptr;
    world.level->GetLayer(1)->InsertGameObject(clone.Get());
    return clone.Get();
  }

  std::vector<Tandrel::GameObject*> Objects(int layer) const {
    std::vector<Tandrel::GameObject*> list;
    world.level->GetLayer(layer)->GetGameObjects(list);
    return list;
  }

  // Returns false when no peer is current; otherwise true, except that a join request is answered
  // with acceptJoins.
  static bool Callback(Tandrel::NetMessage* m) {
    GamePeer* self = s_current;
    if (!self) return false;
    using Tandrel::NetMessage;
    std::ostringstream line;
    bool result = true;
    switch (m->GetKind()) {
      case NetMessage::kHosted: line << "hosted"; break;
      case NetMessage::kJoined: line << "joined"; break;
      case NetMessage::kJoinRequest: {
        auto* p = static_cast<Tandrel::NetPlayerMessage*>(m);
        line << "request " << p->GetPlayer()->GetName().c_str();
        result = self->acceptJoins;
        break;
      }
      case NetMessage::kJoinReply: {
        auto* d = static_cast<Tandrel::NetDataMessage*>(m);
        // The reply's value is read as a frame int from the first 4 bytes of the data.
        line << "reply " << Network::ReadFrameInt(static_cast<const uint8_t*>(d->GetData()));
        break;
      }
      case NetMessage::kPlayerAdded:
      case NetMessage::kPlayerRemoved: {
        auto* p = static_cast<Tandrel::NetPlayerMessage*>(m);
        line << (m->GetKind() == NetMessage::kPlayerAdded ? "added " : "removed ") << p->GetPlayer()->GetPlayerID()
             << " " << p->GetPlayer()->GetName().c_str();
        break;
      }
      case NetMessage::kText: {
        auto* t = static_cast<Tandrel::NetTextMessage*>(m);
        // A text without a sender is logged with ID 0.
        line << "text " << (t->GetSender() ? t->GetSender()->GetPlayerID() : 0) << " " << t->GetText().c_str();
        break;
      }
      case NetMessage::kData: {
        auto* d = static_cast<Tandrel::NetDataMessage*>(m);
        line << "data " << d->GetTag() << " " << d->GetDataSize();
        break;
      }
      case NetMessage::kConnectionLost:
        line << "lost";
        // A client that loses its connection drops its network objects and listens for sessions
        // again; a host only logs the loss.
        if (!self->net.IsHost()) {
          self->net.RemoveAllNetworkObjects();
          self->net.ListenForSessions();
        }
        break;
      default: line << "kind " << m->GetKind(); break;
    }
    self->log.push_back(line.str());
    if (self->echo) {
      std::printf("%s\n", line.str().c_str());
      std::fflush(stdout);
    }
    return result;
  }

  // Counts the log lines that start with prefix: "added " counts player additions, and an empty
  // prefix counts every line.
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& l : log)
      if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }

  Tandrel::KelNet net;
  PeerWorld world;
  Core::SmartPointer<Tandrel::GameObject> shipTemplate;
  std::vector<std::string> log;
  bool acceptJoins = true;
  bool echo = false;

  static inline GamePeer* s_current = nullptr;

 private:
  // 0 means no frame has run yet, which FrameReal uses to choose its first step.
  double lastFrame_ = 0.0;
};

}  // namespace ZvNetGame
