// Keyboard state for a frame-based game.
#pragma once

#include "core/Core_Object.h"

namespace Input {

class Keyboard : public Core::Object {
 public:
  ~Keyboard() override = 0;
};

// The polled keyboard of this machine.
class KeyboardImp : public Keyboard {
 public:
  KeyboardImp() = default;
  ~KeyboardImp() override;
};

// A new polled keyboard, holding one reference.
Core::SmartPointer<Keyboard> CreateKeyboard();

}  // namespace Input
