// Level 6 "OptionMenu": the veil, the options picture, the highlight of each
// line (effects first), the two volume knobs and the full-screen indicator.
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

namespace {

LayerTable HudLayer() {
  return {
      Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Scale(400, 300),
  };
}

LayerTable OptionsLayer() {
  const Animation slider = Strip("Slider.png", 2, 1, 2, 0.3f);
  return {
      Sprite("OptionBG", 51, {Strip("OptionBG.png", 1, 1, 1, 1.0f)}),
      Sprite("BG_Sel", 52, {Strip("BGM_Selected.png", 2, 1, 2, 0.3f)}).At(-121, -43).Visible(false),
      Sprite("SFX_Sel", 53, {Strip("SFX_Selected.png", 2, 1, 2, 0.3f)}).At(-157.5f, 104),
      Sprite("Full_Sel", 54, {Strip("Fullscreen_Selected.png", 2, 1, 2, 0.3f)}).At(-114.1f, -188).Visible(false),
      Sprite("SFX_Slider", 55, {slider}).At(235, 30),
      Sprite("BG_Slider", 55, {slider}).At(-175, -114),
      Sprite("Full_Tog", 56, {Strip("Fullscreen_Indicator.png", 2, 1, 2, 1.0f)}).At(142, -185).Play(false),
  };
}

}  // namespace

const LayerTable& OptionMenuTable(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {HudLayer(), OptionsLayer(), {}};
  return tables[layer];
}

}  // namespace LevelContent
