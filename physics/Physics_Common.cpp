/*
 * Defines the engine-wide physics values with their starting defaults. The step values and the
 * static body stay zero until the engine sets them.
 */
#include "physics/Physics_Common.h"

#include <limits>

namespace Physics2D {

float MaximumSimulationStep = 0.02f;
float Scale = 1.0f;
float Epsilon = 1e-10f;
float PlusInfinity = std::numeric_limits<float>::max();
float SimulationStep = 0.0f;
float SimulationInverseStep = 0.0f;
RigidBody* StaticBody = nullptr;

}  // namespace Physics2D
