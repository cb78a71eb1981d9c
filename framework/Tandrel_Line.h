// Tandrel::Line: a game object that shows one line segment (an
// Engine::Lines holding one segment under its scene node), in the object's
// own space. Sprites and layers use it to show collision segments and
// bounding rectangles.
#pragma once

#include "engine/Engine_Lines.h"
#include "framework/Tandrel_GameObject.h"
#include "math/Math_Vector2D.h"

namespace Tandrel {

class Line : public GameObject {
 public:
  // No render node: the class-registry create function, filled by Load.
  Line();
  Line(const Math::Point2D& start, const Math::Point2D& end);
  // The game-object copy with a clone of the render node.
  Line(const Line& other);
  ~Line() override;

  static Core::Object* Create();
  Line* Clone() override;
  // The game-object record, then start and end (two floats each).
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::Line"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // Opacity and modulation colour into the render node.
  void ApplyColor(float dt) override;

  void SetStartPoint(const Math::Point2D& point);
  void SetEndPoint(const Math::Point2D& point);
  // (0, 0) without a render node.
  Math::Point2D GetStartPoint() const;
  Math::Point2D GetEndPoint() const;
  Engine::Lines* GetLinesNode() const { return lines_.Get(); }

 private:
  void AttachNode(Engine::Lines* node);
  static Engine::Lines* MakeNode(const Math::Point2D& start, const Math::Point2D& end);

  Core::SmartPointer<Engine::Lines> lines_;
};

}  // namespace Tandrel
