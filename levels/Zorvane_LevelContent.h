// The content of the game's ten levels as data: for each level and each of
// its three layers (0 the HUD layer, 1 "layer1", 2 "layer2") one table of
// object rows in creation order. One generic creator (Zorvane_LevelBuilder)
// turns every row into its object; nothing is written per object.
//
// A row starts from the defaults of the builders' column table (opacity 1,
// playing, looping, visible, scale 1, frame 0 of animation 0, collision
// type 0 with thickness 4, no colour) and the table sets what differs, with
// the setters below, in the order of the object tables' columns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "math/Math_Color.h"
#include "math/Math_Vector2D.h"

namespace LevelContent {

enum class ObjectClass : int32_t {
  kSprite,    // Tandrel::Sprite
  kPlayer,    // CPlayer
  kPlatform,  // CPlatform (with a rigid body)
  kItem,      // CItem
  kDesPlat,   // CDesPlat
  kSound,     // Tandrel::Sound
  kParticles  // Tandrel::ParticleSystem
};

// One animation strip: the image (in Resources/Animations) cut into a grid
// of columns x rows cells, of which the first `frames` are shown, `delay`
// seconds each. The animation is named after the image without ".png".
struct Animation {
  std::string image;
  int32_t columns = 1;
  int32_t rows = 1;
  int32_t frames = 1;
  float delay = 1.0f;

  std::string Name() const;
};

// A particle system as the builders make it: a point emitter, the pool and
// the particle settings, each pair a range drawn per particle.
struct ParticleSettings {
  std::string texture;  // in Resources/ParticleSystems
  int32_t count = 0;
  float size = 0.0f;
  Math::Vector2D gravity;
  Math::Point2D emitterPosition;
  float emitterAngles[2] = {0.0f, 360.0f};
  float lifeTime = 0.0f;
  float zOrder = 0.0f;
  Math::Point2D position;
  float rotation = 0.0f;
  Math::Vector2D scale{1.0f, 1.0f};
  Math::Point2D centre;
  bool visible = true;
  bool recycle = true;
  float emissionRate[2] = {0.0f, 0.0f};
  int32_t srcBlend = 6;
  int32_t dstBlend = 7;
  Math::Color startColour[2];
  Math::Color endColour[2];
  float particleLife[2] = {1.0f, 1.0f};
  float speed[2] = {0.0f, 0.0f};
  int32_t direction = 0;
  Math::Vector2D startScale[2];
  Math::Vector2D endScale[2];
  bool localCoordinates = true;
  float warmUp = 0.0f;
};

struct ObjectRow {
  std::string name;
  ObjectClass objectClass = ObjectClass::kSprite;

  // ---- Sprites ----
  std::vector<Animation> animations;
  int32_t actor = -1;  // collision actor k
  uint8_t collisionType = 0;
  float collisionThickness = 4.0f;
  bool updateOnIdle = false;
  float opacity = 1.0f;
  bool play = true;
  Math::Point2D position;
  int32_t animation = 0;
  int32_t frame = 0;
  bool loop = true;
  float speed = 1.0f;
  bool flipHorizontal = false;
  bool flipVertical = false;
  float lifeTime = 0.0f;
  bool visible = true;
  float rotation = 0.0f;
  Math::Vector2D scale{1.0f, 1.0f};
  Math::Point2D centre;
  float zOrder = 0.0f;
  bool hasColour = false;
  Math::Color colour;

  // ---- Sounds (in Resources/Sounds) ----
  std::string soundFile;
  bool looping = false;

  // ---- Particle systems ----
  const ParticleSettings* particles = nullptr;

  bool IsSprite() const { return objectClass != ObjectClass::kSound && objectClass != ObjectClass::kParticles; }

  // Setters for the tables, named after the tables' columns.
  ObjectRow& At(float x, float y);
  ObjectRow& Z(float z);
  ObjectRow& Scale(float s) { return Scale(s, s); }
  ObjectRow& Scale(float x, float y);
  ObjectRow& Rotation(float degrees);
  ObjectRow& Centre(float x, float y);
  ObjectRow& Opacity(float o);
  ObjectRow& Play(bool on);
  ObjectRow& Loop(bool on);
  ObjectRow& Visible(bool on);
  ObjectRow& Anim(int32_t index);
  ObjectRow& Frame(int32_t index);
  ObjectRow& Colour(float r, float g, float b, float a);
  ObjectRow& Collision(uint8_t type, float thickness, bool updateOnIdle);
};

// Sprite rows of each class: name, collision actor k, animations in order.
ObjectRow Sprite(const char* name, int32_t actor, std::vector<Animation> animations);
ObjectRow Player(const char* name, int32_t actor, std::vector<Animation> animations);
ObjectRow Platform(const char* name, int32_t actor, std::vector<Animation> animations);
ObjectRow Item(const char* name, int32_t actor, std::vector<Animation> animations);
ObjectRow DesPlat(const char* name, int32_t actor, std::vector<Animation> animations);
// A sound at the listener (file in Resources/Sounds).
ObjectRow Sound(const char* name, const char* file, bool looping);
ObjectRow Particles(const char* name, const ParticleSettings& settings);

// A strip of `frames` frames of `delay` seconds from a columns x rows grid.
Animation Strip(const char* image, int32_t columns, int32_t rows, int32_t frames, float delay);

using LayerTable = std::vector<ObjectRow>;

constexpr uint32_t kLevelCount = 10;
constexpr uint32_t kLayerCount = 3;

// The table of level N, layer M; an empty table outside 0..9, 0..2.
const LayerTable& GetLayerTable(uint32_t level, uint32_t layer);

// The tables of each level (one unit per level).
const LayerTable& GameLevelTable(uint32_t layer);
const LayerTable& MainMenuTable(uint32_t layer);
const LayerTable& LevelSelectTable(uint32_t layer);
const LayerTable& LoadingScreenTable(uint32_t layer);
const LayerTable& WinLevelTable(uint32_t layer);
const LayerTable& TutorialLevel1Table(uint32_t layer);
const LayerTable& OptionMenuTable(uint32_t layer);
const LayerTable& CreditsMenuTable(uint32_t layer);
const LayerTable& SplashScreenTable(uint32_t layer);

// Shared by the game level and the tutorial.
const ParticleSettings& ItemsParticles();
// The platforms' six animations, the items' two and the remnant's two.
std::vector<Animation> PlatformAnimations();
std::vector<Animation> ItemAnimations();
std::vector<Animation> DestroyedAnimations();

}  // namespace LevelContent
