/*
 * Contact is a two-row joint between two rigid bodies: row 0 pushes along the normal and row 1
 * resists sliding along the tangent. UpdateAnchors records how far each body has moved from its
 * stored position. BuildRows shifts the contact point by those displacements, caches levers and
 * body-local points, and fills in Jacobians, biases and bounds. RefreshPenetration uses those
 * cached points to measure depth again after the bodies move. So UpdateAnchors must run before
 * BuildRows, and BuildRows before RefreshPenetration. Save and Load write and read the same fixed
 * record after the joint's base data.
 */
#include "physics/Physics_Contact.h"

#include <cmath>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "math/Math_Matrix3x3.h"

namespace Physics2D {

namespace {

// Registered under "Physics2D::Contact" so the class registry can create contacts by name when
// loading.
Core::Object* CreateContact() { return new ("Physics_Contact", __LINE__) Contact(); }
Core::ClassRegistration s_contact("Physics2D::Contact", &CreateContact);

constexpr int32_t kContactTag = 7;
// Vectors of the record, in order (the two spare floats sit between the
// tenth and the eleventh).
constexpr int kHeadVectors = 10;
// After the base data, the record holds 10 vectors, 2 spares, 8 vectors and 3 material floats,
// which makes 41 floats, followed by one kind byte.
constexpr int kTailVectors = 8;

}  // namespace

Contact::Contact() = default;

Contact::Contact(const Math::Point2D& contactPoint, const Math::Vector2D& normal, const Math::Point2D& position1,
                 const Math::Point2D& position2, float penetration, float restitution, float friction,
                 int32_t kind)
    : contactPoint_(contactPoint),
      normal_(normal),
      position1_(position1),
      position2_(position2),
      penetration_(penetration),
      restitution_(restitution),
      friction_(friction),
      kind_(kind) {
  type_ = kContactTag;
  baseRows_ = 2;
  limit_ = true;
  active_ = true;
  // The tangent is the normalized normal turned a quarter turn counterclockwise. Example: normal
  // (0,1) gives tangent (-1,0).
  normal_.Normalize();
  tangent_.Set(-normal_.y, normal_.x);
}

void Contact::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "Contact"); }

void Contact::UpdateAnchors() {
  if (!body1_ || !body2_) return;
  // Each displacement is how far the body has moved from the position stored when the contact was
  // made.
  displacement1_ = body1_->GetPosition() - position1_;
  displacement2_ = body2_->GetPosition() - position2_;
}

void Contact::BuildRows() {
  if (!body1_ || !body2_) return;
  RigidBody* b1 = body1_.Get();
  RigidBody* b2 = body2_.Get();
  builtPoint1_ = contactPoint_ + displacement1_;
  builtPoint2_ = contactPoint_ + displacement2_;
  lever1_ = builtPoint1_ - b1->GetCenterOfMass();
  lever2_ = builtPoint2_ - b2->GetCenterOfMass();
  localPoint1_ = Math::TransformPoint2D(b1->GetInverseMatrix(), builtPoint1_);
  localPoint2_ = Math::TransformPoint2D(b2->GetInverseMatrix(), builtPoint2_);

  const Math::Vector2D& n = normal_;
  const Math::Vector2D& t = tangent_;
  // Body 1 gets +n and body 2 gets -n, and each angular term is the lever crossed with n. Example:
  // lever (1,0) and n (0,1) give 1.
  const float row0[6] = {n.x, n.y, Cross(lever1_, n), -n.x, -n.y, -Cross(lever2_, n)};
  SetJacobian(0, row0[0], row0[1], row0[2], row0[3], row0[4], row0[5]);
  SetJacobian(1, t.x, t.y, Cross(lever1_, t), -t.x, -t.y, -Cross(lever2_, t));

  // Normal velocity: the angular velocities go through degrees and back.
  const float w1 = b1->GetAngularVelocity() * kDegreesToRadians;
  const float w2 = b2->GetAngularVelocity() * kDegreesToRadians;
  // vn is the relative velocity along the normal, J·v, which the velocity pass's bias uses.
  const float vn = row0[0] * b1->GetVelocity().x + row0[1] * b1->GetVelocity().y + row0[2] * w1 +
                   row0[3] * b2->GetVelocity().x + row0[4] * b2->GetVelocity().y + row0[5] * w2;

  // In the position pass the bias is penetration / step. Example: penetration 0.01 with step 0.02
  // gives 50 × 0.01 = 0.5. In the velocity pass it is -restitution × vn. Example: 0.5 and vn -2
  // give 1.
  SetBias(0, PositionPass ? SimulationInverseStep * penetration_ : -restitution_ * vn);
  SetBias(1, 0.0f);
  SetCfm(0, 0.0f);
  SetCfm(1, 0.0f);
  // The normal multiplier can only push (0 to +infinity), while the friction row is bounded by
  // ±friction.
  SetBounds(0, 0.0f, PlusInfinity);
  SetBounds(1, -friction_, friction_);
  // Row 1's bounds follow row 0's multiplier (the engine makes the 0 a
  // global row number).
  SetFriction(1, 0, std::fabs(friction_));
}

float Contact::RefreshPenetration() {
  if (!body1_ || !body2_) return 0.0f;
  currentPoint1_ = Math::TransformPoint2D(body1_->GetMatrix(), localPoint1_);
  currentPoint2_ = Math::TransformPoint2D(body2_->GetMatrix(), localPoint2_);
  currentSeparation_ = currentPoint2_ - currentPoint1_;
  builtSeparation_ = builtPoint2_ - builtPoint1_;
  // A dot product of 0 or less means the tracked points have crossed since the rows were built, or
  // the separation is zero, so the depth is 0. The same holds when the product is NaN.
  if (!(builtSeparation_.Dot(currentSeparation_) > 0.0f)) return 0.0f;
  const float depth = currentSeparation_.Dot(normal_);
  // Negative depths become 0. Example: separation (0,0.03) on normal (0,1) gives 0.03.
  return depth < 0.0f ? 0.0f : depth;
}

void Contact::Save(Core::File& file) {
  Joint::Save(file);
  const Math::Vector2D* head[kHeadVectors] = {&contactPoint_,  &normal_,        &tangent_,        &position1_,
                                              &position2_,     &displacement1_, &displacement2_,  &builtSeparation_,
                                              &currentSeparation_, &spareVector_};
  for (const Math::Vector2D* v : head) {
    file.WriteFloat(v->x);
    file.WriteFloat(v->y);
  }
  file.WriteFloat(spare1_);
  file.WriteFloat(spare2_);
  const Math::Vector2D* tail[kTailVectors] = {&localPoint1_,   &localPoint2_,   &builtPoint1_, &builtPoint2_,
                                              &currentPoint1_, &currentPoint2_, &lever1_,      &lever2_};
  for (const Math::Vector2D* v : tail) {
    file.WriteFloat(v->x);
    file.WriteFloat(v->y);
  }
  file.WriteFloat(penetration_);
  file.WriteFloat(restitution_);
  file.WriteFloat(friction_);
  // The kind is written as one byte, so only values from 0 to 255 survive a save and load.
  file.WriteUInt8(static_cast<uint8_t>(kind_));
}

void Contact::Load(Core::File& file) {
  BaseRecord base;
  // The whole record is read into locals and applied only once every read succeeds, so a short
  // file leaves the contact unchanged.
  if (!ReadBase(file, base)) return;
  float head[2 * kHeadVectors];
  float spares[2];
  float tail[2 * kTailVectors];
  float material[3];
  uint8_t kind = 0;
  if (!file.ReadFloats(head, 2 * kHeadVectors) || !file.ReadFloats(spares, 2) ||
      !file.ReadFloats(tail, 2 * kTailVectors) || !file.ReadFloats(material, 3) || !file.ReadUInt8(kind))
    return;
  ApplyBase(base);
  Math::Vector2D* headFields[kHeadVectors] = {&contactPoint_,  &normal_,        &tangent_,        &position1_,
                                              &position2_,     &displacement1_, &displacement2_,  &builtSeparation_,
                                              &currentSeparation_, &spareVector_};
  // Each pair of floats fills one vector, in the same order Save wrote them.
  for (int i = 0; i < kHeadVectors; ++i) headFields[i]->Set(head[2 * i], head[2 * i + 1]);
  spare1_ = spares[0];
  spare2_ = spares[1];
  Math::Vector2D* tailFields[kTailVectors] = {&localPoint1_,   &localPoint2_,   &builtPoint1_, &builtPoint2_,
                                              &currentPoint1_, &currentPoint2_, &lever1_,      &lever2_};
  for (int i = 0; i < kTailVectors; ++i) tailFields[i]->Set(tail[2 * i], tail[2 * i + 1]);
  penetration_ = material[0];
  restitution_ = material[1];
  friction_ = material[2];
  kind_ = kind;
}

}  // namespace Physics2D
