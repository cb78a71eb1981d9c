// The game's own classes without a window: the class registrations, the
// level and platform-type files, the best-results files, and the sprites'
// constructors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "framework/Tandrel_Level.h"
#include "framework/Tandrel_Sprite.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CGameLvl.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_CursorClass.h"

namespace {

// ---- The registry ----

struct GameClass {
  const char* name;
  bool sprite;  // else a level
};

const GameClass kGameClasses[] = {
    {"CDesPlat", true},        {"CGameLvl", false},          {"CItem", true},
    {"CPlatform", true},       {"CPlayer", true},            {"CreditsClass", false},
    {"CTutorialClass1", false}, {"CursorClass", true},       {"Level_Select_Class", false},
    {"LoadingClass", false},   {"MenuClass", false},         {"OptionClass", false},
    {"SplashClass", false},    {"StallLvl", false},          {"WinLevelClass", false},
};

TEST(GameRegistry, EveryGameClassIsCreatedByItsName) {
  for (const GameClass& c : kGameClasses) {
    SCOPED_TRACE(c.name);
    Core::SmartPointer<Core::Object> object(Core::ClassRegistry::CreateObject(c.name));
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->GetClassName(), c.name);
    if (c.sprite) {
      EXPECT_NE(dynamic_cast<Tandrel::Sprite*>(object.Get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<Tandrel::Level*>(object.Get()), nullptr);
    }
  }
  // MyGame and the level factory are not registered.
  EXPECT_FALSE(Core::ClassRegistry::IsRegistered("MyGame"));
  EXPECT_FALSE(Core::ClassRegistry::IsRegistered("MyLevelFactory"));
}

// The constructors the level builders call, and the copies Clone makes.
TEST(GameSprites, BuiltFromAnimationsAndClonedWithTheirOwnFieldsFresh) {
  const std::vector<Tandrel::SpriteAnimation*> none;
  Core::SmartPointer<CPlayer> player(new ("Game_test", __LINE__) CPlayer(none));
  Core::SmartPointer<CPlatform> platform(new ("Game_test", __LINE__) CPlatform(none));
  Core::SmartPointer<CItem> item(new ("Game_test", __LINE__) CItem(none));
  Core::SmartPointer<CDesPlat> remnant(new ("Game_test", __LINE__) CDesPlat(none));
  Core::SmartPointer<CursorClass> cursor(new ("Game_test", __LINE__) CursorClass(none));

  player->SetPoint(Math::Point2D(3.0f, 4.0f));
  player->SetName("Player");
  Core::SmartPointer<CPlayer> playerCopy(player->Clone());
  EXPECT_EQ(playerCopy->GetName(), "Player");
  EXPECT_EQ(playerCopy->GetPoint(), Math::Point2D());

  platform->SetSlideOffset(Math::Vector2D(5.0f, 6.0f));
  Core::SmartPointer<CPlatform> platformCopy(platform->Clone());
  EXPECT_EQ(platformCopy->GetSlideOffset(), Math::Vector2D());
  EXPECT_TRUE(platformCopy->GetPoints().empty());

  item->SetPoint(Math::Point2D(1.0f, 1.0f));
  Core::SmartPointer<CItem> itemCopy(item->Clone());
  EXPECT_EQ(itemCopy->GetPoint(), Math::Point2D());

  remnant->SetDepth(7.0f);
  remnant->SetApproachFactor(0.5f);
  remnant->SetVanishAtAnimationEnd(true);
  Core::SmartPointer<CDesPlat> remnantCopy(remnant->Clone());
  EXPECT_EQ(remnantCopy->GetDepth(), 1.0f);
  EXPECT_EQ(remnantCopy->GetScale(), 1.0f);
  EXPECT_EQ(remnantCopy->GetApproachFactor(), 0.0f);
  EXPECT_FALSE(remnantCopy->GetVanishAtAnimationEnd());
  EXPECT_STREQ(Core::SmartPointer<CursorClass>(cursor->Clone())->GetClassName(), "CursorClass");
}

}  // namespace
