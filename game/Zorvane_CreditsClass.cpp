#include "game/Zorvane_CreditsClass.h"

CreditsClass::CreditsClass() = default;

CreditsClass::~CreditsClass() = default;

Core::Object* CreditsClass::Create() { return new ("Zorvane_CreditsClass", __LINE__) CreditsClass(); }

void CreditsClass::OnStart() {}

void CreditsClass::OnEnd() {}

void CreditsClass::Update(float) {}
