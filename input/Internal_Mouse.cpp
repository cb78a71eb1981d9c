#include "input/Internal_Mouse.h"

namespace Input {

Mouse::~Mouse() = default;
MouseImp::~MouseImp() = default;

Core::SmartPointer<Mouse> CreateMouse() {
  return Core::SmartPointer<Mouse>(new ("Internal_Mouse", 17) MouseImp());
}

}  // namespace Input
