// Level 3 "LoadingScreen": a backdrop and the loading picture, both in
// layer 1 (drawn with the world, not as HUD objects).
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

namespace {

LayerTable LoadingLayer() {
  return {
      Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Scale(400, 300),
      Sprite("Loading", 42, {Strip("LoadingScreen.png", 1, 1, 1, 1.0f)}).At(191, -261).Z(1),
  };
}

}  // namespace

const LayerTable& LoadingScreenTable(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {{}, LoadingLayer(), {}};
  return tables[layer];
}

}  // namespace LevelContent
