// The view volume the scene graph culls with (the math library's frustum
// record: projection, 6 inward planes, 8 corners). Only a box classified
// as outside (2) is culled.
#pragma once

#include "math/Math_Frustum.h"

namespace Engine {

using Frustum = Math::Frustum;

}  // namespace Engine
