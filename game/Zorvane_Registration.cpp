// Start-up registration of the game's fifteen level and sprite classes:
// before main runs, each enters the class registry under the name its
// GetClassName returns, with a create function that makes a default
// object. One unit, so that the order is the list's; the engine archive is
// linked whole, so nothing has to name this unit.
#include "core/Core_ClassRegistry.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_CTutorialClass1.h"
#include "game/Zorvane_CreditsClass.h"
#include "game/Zorvane_CursorClass.h"
#include "game/Zorvane_Level_Select_Class.h"
#include "game/Zorvane_LoadingClass.h"
#include "game/Zorvane_MenuClass.h"
#include "game/Zorvane_OptionClass.h"
#include "game/Zorvane_SplashClass.h"
#include "game/Zorvane_StallLvl.h"
#include "game/Zorvane_WinLevelClass.h"

namespace {

const Core::ClassRegistration s_gameClasses[] = {
    {"CDesPlat", &CDesPlat::Create},
    {"CGameLvl", &CGameLvl::Create},
    {"CItem", &CItem::Create},
    {"CPlatform", &CPlatform::Create},
    {"CPlayer", &CPlayer::Create},
    {"CreditsClass", &CreditsClass::Create},
    {"CTutorialClass1", &CTutorialClass1::Create},
    {"CursorClass", &CursorClass::Create},
    {"Level_Select_Class", &Level_Select_Class::Create},
    {"LoadingClass", &LoadingClass::Create},
    {"MenuClass", &MenuClass::Create},
    {"OptionClass", &OptionClass::Create},
    {"SplashClass", &SplashClass::Create},
    {"StallLvl", &StallLvl::Create},
    {"WinLevelClass", &WinLevelClass::Create},
};

}  // namespace
