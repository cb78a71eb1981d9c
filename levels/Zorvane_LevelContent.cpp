/*
 * Supplies the building blocks of the level tables: chainable setters on ObjectRow, functions that
 * start a row of each class from its defaults, and the Strip helper. It also holds the shared
 * platform, item and remnant animation lists and the shared item particle settings. GetLayerTable
 * routes a level and layer to the per-level table functions.
 */
#include "levels/Zorvane_LevelContent.h"

#include <utility>

namespace LevelContent {

// Strips a trailing .png, compared case-sensitively. Tutorial1.png gives Tutorial1, while a.PNG or
// a name without the suffix comes back unchanged.
std::string Animation::Name() const {
  const std::string suffix = ".png";
  // The size check comes first, so for names shorter than four characters the compare never starts
  // before index 0.
  if (image.size() >= suffix.size() && image.compare(image.size() - suffix.size(), suffix.size(), suffix) == 0)
    return image.substr(0, image.size() - suffix.size());
  return image;
}

// Each setter returns the row itself so table entries chain, as in Sprite(...).At(-226,
// 77).Visible(false); a later call for the same field wins.
ObjectRow& ObjectRow::At(float x, float y) {
  position = Math::Point2D(x, y);
  return *this;
}
ObjectRow& ObjectRow::Z(float z) {
  zOrder = z;
  return *this;
}
ObjectRow& ObjectRow::Scale(float x, float y) {
  scale = Math::Vector2D(x, y);
  return *this;
}
ObjectRow& ObjectRow::Rotation(float degrees) {
  rotation = degrees;
  return *this;
}
ObjectRow& ObjectRow::Centre(float x, float y) {
  centre = Math::Point2D(x, y);
  return *this;
}
ObjectRow& ObjectRow::Opacity(float o) {
  opacity = o;
  return *this;
}
ObjectRow& ObjectRow::Play(bool on) {
  play = on;
  return *this;
}
ObjectRow& ObjectRow::Loop(bool on) {
  loop = on;
  return *this;
}
ObjectRow& ObjectRow::Visible(bool on) {
  visible = on;
  return *this;
}
ObjectRow& ObjectRow::Anim(int32_t index) {
  animation = index;
  return *this;
}
ObjectRow& ObjectRow::Frame(int32_t index) {
  frame = index;
  return *this;
}
// Also sets hasColour, which CreateSprite checks before applying the colour; assigning colour
// alone has no effect.
ObjectRow& ObjectRow::Colour(float r, float g, float b, float a) {
  hasColour = true;
  colour = Math::Color(r, g, b, a);
  return *this;
}
ObjectRow& ObjectRow::Collision(uint8_t type, float thickness, bool onIdle) {
  collisionType = type;
  collisionThickness = thickness;
  updateOnIdle = onIdle;
  return *this;
}

namespace {

// Fields not named here keep the ObjectRow defaults, and the animation list is moved in rather
// than copied.
ObjectRow SpriteOf(ObjectClass objectClass, const char* name, int32_t actor, std::vector<Animation> animations) {
  ObjectRow row;
  row.name = name;
  row.objectClass = objectClass;
  row.actor = actor;
  row.animations = std::move(animations);
  return row;
}

// Static, so the reference GetLayerTable returns for an unknown level or layer stays valid.
const LayerTable kEmpty;

}  // namespace

ObjectRow Sprite(const char* name, int32_t actor, std::vector<Animation> animations) {
  return SpriteOf(ObjectClass::kSprite, name, actor, std::move(animations));
}
ObjectRow Player(const char* name, int32_t actor, std::vector<Animation> animations) {
  return SpriteOf(ObjectClass::kPlayer, name, actor, std::move(animations));
}
ObjectRow Platform(const char* name, int32_t actor, std::vector<Animation> animations) {
  return SpriteOf(ObjectClass::kPlatform, name, actor, std::move(animations));
}
ObjectRow Item(const char* name, int32_t actor, std::vector<Animation> animations) {
  return SpriteOf(ObjectClass::kItem, name, actor, std::move(animations));
}
ObjectRow DesPlat(const char* name, int32_t actor, std::vector<Animation> animations) {
  return SpriteOf(ObjectClass::kDesPlat, name, actor, std::move(animations));
}

ObjectRow Sound(const char* name, const char* file, bool looping) {
  ObjectRow row;
  row.name = name;
  row.objectClass = ObjectClass::kSound;
  row.soundFile = file;
  row.looping = looping;
  return row;
}

// Only the address of the settings is stored, so they must outlive the row. ItemsParticles returns
// a function-local static, which does.
ObjectRow Particles(const char* name, const ParticleSettings& settings) {
  ObjectRow row;
  row.name = name;
  row.objectClass = ObjectClass::kParticles;
  row.particles = &settings;
  return row;
}

Animation Strip(const char* image, int32_t columns, int32_t rows, int32_t frames, float delay) {
  return Animation{image, columns, rows, frames, delay};
}

// The order and frame counts match actor 26's rows in the collision table, because collision
// animation i is paired by position with sprite animation i.
std::vector<Animation> PlatformAnimations() {
  return {Strip("Lined_Plat.png", 1, 1, 1, 1.0f),     Strip("Square_Lined.png", 1, 1, 1, 1.0f),
          Strip("Platform.png", 1, 1, 1, 1.0f),       Strip("Square_Platform.png", 1, 1, 1, 1.0f),
          Strip("Final_Circle.png", 4, 3, 12, 0.1f),  Strip("Final_Square.png", 3, 2, 6, 0.1f)};
}

std::vector<Animation> ItemAnimations() {
  // Each 5 x 5 grid holds 25 cells, of which 24 are shown, matching the 24-frame Time_Item and
  // Star_Item rows of the collision table.
  return {Strip("Time_Item.png", 5, 5, 24, 0.06f), Strip("Star_Item.png", 5, 5, 24, 0.03f)};
}

std::vector<Animation> DestroyedAnimations() {
  return {Strip("Destroyed_Sprite.png", 4, 3, 12, 0.07f), Strip("Square_Des.png", 3, 3, 9, 0.08f)};
}

const ParticleSettings& ItemsParticles() {
  // Built once on the first call and shared afterwards. Start colours range from cyan to yellow
  // and both end colours are white at alpha 0. Start and end scales are both 0.2.
  static const ParticleSettings settings = [] {
    ParticleSettings s;
    s.texture = "Particle_Texture.png";
    s.count = 64;
    s.size = 256.0f;
    s.gravity = Math::Vector2D(0.0f, 0.0f);
    s.position = Math::Point2D(-600.0f, 90.0f);
    s.recycle = true;
    s.emissionRate[0] = s.emissionRate[1] = 128.0f;
    s.srcBlend = 6;
    s.dstBlend = 7;
    s.startColour[0] = Math::Color(0.0f, 1.0f, 1.0f, 1.0f);
    s.startColour[1] = Math::Color(1.0f, 1.0f, 0.0f, 1.0f);
    s.endColour[0] = s.endColour[1] = Math::Color(1.0f, 1.0f, 1.0f, 0.0f);
    s.particleLife[0] = s.particleLife[1] = 1.0f;
    s.speed[0] = s.speed[1] = 50.0f;
    s.direction = 0;
    s.startScale[0] = s.startScale[1] = Math::Vector2D(0.2f, 0.2f);
    s.endScale[0] = s.endScale[1] = Math::Vector2D(0.2f, 0.2f);
    s.localCoordinates = true;
    s.warmUp = 0.0f;
    return s;
  }();
  return settings;
}

const LayerTable& GetLayerTable(uint32_t level, uint32_t layer) {
  // The layer is checked before the level, so the per-level functions only ever see layers 0 to 2.
  if (layer >= kLayerCount) return kEmpty;
  switch (level) {
    case 0: return GameLevelTable(layer);
    case 1: return MainMenuTable(layer);
    case 2: return LevelSelectTable(layer);
    case 3: return LoadingScreenTable(layer);
    case 4: return WinLevelTable(layer);
    case 5: return TutorialLevel1Table(layer);
    case 6: return OptionMenuTable(layer);
    case 7: return CreditsMenuTable(layer);
    case 8: return SplashScreenTable(layer);
    default: return kEmpty;  // 9 "Stall" has no objects
  }
}

}  // namespace LevelContent
