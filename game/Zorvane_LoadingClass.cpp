#include "game/Zorvane_LoadingClass.h"

LoadingClass::LoadingClass() = default;

LoadingClass::~LoadingClass() = default;

Core::Object* LoadingClass::Create() { return new ("Zorvane_LoadingClass", __LINE__) LoadingClass(); }

void LoadingClass::OnStart() {}

void LoadingClass::OnEnd() {}

void LoadingClass::Update(float) {}
