#include "game/Zorvane_OptionClass.h"

OptionClass::OptionClass() = default;

OptionClass::~OptionClass() = default;

Core::Object* OptionClass::Create() { return new ("Zorvane_OptionClass", __LINE__) OptionClass(); }

void OptionClass::OnStart() {}

void OptionClass::OnEnd() {}

void OptionClass::Update(float) {}
