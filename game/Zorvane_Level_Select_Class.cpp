#include "game/Zorvane_Level_Select_Class.h"

Level_Select_Class::Level_Select_Class() = default;

Level_Select_Class::~Level_Select_Class() = default;

Core::Object* Level_Select_Class::Create() { return new ("Zorvane_Level_Select_Class", __LINE__) Level_Select_Class(); }

void Level_Select_Class::OnStart() {}

void Level_Select_Class::OnEnd() {}

void Level_Select_Class::Update(float) {}
