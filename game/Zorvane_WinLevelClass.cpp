#include "game/Zorvane_WinLevelClass.h"

WinLevelClass::WinLevelClass() = default;

WinLevelClass::~WinLevelClass() = default;

Core::Object* WinLevelClass::Create() { return new ("Zorvane_WinLevelClass", __LINE__) WinLevelClass(); }

void WinLevelClass::OnStart() {}

void WinLevelClass::OnEnd() {}

void WinLevelClass::Update(float) {}
