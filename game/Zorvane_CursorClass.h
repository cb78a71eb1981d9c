// CursorClass: a sprite that follows the mouse pointer, for screens that
// want a drawn cursor. No level of the game places one; it exists for
// objects created by class name. While it lives it keeps the HUD's own
// cursor shown.
#pragma once
#include <vector>

#include "framework/Tandrel_Sprite.h"

class CursorClass : public Tandrel::Sprite {
 public:
  CursorClass();
  explicit CursorClass(const std::vector<Tandrel::SpriteAnimation*>& animations);
  CursorClass(const CursorClass& other);
  ~CursorClass() override;

  static Core::Object* Create();
  CursorClass* Clone() override;
  const char* GetClassName() const override { return "CursorClass"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Follows the mouse, in the centred coordinates of viewport 0.
  void Update(float dt) override;
};
