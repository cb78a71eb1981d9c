// A controller animates a scene node: it has a target node, is cloned with
// the node and updated with the node's frame time. No concrete controller
// exists in the engine; nodes keep, clone and detach them.
#pragma once

#include "core/Core_Object.h"

namespace Engine {

class Node;

class Controller : public Core::Object {
 public:
  Controller() = default;
  // A copy starts without a target.
  Controller(const Controller& other) : Core::Object(other) {}
  ~Controller() override = default;

  Controller* Clone() override { return new ("Engine_Controller", __LINE__) Controller(*this); }

  // Stores the target (none to detach), then tells the controller.
  void SetTarget(Node* node) {
    target_ = node;
    OnAttach(node);
  }
  Node* GetTarget() const { return target_; }

  virtual void OnAttach(Node*) {}
  virtual void Update(float) {}

 private:
  Node* target_ = nullptr;  // not counted: the node owns its controllers
};

}  // namespace Engine
