// Values shared by every physics class, and small helpers.
//
// Units: positions in position units; orientations are kept in radians and
// exchanged in degrees; angular velocities likewise in radians and degrees
// per second. Velocities are stored in position units per second; the
// engine's id-based velocity accessors convert with Scale, and summed forces
// are multiplied by it. Positions are never scaled.
#pragma once
#include <cstdint>

#include "math/Math_Vector2D.h"

namespace Physics2D {

class RigidBody;

// Engine-wide values: one set in the program, read by every physics class
// and written by the engine (its constructor, its passes and its Load).
extern float MaximumSimulationStep;  // longest step of one pass, seconds
extern float Scale;                  // position units per physical unit
extern float Epsilon;                // smaller velocity components become 0
extern float PlusInfinity;           // upper bound of unbounded rows
extern float SimulationStep;         // the step of the pass under way
extern float SimulationInverseStep;  // 1 / SimulationStep, 0 for dt = 0
// The static body of the engine made or loaded last; the world. Nothing in
// the library decides behaviour by this pointer (each engine marks its own
// static body), so two engines side by side step independently.
extern RigidBody* StaticBody;

// Lower bound of unbounded rows: computed on every read.
inline float MinusInfinity() { return -PlusInfinity; }

// Degree and radian conversions, as floats.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The 2D cross product a.x b.y - a.y b.x.
inline float Cross(const Math::Vector2D& a, const Math::Vector2D& b) { return a.x * b.y - a.y * b.x; }

}  // namespace Physics2D
