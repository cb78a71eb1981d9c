// Level 2 "LevelSelect": the veil, the backdrop and level strip, the mode
// and level pickers, and the stored best result of the choice (five digits
// and three stars).
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

namespace {

// Layer 0 of the level: one blank sprite stretched by Scale(400, 300) and set to opacity 0, so it
// starts fully transparent.
LayerTable HudLayer() {
  return {
      Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Scale(400, 300).Opacity(0),
  };
}

LayerTable SelectLayer() {
  // One Animation value is shared by the five Score sprites; Star1 to Star3 share `star` the same
  // way.
  const Animation digits = Strip("Blue_Digits.png", 4, 3, 10, 1.0f);
  // Shared by UpDownArrow and LeftRightArrow; the second is turned by Rotation(90), so one strip
  // serves both directions.
  const Animation arrows = Strip("UpDown_Arrows.png", 2, 2, 3, 0.2f);
  const Animation star = Strip("Star.png", 1, 1, 1, 1.0f);
  // Indicator, thumbnail, score and star sprites are built with Play(false) and Loop(false), so
  // they hold one frame instead of animating. LevelIndicator alone starts on Frame(1). The score
  // digits sit 34 units apart, from x 206 to 342.
  return {
      Sprite("BackgroundFill", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Z(-5).Scale(400, 300).Colour(0, 0, 0, 1),
      Sprite("LevelStrip", 33, {Strip("Level_Strip.png", 1, 1, 1, 1.0f)}).At(308, -6).Z(-0.2f).Opacity(0.5f),
      Sprite("LevelSelectBG", 34, {Strip("Level_Select_BG.png", 1, 1, 1, 1.0f)}).Z(-0.1f),
      Sprite("UpDownArrow", 35, {arrows}).At(-110, -168),
      Sprite("SelectMode", 36, {Strip("Select_Mode.png", 3, 2, 6, 0.25f)}).At(-240, 178),
      Sprite("SelectLevel", 37, {Strip("Select_Level.png", 3, 2, 6, 0.25f)}).At(-240, -164).Scale(1.2f),
      Sprite("ModeIndicator", 38, {Strip("Mode_Indicator.png", 2, 2, 4, 1.0f)}).At(-1, 177).Play(false).Loop(false),
      Sprite("LevelIndicator", 39, {Strip("Level_Indicator.png", 3, 2, 6, 1.0f)})
          .At(1, -152).Play(false).Loop(false).Frame(1),
      Sprite("SelectedThumbnail", 40, {Strip("Selected_Thumbnail.png", 2, 2, 4, 1.0f)})
          .At(0, -5).Play(false).Loop(false),
      Sprite("Score1", 2, {digits}).At(206, -163).Scale(0.75f).Play(false).Loop(false),
      Sprite("Score2", 2, {digits}).At(240, -163).Scale(0.75f).Play(false).Loop(false),
      Sprite("Score3", 2, {digits}).At(274, -163).Scale(0.75f).Play(false).Loop(false),
      Sprite("Score4", 2, {digits}).At(308, -163).Scale(0.75f).Play(false).Loop(false),
      Sprite("Score5", 2, {digits}).At(342, -163).Scale(0.75f).Play(false).Loop(false),
      Sprite("Star1", 41, {star}).At(235, -213).Scale(0.5f).Play(false).Loop(false),
      Sprite("Star2", 41, {star}).At(275, -213).Scale(0.5f).Play(false).Loop(false),
      Sprite("Star3", 41, {star}).At(315, -213).Scale(0.5f).Play(false).Loop(false),
      Sprite("LeftRightArrow", 35, {arrows}).At(0, 123).Rotation(90),
  };
}

}  // namespace

// The tables are built on the first call, as function-local statics, and are then returned by
// reference. Index 0 is the HUD layer, 1 the select layer and 2 is empty. `layer` must be below
// kLayerCount because the index is not checked.
const LayerTable& LevelSelectTable(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {HudLayer(), SelectLayer(), {}};
  return tables[layer];
}

}  // namespace LevelContent
