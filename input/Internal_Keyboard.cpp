#include "input/Internal_Keyboard.h"

namespace Input {

Keyboard::~Keyboard() = default;
KeyboardImp::~KeyboardImp() = default;

Core::SmartPointer<Keyboard> CreateKeyboard() {
  return Core::SmartPointer<Keyboard>(new ("Internal_Keyboard", 707) KeyboardImp());
}

}  // namespace Input
