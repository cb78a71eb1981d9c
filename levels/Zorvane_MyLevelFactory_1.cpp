// Level 1 "MainMenu": the veil, the menu picture and the highlight of each
// of the five entries (only "PlayButton" shown at first).
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

namespace {

LayerTable HudLayer() {
  return {
      Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Scale(400, 300),
  };
}

LayerTable MenuLayer() {
  return {
      Sprite("MenuBG", 27, {Strip("MainMenu.png", 1, 1, 1, 1.0f)}),
      Sprite("PlayButton", 28, {Strip("Play_Button.png", 2, 1, 2, 0.3f)}).At(-226, 77),
      Sprite("CreditsButton", 29, {Strip("Credits_Button.png", 2, 1, 2, 0.3f)}).At(-197, -104).Visible(false),
      Sprite("ExitButton", 30, {Strip("Exit_Button.png", 2, 1, 2, 0.3f)}).At(-241, -164).Visible(false),
      Sprite("HowToPlayButton", 31, {Strip("HowToPlay_Button.png", 2, 1, 2, 0.3f)}).At(-118, 16).Visible(false),
      Sprite("OptionsButton", 32, {Strip("Options_Button.png", 2, 1, 2, 0.3f)}).At(-187, -44).Visible(false),
  };
}

}  // namespace

const LayerTable& MainMenuTable(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {HudLayer(), MenuLayer(), {}};
  return tables[layer];
}

}  // namespace LevelContent
