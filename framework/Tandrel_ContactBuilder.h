// The contact builder: the bridge from the collision engine's results to
// the physics engine's contacts. The game installs it as the physics
// engine's contact-list callback (Game::BuildContacts); once per frame,
// after the collision update, it walks the rigid bodies in list order and
// adds one contact per contact point of each body's game object, letting
// the game choose restitution and friction per point, veto a point, or
// make a contact one-way (only the object is pushed).
#pragma once

namespace Collision2D {
class CollisionEngine;
}

namespace Physics2D {
class PhysicsEngine;
}

namespace Tandrel {

class GameObject;

// Chooses the material of one contact point (both values come in preset to
// restitution 0.3 and friction 0.5); `other` is null against static shapes.
// False drops the point. Game::SetOneWayCollision (true) inside the call
// makes that one contact one-way.
using ContactMaterialFunction = bool (*)(void* data, GameObject* object, GameObject* other, float* restitution,
                                         float* friction);

// Dynamic pairs first (each point of each shape record, position 2 taken
// from the other object's record about this one, else its position), then
// static segments, then static circles. Counts and point counts read from
// the results are bounded by what the records hold.
void BuildContactList(Physics2D::PhysicsEngine* physics, Collision2D::CollisionEngine* collision,
                      ContactMaterialFunction material, void* data);

}  // namespace Tandrel
