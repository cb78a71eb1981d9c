/*
 * Holds one row per animation of each collision actor and turns those rows into collision actors.
 * BuildCollisionActor scans the whole table for the rows of actor k, in table order. It makes one
 * animation per row and one frame per counted frame, and gives each frame the rectangle
 * FrameRectangle computes from the row's sizes. GetActorAnimations hands out the same static table
 * read-only, so every reader sees these rows.
 */
#include "levels/Zorvane_CollisionActors.h"

#include <iterator>

#include "collision/Collision_Actor.h"

namespace LevelContent {

namespace {

// actor, strip, frames, width, height[, frame 0's width, height]
const ActorAnimation kActorAnimations[] = {
    {0, "Sidebar", 1, 134, 600, 0, 0},
    {1, "AbilityNotification", 1, 340, 100, 0, 0},
    {2, "Blue_Digits", 10, 50, 50, 0, 0},
    {3, "StarSprite", 1, 128, 128, 0, 0},
    {4, "HealthSymbol", 1, 128, 128, 0, 0},
    {5, "HealthMeter", 6, 512, 128, 0, 0},
    {6, "ScoreTitle", 1, 142, 58, 0, 0},
    {7, "PowerFill", 1, 392, 38, 0, 0},
    {8, "TimeSymbol", 1, 32, 64, 0, 0},
    {9, "HealthFrame", 1, 170, 300, 0, 0},
    {10, "blank", 1, 2, 2, 0, 0},
    {11, "ResumeBtn", 2, 400, 80, 0, 0},
    {12, "QuitBtn", 2, 400, 80, 0, 0},
    {13, "Pause_Glow", 24, 640, 240, 0, 0},
    {14, "RestartBtn", 2, 400, 80, 0, 0},
    {15, "PauseBG", 1, 640, 500, 0, 0},
    {16, "Background_Sprite", 2, 800, 600, 0, 0},
    {17, "Glow_Sprite", 9, 600, 600, 0, 0},
    {18, "Player_Sprite", 12, 64, 64, 0, 0},
    {18, "Player_Disintegrate", 11, 128, 128, 0, 0},
    {19, "Destroyed_Sprite", 12, 512, 512, 0, 0},
    {19, "Square_Des", 9, 600, 600, 0, 0},
    {20, "Level_Cue_Sprite", 2, 600, 600, 0, 0},
    {21, "Time_Item", 24, 128, 128, 0, 0},
    {21, "Star_Item", 24, 128, 128, 0, 0},
    {22, "DamagedFrame", 1, 800, 600, 0, 0},
    {23, "Large_Hourglass", 1, 64, 128, 0, 0},
    {24, "Shadow", 1, 64, 64, 0, 0},
    {25, "Tunnel_Light", 23, 282, 445, 282, 444},
    {26, "Lined_Plat", 1, 512, 512, 0, 0},
    {26, "Square_Lined", 1, 600, 600, 0, 0},
    {26, "Platform", 1, 512, 512, 0, 0},
    {26, "Square_Platform", 1, 600, 600, 0, 0},
    {26, "Final_Circle", 12, 512, 512, 0, 0},
    {26, "Final_Square", 6, 600, 600, 0, 0},
    {27, "MainMenu", 1, 800, 600, 0, 0},
    {28, "Play_Button", 2, 248, 64, 0, 0},
    {29, "Credits_Button", 2, 307, 60, 306, 60},
    {30, "Exit_Button", 2, 219, 62, 218, 62},
    {31, "HowToPlay_Button", 2, 464, 64, 0, 0},
    {32, "Options_Button", 2, 326, 62, 0, 0},
    {33, "Level_Strip", 1, 800, 184, 0, 0},
    {34, "Level_Select_BG", 1, 800, 600, 0, 0},
    {35, "UpDown_Arrows", 3, 50, 60, 0, 0},
    {36, "Select_Mode", 6, 224, 70, 0, 0},
    {37, "Select_Level", 6, 170, 70, 0, 0},
    {38, "Mode_Indicator", 4, 274, 70, 0, 0},
    {39, "Level_Indicator", 6, 170, 70, 0, 0},
    {40, "Selected_Thumbnail", 4, 210, 210, 0, 0},
    {41, "Star", 1, 128, 128, 0, 0},
    {42, "LoadingScreen", 1, 400, 70, 0, 0},
    {43, "Win_BG", 1, 800, 600, 0, 0},
    {44, "MainMenu_On", 2, 450, 56, 0, 0},
    {45, "Nextlevel_On", 4, 454, 48, 0, 0},
    {46, "Yellow_Digits", 10, 50, 50, 0, 0},
    {47, "NextLevel_Off", 1, 454, 49, 0, 0},
    {48, "MainMenu_Off", 1, 450, 56, 0, 0},
    {49, "Player_Sprite", 12, 64, 64, 0, 0},
    {50, "Tutorial1", 2, 800, 600, 0, 0},
    {50, "Tutorial2", 2, 800, 600, 0, 0},
    {51, "OptionBG", 1, 800, 600, 0, 0},
    {52, "BGM_Selected", 2, 450, 66, 0, 0},
    {53, "SFX_Selected", 2, 375, 56, 374, 56},
    {54, "Fullscreen_Selected", 2, 464, 66, 0, 0},
    {55, "Slider", 2, 80, 60, 0, 0},
    {56, "Fullscreen_Indicator", 2, 50, 50, 0, 0},
    {57, "Credits", 1, 800, 600, 0, 0},
    {58, "Team_Splash", 1, 800, 600, 0, 0},
    {59, "Tandrel_Splash", 1, 600, 134, 0, 0},
    {60, "Corvath_Splash", 1, 600, 146, 0, 0},
};

}  // namespace

// Writes the row count (70) through count, which must not be null, and returns the table itself.
// The pointer stays valid for the whole program because the table is static.
const ActorAnimation* GetActorAnimations(int32_t* count) {
  *count = static_cast<int32_t>(std::size(kActorAnimations));
  return kActorAnimations;
}

// Integer halving puts an odd extra unit to the right and downward. A 307 x 60 frame gives left
// -153, right 154, top 30 and bottom -30, and a 282 x 445 frame gives top 222 and bottom -223.
Collision2D::KelRect FrameRectangle(int32_t width, int32_t height) {
  const int32_t left = -(width / 2);
  const int32_t top = height / 2;
  // The arguments go top, left, right, bottom, with y growing upward so bottom lies below top.
  return Collision2D::KelRect(static_cast<float>(top), static_cast<float>(left), static_cast<float>(left + width),
                              static_cast<float>(top - height));
}

Collision2D::CollisionActor* BuildCollisionActor(int32_t k) {
  // Any k outside 0 to kCollisionActorCount - 1 gets no actor at all, not an empty one.
  if (k < 0 || k >= kCollisionActorCount) return nullptr;
  auto* actor = new ("Zorvane_CollisionActors", __LINE__) Collision2D::CollisionActor();
  // An actor's animations follow table order, so the actor's animation i is its i-th row; actor
  // 26's six rows follow the order of PlatformAnimations. The strip name is not read here, so only
  // that order ties the two together. A k with no rows yields an actor with no animations.
  for (const ActorAnimation& row : kActorAnimations) {
    if (row.actor != k) continue;
    auto* animation = new ("Zorvane_CollisionActors", __LINE__) Collision2D::CollisionAnimation();
    // A frame count of zero or less leaves the animation with no frames.
    for (int32_t f = 0; f < row.frames; ++f) {
      auto* frame = new ("Zorvane_CollisionActors", __LINE__) Collision2D::CollisionFrame();
      // Only frame 0 can differ: Tunnel_Light's frame 0 is 282 x 444, and its other 22 frames are
      // 282 x 445.
      frame->SetBoundingRectangle(FrameRectangle(row.FrameWidth(f), row.FrameHeight(f)), true);
      animation->AddCollisionFrame(frame);
    }
    actor->AddCollisionAnimation(animation);
  }
  return actor;
}

}  // namespace LevelContent
