#include "game/Zorvane_MenuClass.h"

MenuClass::MenuClass() = default;

MenuClass::~MenuClass() = default;

Core::Object* MenuClass::Create() { return new ("Zorvane_MenuClass", __LINE__) MenuClass(); }

void MenuClass::OnStart() {}

void MenuClass::OnEnd() {}

void MenuClass::Update(float) {}
