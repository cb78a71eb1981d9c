// Level 8 "SplashScreen": an opaque backdrop in layer 1 and the three logos
// on top of it, transparent until the splash screen fades them in.
#include "levels/Zorvane_LevelContent.h"

namespace LevelContent {

namespace {

LayerTable SplashLayer() {
  return {
      Sprite("Blank", 10, {Strip("blank.png", 1, 1, 1, 1.0f)}).Scale(400, 300),
      Sprite("TeamSplash", 58, {Strip("Team_Splash.png", 1, 1, 1, 1.0f)}).Z(0.1f).Opacity(0),
      Sprite("TandrelSplash", 59, {Strip("Tandrel_Splash.png", 1, 1, 1, 1.0f)}).Z(0.1f).Opacity(0),
      Sprite("CorvathSplash", 60, {Strip("Corvath_Splash.png", 1, 1, 1, 1.0f)}).Z(0.1f).Opacity(0),
  };
}

}  // namespace

const LayerTable& SplashScreenTable(uint32_t layer) {
  static const LayerTable tables[kLayerCount] = {{}, SplashLayer(), {}};
  return tables[layer];
}

}  // namespace LevelContent
