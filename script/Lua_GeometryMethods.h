// Script method tables of the 2D geometry classes.
#pragma once

#include "math/Math_Circle2D.h"
#include "math/Math_Line2D.h"
#include "math/Math_LineSegment2D.h"
#include "math/Math_Ray2D.h"
#include "script/Lua_MethodTable.h"

namespace Script {

const MethodTable<Math::LineSegment2D>& GetLineSegment2DMethods();
const MethodTable<Math::Circle2D>& GetCircle2DMethods();
const MethodTable<Math::Ray2D>& GetRay2DMethods();
const MethodTable<Math::Line2D>& GetLine2DMethods();

}  // namespace Script
