/*
 * Moves a sprite onto the mouse pointer every frame, reaching the viewport through the game's
 * current level and reading the mouse from the input system.
 */
#include "game/Zorvane_CursorClass.h"

#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Viewport.h"
#include "gui/Gui_HUD.h"
#include "input/Internal_Mouse.h"

CursorClass::CursorClass() = default;

CursorClass::CursorClass(const std::vector<Tandrel::SpriteAnimation*>& animations) : Tandrel::Sprite(animations) {}

CursorClass::CursorClass(const CursorClass& other) = default;

CursorClass::~CursorClass() = default;

Core::Object* CursorClass::Create() { return new ("Zorvane_CursorClass", __LINE__) CursorClass(); }

CursorClass* CursorClass::Clone() { return new ("Zorvane_CursorClass", __LINE__) CursorClass(*this); }

void CursorClass::Update(float) {
  // The HUD cursor is re-shown on every frame, not once.
  if (GUI::HUD* hud = GUI::HUD::GetInstance()) hud->SetCursorVisible(true);
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  Tandrel::Level* level = game ? game->GetCurrentLevel() : nullptr;
  Tandrel::Viewport* viewport = level ? level->GetViewport(0) : nullptr;
  Core::SmartPointer<Input::Mouse> mouse = Input::GetMouse();
  // Without a viewport or mouse the sprite keeps its last position.
  if (!viewport || !mouse) return;
  const Math::Vector2D position = mouse->GetPosition();
  // An 800×600 viewport and a mouse at (400, 300) put the sprite at (0, 0); y is not flipped.
  SetPosition(position.x - viewport->GetWidth() * 0.5f, position.y - viewport->GetHeight() * 0.5f);
}
