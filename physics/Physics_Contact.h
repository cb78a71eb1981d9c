// The contact constraint: keeps two touching bodies apart.
//
// Two rows: the normal row can only push (λ ≥ 0), with restitution in the
// velocity pass and penetration removal in the position pass; the friction
// row along the tangent is bounded by ± |friction| × the normal row's λ.
// The normal points from the second body towards the first.
#pragma once
#include <cstdint>

#include "physics/Physics_Joint.h"

namespace Physics2D {

class Contact : public Joint {
 public:
  // A joint with no rows, filled by Load.
  Contact();
  // `kind` is 1 between two moving objects, 0 against static geometry. The
  // normal is normalised (one shorter than 0.0005 is kept as given).
  Contact(const Math::Point2D& contactPoint, const Math::Vector2D& normal, const Math::Point2D& position1,
          const Math::Point2D& position2, float penetration, float restitution, float friction, int32_t kind);

  void PushToScript(lua_State* state) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::Contact"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Displacements: how far each body moved since the contact was made.
  void UpdateAnchors() override;
  void BuildRows() override;
  // The depth along the normal between the built points as the bodies now
  // stand; 0 once the points have crossed or separated.
  float RefreshPenetration();

  const Math::Point2D& GetContactPoint() const { return contactPoint_; }
  const Math::Vector2D& GetNormal() const { return normal_; }
  const Math::Vector2D& GetTangent() const { return tangent_; }
  const Math::Point2D& GetPosition1() const { return position1_; }
  const Math::Point2D& GetPosition2() const { return position2_; }
  void SetPosition1(const Math::Point2D& p) { position1_ = p; }
  void SetPosition2(const Math::Point2D& p) { position2_ = p; }
  const Math::Vector2D& GetDisplacement1() const { return displacement1_; }
  const Math::Vector2D& GetDisplacement2() const { return displacement2_; }
  float GetPenetration() const { return penetration_; }
  void SetPenetration(float penetration) { penetration_ = penetration; }
  float GetRestitution() const { return restitution_; }
  float GetFriction() const { return friction_; }
  int32_t GetKind() const { return kind_; }

 protected:
  int32_t GetMaximumBaseRows() const override { return 2; }

 private:
  Math::Point2D contactPoint_;
  Math::Vector2D normal_;
  Math::Vector2D tangent_;
  Math::Point2D position1_;
  Math::Point2D position2_;
  Math::Vector2D displacement1_;
  Math::Vector2D displacement2_;
  Math::Vector2D builtSeparation_;
  Math::Vector2D currentSeparation_;
  Math::Vector2D spareVector_;
  float spare1_ = 0.0f;
  float spare2_ = 0.0f;
  Math::Point2D localPoint1_;
  Math::Point2D localPoint2_;
  Math::Point2D builtPoint1_;
  Math::Point2D builtPoint2_;
  Math::Point2D currentPoint1_;
  Math::Point2D currentPoint2_;
  Math::Vector2D lever1_;
  Math::Vector2D lever2_;
  float penetration_ = 0.0f;
  float restitution_ = 0.0f;
  float friction_ = 0.0f;
  int32_t kind_ = 0;
};

}  // namespace Physics2D
