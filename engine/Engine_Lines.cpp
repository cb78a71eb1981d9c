/*
 * AddLine appends one segment as two consecutive vertices, start then end.
 */
#include "engine/Engine_Lines.h"

namespace Engine {

Lines* Lines::Clone() { return new ("Engine_Lines", __LINE__) Lines(*this); }

void Lines::AddLine(const Math::Vector3D& start, const Math::Vector3D& end) {
  vertices_.push_back(start);
  vertices_.push_back(end);
}

}  // namespace Engine
