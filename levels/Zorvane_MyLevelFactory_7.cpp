// Level 7 "CreditsMenu": the veil and the credits picture.
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

const LayerTable& CreditsMenuTable(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {
      {Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Scale(400, 300)},
      {Sprite("Credits", 57, {Strip("Credits.png", 1, 1, 1, 1.0f)})},
      {},
  };
  return tables[layer];
}

}  // namespace LevelContent
