#include "game/Zorvane_SplashClass.h"

SplashClass::SplashClass() = default;

SplashClass::~SplashClass() = default;

Core::Object* SplashClass::Create() { return new ("Zorvane_SplashClass", __LINE__) SplashClass(); }

void SplashClass::OnStart() {}

void SplashClass::OnEnd() {}

void SplashClass::Update(float) {}
