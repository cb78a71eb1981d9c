// Level 5 "TutorialLevel1": the play level's HUD and pause overlay, and a
// playing field like the game level's with its own sounds, a player with
// one animation and the instruction pages.
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

namespace {

// The four score digits are 32 units apart, at x 285, 317, 349 and 381. ScoreDigit1 comes after
// the stars in the table, but it is the leftmost digit. The pause rows use Z 2 to 2.1, which puts
// them above the blank at 1.3 and the health frame at 1.2. Both blanks are red with opacity 0.
LayerTable HudLayer() {
  const Animation digits = Strip("Blue_Digits.png", 4, 3, 10, 1.0f);
  // Unlike the menus' Star.png, this HUD uses StarSprite.png. Star0 is the rightmost star (x 374);
  // each next star sits 41 units further left.
  const Animation star = Strip("StarSprite.png", 1, 1, 1, 1.0f);
  return {
      Sprite("Sidebar", 0, {Strip("Sidebar.png", 1, 1, 1, 1.0f)}).At(333, 0),
      Sprite("AbilityNotification", 1, {Strip("AbilityNotification.png", 1, 1, 1, 1.0f)}).At(-64, 340),
      Sprite("ScoreDigit2", 2, {digits}).At(317, -234).Z(0.1f).Scale(0.75f).Play(false).Loop(false),
      Sprite("ScoreDigit3", 2, {digits}).At(349, -234).Z(0.1f).Scale(0.75f).Play(false).Loop(false),
      Sprite("ScoreDigit4", 2, {digits}).At(381, -234).Z(0.1f).Scale(0.75f).Play(false).Loop(false),
      Sprite("HealthSymbol", 4, {Strip("HealthSymbol.png", 1, 1, 1, 1.0f)}).At(367, 25).Z(0.1f).Scale(0.5f),
      Sprite("ScoreTitle", 6, {Strip("ScoreTitle.png", 1, 1, 1, 1.0f)}).At(334, -273).Z(0.1f),
      Sprite("PowerFill", 7, {Strip("PowerFill.png", 1, 1, 1, 1.0f)}).At(300, -15).Z(0.1f).Rotation(90).Centre(-90, 0),
      Sprite("TimeSymbol", 8, {Strip("TimeSymbol.png", 1, 1, 1, 1.0f)}).At(300, 28).Z(0.1f),
      Sprite("Star0", 3, {star}).At(374, -192).Z(0.1f).Scale(0.5f),
      Sprite("Star1", 3, {star}).At(333, -192).Z(0.1f).Scale(0.5f),
      Sprite("Star2", 3, {star}).At(292, -192).Z(0.1f).Scale(0.5f),
      Sprite("ScoreDigit1", 2, {digits}).At(285, -234).Z(0.1f).Scale(0.75f).Play(false).Loop(false),
      Sprite("HealthMeter", 5, {Strip("HealthMeter.png", 3, 2, 6, 1.0f)})
          .At(365, 166).Z(1).Scale(0.5f).Rotation(90).Play(false).Loop(false),
      Sprite("HealthFrame", 9, {Strip("HealthFrame.png", 1, 1, 1, 1.0f)}).At(333, 131).Z(1.2f),
      Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Z(1.3f).Scale(400, 300).Opacity(0).Colour(1, 0, 0, 1),
      Sprite("Pause_Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Z(2).Scale(400, 300).Opacity(0).Colour(1, 0, 0, 1),
      Sprite("Resume_BTN", 11, {Strip("ResumeBtn.png", 2, 1, 2, 0.3f)}).Z(2.1f),
      Sprite("Quit_BTN", 12, {Strip("QuitBtn.png", 2, 1, 2, 0.3f)}).At(0, -152).Z(2.1f),
      Sprite("Pause_Glow", 13, {Strip("Pause_Glow.png", 3, 8, 24, 0.1f)}).At(0, 150).Z(2.1f),
      Sprite("Restart_BTN", 14, {Strip("RestartBtn.png", 2, 1, 2, 0.3f)}).At(-1, -77).Z(2.1f),
      // Just under its buttons and title, which would otherwise share its depth
      // and could be drawn beneath it.
      Sprite("Pause_BG", 15, {Strip("PauseBG.png", 1, 1, 1, 1.0f)}).Z(2.05f),
  };
}

// The fixed rows come from an initializer list. Item and platform rows are then appended in loops,
// so the table order is exactly the order written here.
LayerTable PlayLayer() {
  const Animation tunnel = Strip("Tunnel_Light.png", 5, 5, 23, 0.05f);
  // Shared by the four tunnel lights. Each light sits about 141 units from the centre and is
  // turned to its side: right 0, left 180, up -90, down 90.
  LayerTable rows = {
      Sound("Plat_Col_Sound", "LandsOnPlatforms_0.wav", false),
      Sound("Hour_Item_Sound", "Collect_Hourgalss_0.wav", false),
      Sound("Star_Item_Sound", "Collect_Stars_0.wav", false),
      Sound("Time_Slow_Sound", "Time_SlowsDown_0.wav", false),
      Sound("Final_Plat_Col_Sound", "LandsOnFINAL_Platform_0.wav", false),
      Sound("Player_Death_Sound", "PlayerDisintegrates_0.wav", false),
      Sprite("Background", 16, {Strip("Background_Sprite.png", 2, 1, 2, 1.0f)}).Z(-0.1f).Play(false).Loop(false),
      Sprite("Glow", 17, {Strip("Glow_Sprite.png", 3, 3, 9, 0.2f)}).Z(-0.05f),
      Player("Player", 49, {Strip("Player_Sprite.png", 4, 3, 12, 0.06f)}).Collision(1, 1, true).Colour(1, 1, 1, 1),
      DesPlat("Destroyed", 19, DestroyedAnimations()).Loop(false).Visible(false),
      Sprite("LevelCue", 20, {Strip("Level_Cue_Sprite.png", 2, 1, 2, 1.0f)}).Play(false).Loop(false),
  };
  // Five hidden items share id 21 and one ItemAnimations() set. They go in listed order, Item0 to
  // Item4.
  for (const char* name : {"Item0", "Item1", "Item2", "Item3", "Item4"})
    rows.push_back(Item(name, 21, ItemAnimations()).Visible(false));
  rows.push_back(Sprite("DamagedFrame", 22, {Strip("DamagedFrame.png", 1, 1, 1, 1.0f)}).Opacity(0));
  rows.push_back(Sprite("ItemAnimSprite", 23, {Strip("Large_Hourglass.png", 1, 1, 1, 1.0f)}).At(-493, 9));
  rows.push_back(Sprite("Shadow", 24, {Strip("Shadow.png", 1, 1, 1, 1.0f)}));
  rows.push_back(Sprite("TunnelLightRight", 25, {tunnel}).At(141, 0));
  rows.push_back(Sprite("TunnelLightLeft", 25, {tunnel}).At(-142, 0).Rotation(180));
  rows.push_back(Sprite("TunnelLightUp", 25, {tunnel}).At(0, -141).Rotation(-90));
  rows.push_back(Sprite("TunnelLightDown", 25, {tunnel}).At(0, 142).Rotation(90));
  // The platforms are appended as Plat1, Plat0, Plat2, Plat3, Plat4, so the table does not run in
  // numeric order. Each one starts stopped on Anim(2) at Z 0.1, with the same Collision arguments.
  for (const char* name : {"Plat1", "Plat0", "Plat2", "Plat3", "Plat4"})
    rows.push_back(
        Platform(name, 26, PlatformAnimations()).Collision(1, 10, true).Z(0.1f).Colour(1, 1, 1, 1).Anim(2).Play(false));
  // It carries two animations, one per tutorial picture, and Anim(1) picks the one it starts on.
  // It stays stopped and non-looping. Z 30 puts it in front of the other rows in this layer.
  rows.push_back(Sprite("TutorialImg", 50, {Strip("Tutorial1.png", 2, 1, 2, 1.0f), Strip("Tutorial2.png", 2, 1, 2, 1.0f)})
                     .At(70, -3).Z(30).Anim(1).Play(false).Loop(false));
  // The particle system is the last row of the layer.
  rows.push_back(Particles("ItemsPS", ItemsParticles()));
  return rows;
}

}  // namespace

// Built once on the first call: HUD in layer 0, playing field in layer 1, layer 2 empty. `layer`
// must be below kLayerCount.
const LayerTable& TutorialLevel1Table(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {HudLayer(), PlayLayer(), {}};
  return tables[layer];
}

}  // namespace LevelContent
