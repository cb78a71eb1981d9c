// Tandrel::Circle: a game object that shows a circle outline (an
// Engine::Circle of 5-degree segments under its scene node). Sprites and
// layers use it to show collision circles.
#pragma once

#include "engine/Engine_Circle.h"
#include "framework/Tandrel_GameObject.h"

namespace Tandrel {

class Circle : public GameObject {
 public:
  // Step of the outline in degrees.
  static constexpr int kOutlineStep = 5;

  // No render node: the class-registry create function, filled by Load.
  Circle();
  explicit Circle(float radius);
  // The game-object copy with a clone of the render node.
  Circle(const Circle& other);
  ~Circle() override;

  static Core::Object* Create();
  Circle* Clone() override;
  // The game-object record, then the radius.
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Circle"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // Opacity and modulation colour into the render node.
  void ApplyColor(float dt) override;

  void SetRadius(float radius);
  float GetRadius() const { return radius_; }
  Engine::Circle* GetCircleNode() const { return circle_.Get(); }

 private:
  void AttachNode(Engine::Circle* node);

  Core::SmartPointer<Engine::Circle> circle_;
  float radius_ = 0.0f;
};

}  // namespace Tandrel
