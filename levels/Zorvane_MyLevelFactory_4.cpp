// Level 4 "WinLevel", the results screen: the veil, the looping jingle, the
// score and total digits, three stars, the two choices in their plain and
// highlighted forms, and the fireworks template that each counted star
// copies.
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

namespace {

// The settings are built once by an immediately invoked lambda and returned by reference to the
// same static object; ResultsLayer's FireworksPS row takes them from here. Fields not set below
// keep their ParticleSettings defaults.
const ParticleSettings& Fireworks() {
  static const ParticleSettings settings = [] {
    ParticleSettings s;
    s.texture = "Particle_Texture.png";
    s.count = 64;
    s.size = 256.0f;
    s.gravity = Math::Vector2D(0.0f, -9.8f);
    s.position = Math::Point2D(-600.0f, 0.0f);
    s.recycle = true;
    // Both bounds are equal, so the rate does not vary: 128 either way.
    s.emissionRate[0] = s.emissionRate[1] = 128.0f;
    s.srcBlend = 6;
    s.dstBlend = 7;
    // Start colours range from opaque white to opaque (1, 0.8, 0). Both end colours are white with
    // alpha 0, so every particle ends transparent.
    s.startColour[0] = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
    s.startColour[1] = Math::Color(1.0f, 0.8f, 0.0f, 1.0f);
    s.endColour[0] = s.endColour[1] = Math::Color(1.0f, 1.0f, 1.0f, 0.0f);
    // Both bounds are 1.0, so every particle lives the same time.
    s.particleLife[0] = s.particleLife[1] = 1.0f;
    // High bound first, as designed: a particle's speed lies between them.
    s.speed[0] = 50.0f;
    s.speed[1] = 30.0f;
    s.direction = 0;
    // Index 0 holds 0.2 and index 1 holds 0.4 for both start and end, so the start and end scale
    // ranges are the same.
    s.startScale[0] = s.endScale[0] = Math::Vector2D(0.2f, 0.2f);
    s.startScale[1] = s.endScale[1] = Math::Vector2D(0.4f, 0.4f);
    s.localCoordinates = true;
    s.warmUp = 0.0f;
    return s;
  }();
  return settings;
}

// Same blank, stretched sprite as the other menus, but no Opacity call, so it keeps its default
// opacity.
LayerTable HudLayer() {
  return {
      Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Scale(400, 300),
  };
}

// `blue` is shared by the four ScoreDigit sprites, 45 units apart from x 105 to 240, and `yellow`
// by the five Total sprites, from x 60 to 240. The stars are listed Star2, Star3, Star1 but placed
// left to right as Star1 (120), Star2 (170), Star3 (220), all at opacity 0.3.
LayerTable ResultsLayer() {
  const Animation blue = Strip("Blue_Digits.png", 4, 3, 10, 1.0f);
  const Animation yellow = Strip("Yellow_Digits.png", 4, 3, 10, 1.0f);
  const Animation star = Strip("Star.png", 1, 1, 1, 1.0f);
  return {
      Sound("Win_Sound", "Win_1.wav", true),
      Sprite("background", 43, {Strip("Win_BG.png", 1, 1, 1, 1.0f)}),
      Sprite("mainmenu_on", 44, {Strip("MainMenu_On.png", 2, 1, 2, 0.25f)}).At(0, -227),
      Sprite("nextlevel_on", 45, {Strip("Nextlevel_On.png", 2, 2, 4, 0.15f)}).At(2, -178),
      Sprite("ScoreDigit1", 2, {blue}).At(105, 6).Play(false).Loop(false),
      Sprite("ScoreDigit2", 2, {blue}).At(150, 6).Play(false).Loop(false),
      Sprite("ScoreDigit3", 2, {blue}).At(195, 6).Play(false).Loop(false),
      Sprite("ScoreDigit4", 2, {blue}).At(240, 6).Play(false).Loop(false),
      Sprite("Total1", 46, {yellow}).At(60, -108).Play(false).Loop(false),
      Sprite("Total2", 46, {yellow}).At(105, -108).Play(false).Loop(false),
      Sprite("Total3", 46, {yellow}).At(150, -108).Play(false).Loop(false),
      Sprite("Total4", 46, {yellow}).At(195, -108).Play(false).Loop(false),
      Sprite("Total5", 46, {yellow}).At(240, -108).Play(false).Loop(false),
      Sprite("nextlevel_off", 47, {Strip("NextLevel_Off.png", 1, 1, 1, 1.0f)}).At(2, -178),
      Sprite("mainmenu_off", 48, {Strip("MainMenu_Off.png", 1, 1, 1, 1.0f)}).At(0, -227),
      Sprite("Star2", 41, {star}).At(170, -53).Z(0.2f).Scale(0.7f).Opacity(0.3f),
      Sprite("Star3", 41, {star}).At(220, -53).Z(0.2f).Scale(0.7f).Opacity(0.3f),
      Sprite("Star1", 41, {star}).At(120, -53).Z(0.2f).Scale(0.7f).Opacity(0.3f),
      Particles("FireworksPS", Fireworks()),
  };
}

}  // namespace

// Same pattern as the other level tables: built once, with layer 0 the HUD, layer 1 the results
// screen and layer 2 empty. `layer` must be below kLayerCount.
const LayerTable& WinLevelTable(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {HudLayer(), ResultsLayer(), {}};
  return tables[layer];
}

}  // namespace LevelContent
