/*
 * Runs the play level. OnStart resets the run, reads platform types, then reads or generates spawn
 * records, and StartRing takes the named platforms, items, remnant template and player. Each
 * Update advances the clock, serves the pause menu, applies the speed schedule, turns the player's
 * excess depth into a world shift, tints the next platform and recycles the nearest once it passes
 * the viewer. Platforms, remnants and the player read approachSpeed_, depthShift_, timeScale_ and
 * runScale_ through pointers into this object, and Load repoints them from saved flags.
 */
#include "game/Zorvane_CGameLvl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_Game.h"
#include "framework/Tandrel_JukeBox.h"
#include "framework/Tandrel_Layer.h"
#include "game/Zorvane_CDesPlat.h"
#include "game/Zorvane_CItem.h"
#include "game/Zorvane_CPlatform.h"
#include "game/Zorvane_CPlayer.h"
#include "game/Zorvane_Helpers.h"
#include "game/Zorvane_MyGame.h"
#include "game/Zorvane_ObjectLookup.h"
#include "input/Input_Keys.h"
#include "input/Internal_Keyboard.h"
#include "platform/PAL_Files.h"

namespace {

const Math::Color kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Math::Color kBlack(0.0f, 0.0f, 0.0f, 0.0f);
const Math::Color kYellow(1.0f, 1.0f, 0.0f, 1.0f);
const Math::Color kNextPlatform(1.0f, 1.0f, 0.5f, 1.0f);

// The player stays at this depth; below it the world moves instead.
constexpr float kPlayerDepth = 5.0f;
// The platforms start at 4, 7, 10, 13, 16 and recycle to the back.
constexpr float kFirstSpawnDepth = 4.0f;
constexpr float kSpawnSpacing = 3.0f;
constexpr float kBackDepth = 16.0f;
// A platform passes the viewer at this depth.
constexpr float kPassDepth = 1.0f;
// Seconds of the white fades (restart, results, the pause's Restart).
constexpr float kFadeTime = 0.5f;
// The results screen, by name.
const char* const kResultsLevel = "WinLevel";
constexpr uint32_t kMainMenuLevel = 1;

// When nonzero, Draw seeds from this value instead of the wall clock; SetClockForRandom(0) goes
// back to the clock.
uint32_t g_clockForRandom = 0;

const char* const kPauseSprites[] = {"Pause_Blank", "Pause_BG", "Pause_Glow", "Resume_BTN", "Restart_BTN", "Quit_BTN"};

// Numbered("Plat", 3) gives "Plat3".
Core::String Numbered(const char* stem, int32_t i) { return Core::String(stem) + Core::String::FromInt(i); }

// Truncates toward zero: 3.9 gives 3, and -0.5 gives 0.
int32_t Trunc(float value) { return static_cast<int32_t>(value); }

}  // namespace

// Only whether each pointer is set is saved, one flag each, never its address.
uint8_t GameLevelValues::Mask(const float* approachSpeed, const float* depthShift, const float* timeScale,
                              const float* runScale) {
  return static_cast<uint8_t>((approachSpeed ? kApproachSpeed : 0) | (depthShift ? kDepthShift : 0) |
                              (timeScale ? kTimeScale : 0) | (runScale ? kRunScale : 0));
}

// Each non-null out-pointer is set to this level's value when its flag is in the mask, and to null
// otherwise. A null out-parameter is skipped.
void GameLevelValues::Bind(uint8_t mask, CGameLvl& level, float** approachSpeed, float** depthShift,
                           float** timeScale, float** runScale) {
  if (approachSpeed) *approachSpeed = (mask & kApproachSpeed) ? &level.ApproachSpeed() : nullptr;
  if (depthShift) *depthShift = (mask & kDepthShift) ? &level.DepthShift() : nullptr;
  if (timeScale) *timeScale = (mask & kTimeScale) ? &level.TimeScale() : nullptr;
  if (runScale) *runScale = (mask & kRunScale) ? &level.RunScale() : nullptr;
}

// Null when there is no game or when its current level is not a play level.
CGameLvl* GetCurrentPlayLevel() {
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  return game ? dynamic_cast<CGameLvl*>(game->GetCurrentLevel()) : nullptr;
}

CGameLvl::CGameLvl() = default;

CGameLvl::~CGameLvl() = default;

Core::Object* CGameLvl::Create() { return new ("Zorvane_CGameLvl", __LINE__) CGameLvl(); }

void CGameLvl::SetClockForRandom(uint32_t seconds) { g_clockForRandom = seconds; }

// ---- Saved games ----

namespace {

// The largest difficulty a saved game may hold: the generator turns
// 200 × difficulty and 4 / difficulty into integers.
constexpr float kMaxDifficulty = 1.0e6f;

void SaveRecord(Core::File& file, const PlatformSpawnRecord& record) {
  file.WriteFloat(record.speed);
  file.WriteFloat(record.verticalSpeed);
  file.WriteFloat(record.position);
  file.WriteFloat(record.positionY);
  file.WriteFloat(record.reversePeriod);
  file.WriteInt16(record.type);
  file.WriteInt16(record.item);
  file.WriteBool(record.final);
}
// The bytes of one record as SaveRecord writes it (5 × 4 + 2 × 2 + 1 = 25), given to ReadArray as
// the size of each element.
constexpr int32_t kRecordBytes = 5 * 4 + 2 * 2 + 1;

// The result is that of the last read only.
bool LoadRecord(Core::File& file, PlatformSpawnRecord& record) {
  file.ReadFloat(record.speed);
  file.ReadFloat(record.verticalSpeed);
  file.ReadFloat(record.position);
  file.ReadFloat(record.positionY);
  file.ReadFloat(record.reversePeriod);
  file.ReadInt16(record.type);
  file.ReadInt16(record.item);
  return file.ReadBool(record.final);
}

void SavePlatformType(Core::File& file, const PlatformType& type) {
  file.WriteInt16(type.animation);
  file.WriteFloat(type.animationRotation);
  file.WriteFloat(type.startTime);
  file.WriteFloat(type.timeInterval);
  type.spawnPoint.Save(file);
  file.WriteArray(type.collisionPoints, [](Core::File& f, const Math::Vector2D& p) { p.Save(f); });
}
// 2 + 3 × 4 + 8 + 4 = 26 bytes per platform type, given to ReadArray.
constexpr int32_t kPlatformTypeBytes = 2 + 3 * 4 + 8 + 4;

bool LoadPlatformType(Core::File& file, PlatformType& type) {
  file.ReadInt16(type.animation);
  file.ReadFloat(type.animationRotation);
  file.ReadFloat(type.startTime);
  file.ReadFloat(type.timeInterval);
  type.spawnPoint.Load(file);
  // Each collision point takes 8 bytes; returning f.Good() stops the array at the first failed
  // point.
  return file.ReadArray(type.collisionPoints, 8, [](Core::File& f, Math::Vector2D& p) {
    p.Load(f);
    return f.Good();
  });
}

}  // namespace

// Load reads every field back in exactly this order, so the two must change together.
void CGameLvl::Save(Core::File& file) {
  Tandrel::Level::Save(file);
  file.WriteArray(records_, SaveRecord);
  file.WriteArray(timeSpeedEntries_, [](Core::File& f, const TimeSpeedEntry& entry) {
    f.WriteFloat(entry.time);
    f.WriteFloat(entry.approachSpeed);
  });
  file.WriteArray(platformTypes_, SavePlatformType);
  file.WriteFloat(approachSpeed_);
  file.WriteFloat(depthShift_);
  file.WriteFloat(timeScale_);
  file.WriteFloat(gameTime_);
  file.WriteBool(restartRequested_);
  file.WriteFloat(fade_);
  file.WriteBool(resultsRequested_);
  file.WriteFloat(runScale_);
  file.WriteBool(intro_);
  file.WriteInt32(score_);
  file.WriteBool(randomMode_);
  file.WriteUInt8(platformStyle_);
  file.WriteInt32(starsCollected_);
  file.WriteInt32(pauseSelection_);
  file.WriteFloat(difficulty_);
  file.WriteBool(paused_);
  file.WriteInt8(hourglassCountdown_);
  file.WriteFloat(difficultyTimer_);
  file.WriteBool(restarting_);
  file.WriteBool(inert_);
  // One entry per ring slot: the platform object, then its type as an index found by address among
  // platformTypes_. The index is -1 when there is no platform, no type, or a type that is not this
  // level's.
  for (CPlatform* platform : platforms_) {
    file.WriteObject(platform);
    // The type is one of this level's: saved as its index (-1 none).
    const PlatformType* type = platform ? platform->GetType() : nullptr;
    int32_t index = -1;
    for (size_t i = 0; type && i < platformTypes_.size(); ++i) {
      if (&platformTypes_[i] == type) index = static_cast<int32_t>(i);
    }
    file.WriteInt32(index);
  }
  file.WriteObject(remnantTemplate_);
  file.WriteObject(player_);
}

void CGameLvl::Load(Core::File& file) {
  Tandrel::Level::Load(file);
  // records_ is consumed with pop_front, so the array is read into a vector and copied in.
  std::vector<PlatformSpawnRecord> records;
  file.ReadArray(records, kRecordBytes, LoadRecord);
  records_.assign(records.begin(), records.end());
  file.ReadArray(timeSpeedEntries_, 8, [](Core::File& f, TimeSpeedEntry& entry) {
    f.ReadFloat(entry.time);
    return f.ReadFloat(entry.approachSpeed);
  });
  file.ReadArray(platformTypes_, kPlatformTypeBytes, LoadPlatformType);
  file.ReadFloat(approachSpeed_);
  file.ReadFloat(depthShift_);
  file.ReadFloat(timeScale_);
  file.ReadFloat(gameTime_);
  file.ReadBool(restartRequested_);
  file.ReadFloat(fade_);
  file.ReadBool(resultsRequested_);
  file.ReadFloat(runScale_);
  file.ReadBool(intro_);
  file.ReadInt32(score_);
  file.ReadBool(randomMode_);
  file.ReadUInt8(platformStyle_);
  file.ReadInt32(starsCollected_);
  file.ReadInt32(pauseSelection_);
  file.ReadFloat(difficulty_);
  file.ReadBool(paused_);
  file.ReadInt8(hourglassCountdown_);
  file.ReadFloat(difficultyTimer_);
  file.ReadBool(restarting_);
  file.ReadBool(inert_);
  for (CPlatform*& platform : platforms_) {
    Core::ReadObjectReference(file, platform);
    int32_t type = -1;
    file.ReadInt32(type);
    // The first failure ends the load; the fields after it keep their earlier values.
    if (file.IsFailed()) return;
    // The index must be -1 or name a loaded type, and only a present platform may have a type.
    // With 3 types, both 3 and -2 fail the file.
    if (type < -1 || type >= static_cast<int32_t>(platformTypes_.size()) || (type >= 0 && !platform)) {
      file.SetFailed();
      return;
    }
    // The pointer points into platformTypes_ as just loaded, so it stays valid only while that
    // vector is not resized.
    if (platform) platform->RestoreType(type >= 0 ? &platformTypes_[static_cast<size_t>(type)] : nullptr);
  }
  Core::ReadObjectReference(file, remnantTemplate_);
  Core::ReadObjectReference(file, player_);
  if (file.IsFailed()) return;
  // Values the running level never holds mean a damaged file (the
  // generator would turn a wild difficulty into an integer).
  if (platformStyle_ > 1 || pauseSelection_ < kResume || pauseSelection_ > kQuit || score_ < 0 ||
      !std::isfinite(difficulty_) || difficulty_ <= 0.0f || difficulty_ > kMaxDifficulty) {
    file.SetFailed();
    return;
  }
  // The objects that follow the level's values follow this level's.
  for (int32_t i = 0; i < GetLayersCount(); ++i) {
    Tandrel::Layer* layer = GetLayer(i);
    if (!layer) continue;
    std::vector<Tandrel::GameObject*> objects;
    layer->GetGameObjects(objects);
    // An object that is none of the three kinds is left alone; each of the three rebinds from the
    // flags its own Load read.
    for (Tandrel::GameObject* object : objects) {
      if (auto* platform = dynamic_cast<CPlatform*>(object)) platform->BindLevelValues(*this);
      if (auto* remnant = dynamic_cast<CDesPlat*>(object)) remnant->BindLevelValues(*this);
      if (auto* player = dynamic_cast<CPlayer*>(object)) player->BindLevelValues(*this);
    }
  }
}

// An index outside the ring gives null rather than a read past it.
CPlatform* CGameLvl::GetRingPlatform(int32_t index) const {
  return index >= 0 && index < kRingSize ? platforms_[index] : nullptr;
}

// The level stops itself: Update returns at once once inert_ is set, and both scales at 0 freeze
// whatever reads them. A MyGame gets the reason, and the game is asked to quit.
void CGameLvl::Fail(const std::string& what) {
  std::fprintf(stderr, "The play level cannot run: %s\n", what.c_str());
  inert_ = true;
  runScale_ = 0.0f;
  timeScale_ = 0.0f;
  Tandrel::Game* game = Tandrel::Game::GetInstance();
  if (auto* mine = dynamic_cast<MyGame*>(game)) mine->ReportFailure("The level cannot be played: " + what + ".");
  if (game) game->Quit();
}

// ---- Files ----

bool CGameLvl::ReadLevelFile(const std::string& path) {
  std::string why;
  // On failure LevelFiles fills why, which is quoted in the reason.
  if (LevelFiles::ReadLevelFile(path, records_, timeSpeedEntries_, platformStyle_, &why)) return true;
  Fail("the level file " + path + " cannot be opened (" + why + ")");
  return false;
}

bool CGameLvl::ReadPlatformTypes() {
  const std::string path = PAL::ResourcePath("Platforms", "Platforms.txt");
  std::string why;
  if (!LevelFiles::ReadPlatformTypes(path, platformTypes_, &why)) {
    Fail("the platform-type file " + path + " cannot be opened (" + why + ")");
    return false;
  }
  if (platformTypes_.empty()) {
    std::fprintf(stderr, "%s defines no platform type: the platforms stay hidden\n", path.c_str());
  }
  return true;
}

// ---- Start ----

void CGameLvl::OnStart() {
  // runScale_ at 0 and intro_ set keep the world still until AdvanceClock ends the intro; fade_ at
  // 1 starts under the full veil.
  timeScale_ = 1.0f;
  gameTime_ = 0.0f;
  runScale_ = 0.0f;
  restartRequested_ = false;
  resultsRequested_ = false;
  paused_ = false;
  restarting_ = false;
  intro_ = true;
  fade_ = 1.0f;
  platformStyle_ = 0;
  score_ = 0;
  starsCollected_ = 0;
  pauseSelection_ = kResume;
  inert_ = false;

  GameHelpers::SetVeil("Blank", 1.0f, kWhite);
  for (const char* name : kPauseSprites) GameHelpers::SetOpacity(name, 0.0f);
  for (int32_t i = 0; i < CItem::kStarSlots; ++i) GameHelpers::SetOpacity(Numbered("Star", i), 0.2f);

  approachSpeed_ = 2.0f;
  MyGame* game = GameHelpers::GetMyGame();
  randomMode_ = game && game->randomMode;

  if (Tandrel::JukeBox* jukeBox = GetJukeBox()) {
    jukeBox->SetMusicVolume(GameHelpers::MusicVolume(), 0.0f);
    jukeBox->PlayTrack(0);
  }

  // Types come first because StartRing's ApplyRecord looks records up in them. Either step calls
  // Fail on error and returns false, and the ring is then never started.
  if (!ReadPlatformTypes()) return;
  if (!LoadRecords()) return;

  GameHelpers::SetFrame("Background", platformStyle_);
  GameHelpers::SetFrame("LevelCue", platformStyle_);
  const bool sliding = platformStyle_ == 1;
  GameHelpers::SetOpacity("Glow", sliding ? 0.0f : 1.0f);
  for (const char* light : {"TunnelLightUp", "TunnelLightDown", "TunnelLightLeft", "TunnelLightRight"}) {
    GameHelpers::SetOpacity(light, sliding ? 1.0f : 0.0f);
  }

  StartRing();
}

bool CGameLvl::LoadRecords() {
  MyGame* game = GameHelpers::GetMyGame();
  // Random mode takes the style from the game (0 without one) and generates records. File mode
  // needs the game to name the file, and the file sets the style.
  if (randomMode_) {
    platformStyle_ = game ? game->platformStyle : 0;
    GenerateStartRecords();
    return true;
  }
  if (!game) {
    Fail("there is no game to name the level file");
    return false;
  }
  return ReadLevelFile(game->GetLevelFileName().c_str());
}

// Style 1 places the platform by a slide offset (position, positionY); style 0 uses position as a
// rotation angle. Only at start are the style and the depth-shift, run- and time-scale pointers
// set; a recycled platform keeps them.
void CGameLvl::ApplyRecord(CPlatform* platform, const PlatformSpawnRecord& record, bool atStart) {
  if (platformStyle_ == 1) {
    platform->SetSlideOffset(Math::Vector2D(record.position, record.positionY));
  } else {
    platform->SetRotationAngle(record.position);
  }
  platform->SetSpeed(record.speed);
  platform->SetVerticalSpeed(record.verticalSpeed);
  platform->SetApproachSpeedReference(&approachSpeed_);
  if (atStart) platform->SetStyle(platformStyle_);
  platform->SetReversePeriod(record.reversePeriod);
  if (atStart) {
    platform->SetDepthShiftReference(&depthShift_);
    platform->SetRunScaleReference(&runScale_);
    platform->SetTimeScaleReference(&timeScale_);
  }
  // A positive item value both gives the platform an item and names its kind.
  platform->SetHasItem(record.item > 0);
  if (CItem* item = platform->GetItem()) item->SetKind(record.item);
  if (!atStart) platform->SetFinal(record.final);
  platform->SetType(LevelFiles::PlatformTypeFor(platformTypes_, record.type));
  if (atStart) platform->SetFinal(record.final);
}

// Takes "Plat0", "Item0" and so on. Slot i starts at depth 4 + 3 × i, so slot 2 starts at 10, and
// each slot takes the next record from the front.
bool CGameLvl::StartRing() {
  float spawnDepth = kFirstSpawnDepth;
  for (int32_t i = 0; i < kRingSize; ++i) {
    const Core::String platformName = Numbered("Plat", i);
    const Core::String itemName = Numbered("Item", i);
    CPlatform* platform = FindPlatform(platformName);
    CItem* item = FindItem(itemName);
    if (!platform || !item) {
      Fail(std::string("the level has no ") + (platform ? itemName : platformName).c_str());
      return false;
    }
    platforms_[i] = platform;
    platform->SetItem(item);
    platform->SetDepth(spawnDepth);
    if (!records_.empty()) {
      ApplyRecord(platform, records_.front(), true);
      records_.pop_front();
    } else {
      // A short level file: this platform has nothing to show.
      ApplyRecord(platform, PlatformSpawnRecord(), true);
      platform->SetVisible(false);
      item->SetVisible(false);
    }
    spawnDepth += kSpawnSpacing;
    // The first slot and final platforms keep their animation; the rest show the style's.
    if (!platform->IsFinal() && i > 0) platform->SetCurrentAnimationIndex(platformStyle_);
  }

  remnantTemplate_ = FindDesPlat("Destroyed");
  player_ = FindPlayer("Player");
  if (!remnantTemplate_ || !player_) {
    Fail(std::string("the level has no ") + (player_ ? "\"Destroyed\"" : "\"Player\""));
    return false;
  }
  // Clones of the template do not inherit these pointers, so RecycleNearest sets them on every
  // clone.
  remnantTemplate_->SetTimeScaleReference(&timeScale_);
  remnantTemplate_->SetRunScaleReference(&runScale_);
  player_->SetTimeScaleReference(&timeScale_);
  player_->SetRunScaleReference(&runScale_);

  CPlatform* first = platforms_[0];
  // The player starts on the first platform's item point.
  if (CItem* item = first->GetItem()) player_->SetPoint(item->GetPoint());
  first->SetModulationColor(kYellow);
  first->UpdateScale();

  // The shadow sits under the player at the platform's scale, 0.05 in front of it in z order.
  if (Tandrel::Sprite* shadow = FindSprite("Shadow")) {
    const float s = first->GetScale();
    shadow->SetVisible(true);
    shadow->SetScale(s, s);
    shadow->SetPosition(player_->GetPoint() * s);
    shadow->SetZOrder(first->GetZOrder() + 0.05f);
  }
  return true;
}

void CGameLvl::OnEnd() {}

// ---- The frame ----

void CGameLvl::AdvanceClock(float dt) {
  // Game time and the difficulty timer stop while paused. During the intro the veil fades by dt
  // per frame (1 with dt 0.25 gives 0.75), and the world runs once gameTime_ reaches kIntroTime.
  if (!paused_) {
    gameTime_ += dt;
    difficultyTimer_ += dt;
  }
  if (intro_ && !paused_) {
    if (gameTime_ >= kIntroTime) {
      intro_ = false;
      runScale_ = 1.0f;
    } else {
      fade_ = std::max(fade_ - dt, 0.0f);
      GameHelpers::SetOpacity("Blank", fade_);
      runScale_ = 0.0f;
    }
  }
}

void CGameLvl::Update(float dt) {
  if (inert_) return;
  // Reset every frame so a shift acts only in the frame it is set; the objects read it through
  // their pointers.
  depthShift_ = 0.0f;
  AdvanceClock(dt);
  if (ShowsScore()) UpdateScoreDigits();
  // Runs even while the world is stopped, so Escape can open and close the menu.
  UpdatePauseMenu(dt);
  if (runScale_ == 0.0f || paused_) return;

  // The approach-speed schedule: at most one due entry per frame.
  if (!timeSpeedEntries_.empty() && timeSpeedEntries_.back().time <= gameTime_) {
    // Entries are taken from the back, so the list must run from the latest time to the earliest.
    // Two entries due together take two frames.
    approachSpeed_ = timeSpeedEntries_.back().approachSpeed;
    timeSpeedEntries_.pop_back();
  }

  // The world moves instead of the player: depth 5.3 gives a shift of 0.3 and puts the player back
  // at 5.
  if (player_ && player_->GetDepth() >= kPlayerDepth) {
    depthShift_ = player_->GetDepth() - kPlayerDepth;
    player_->SetDepth(kPlayerDepth);
  }

  UpdateHighlightAndShadow();
  // True only when a generated record was queued; the restart and results steps then wait for the
  // next frame.
  if (platforms_[0] && platforms_[0]->GetDepth() <= kPassDepth && RecycleNearest()) return;
  if (restartRequested_) UpdateRestart(dt);
  if (resultsRequested_) UpdateResults(dt);
}

void CGameLvl::UpdateHighlightAndShadow() {
  if (!player_) return;
  const float shadowFactor = player_->IsLanded() ? StandingShadowFactor() : 1.0f;
  Tandrel::Sprite* shadow = FindSprite("Shadow");
  bool placed = false;
  bool next = true;
  // Tinted and final platforms are skipped. The rest turn white, and those carrying the player or
  // not ahead of it stay white. The first one left in ring order is the next platform, and the
  // shadow goes on the first one the player's point lies over.
  for (CPlatform* platform : platforms_) {
    if (!platform || platform->IsTinted() || platform->IsFinal()) continue;
    platform->SetModulationColor(kWhite);
    if (platform->IsCarrying() || platform->GetDepth() <= player_->GetDepth()) continue;
    if (next) {
      // The next platform to land on.
      platform->SetModulationColor(kNextPlatform);
      if (const PlatformType* type = platform->GetType()) platform->SetCurrentAnimationIndex(type->animation);
      next = false;
    } else {
      platform->SetCurrentAnimationIndex(platformStyle_);
    }
    if (!placed && platform->IsPointOnPlatform(player_->GetPoint(), player_->GetRadius())) {
      if (shadow) {
        const float s = platform->GetScale();
        shadow->SetVisible(true);
        shadow->SetScale(s, s);
        shadow->SetPosition(player_->GetPoint() * s);
        shadow->SetZOrder(platform->GetZOrder() + 0.05f);
        // Fades with the gap: a gap of 5 gives 0.75 × the factor, and a gap of 20 or more gives 0
        // or less.
        shadow->SetOpacity(shadowFactor * (20.0f - (platform->GetDepth() - player_->GetDepth())) / 20.0f);
      }
      placed = true;
    }
  }
  if (!placed && shadow) shadow->SetVisible(false);
}

// A clone of the template stays at depth 1 and approaches at half speed with the platform's angle,
// offset and opacity. The platform moves to the back, and the others move forward one slot.
bool CGameLvl::RecycleNearest() {
  CPlatform* nearest = platforms_[0];

  // The remnant left behind.
  if (remnantTemplate_) {
    Core::SmartPointer<CDesPlat> remnant(remnantTemplate_->Clone());
    if (Tandrel::Layer* layer = GetLayer(1)) layer->AddGameObject(remnant.Get());
    remnant->SetCurrentAnimationIndex(platformStyle_);
    remnant->SetVisible(true);
    remnant->SetApproachSpeedReference(&approachSpeed_);
    remnant->SetDepthShiftReference(&depthShift_);
    remnant->SetRotationAngle(nearest->GetRotationAngle());
    remnant->SetApproachFactor(0.5f);
    remnant->SetDepth(1.0f);
    remnant->SetRunScaleReference(&runScale_);
    remnant->SetTimeScaleReference(&timeScale_);
    remnant->SetOffset(nearest->GetSlideOffset());
    remnant->Play(true);
    remnant->SetVanishAtAnimationEnd(RemnantsVanishAtAnimationEnd());
    remnant->SetOpacity(nearest->GetOpacity());
  }

  // A platform that carries the player past the viewer ends the run.
  if (nearest->IsCarrying()) OnRiddenPastViewer();

  nearest->SetDepth(kBackDepth);
  for (int32_t i = 0; i + 1 < kRingSize; ++i) platforms_[i] = platforms_[i + 1];
  platforms_[kRingSize - 1] = nearest;

  // In random mode each record used is replaced by a generated one, so the queue keeps its length.
  if (!records_.empty()) {
    ApplyRecord(nearest, records_.front(), false);
    records_.pop_front();
    if (randomMode_) {
      GenerateRecycledRecord();
      return true;
    }
  } else {
    nearest->SetVisible(false);
    if (CItem* item = nearest->GetItem()) item->SetVisible(false);
  }
  return false;
}

void CGameLvl::OnRiddenPastViewer() {
  timeScale_ = 0.0f;
  restartRequested_ = true;
  GameHelpers::PlayEffect("Player_Death_Sound");
}

void CGameLvl::UpdateRestart(float dt) {
  if (!player_) return;
  constexpr int32_t kDeathAnimation = 1;
  player_->SetAnimationSpeed(1.0f);
  player_->SetCurrentAnimationIndex(kDeathAnimation);
  // Without a death animation there is nothing to wait for.
  const bool shown = player_->GetAnimationsCount() <= kDeathAnimation ||
                     player_->GetCurrentFrameIndex() >= player_->GetFramesCount(kDeathAnimation) - 1;
  // Without a death animation the fade starts at once; otherwise it waits for the last frame.
  if (!shown) return;
  player_->Pause();  // holds the last frame
  // The veil is 2 × fade_, so it is full when fade_ reaches kFadeTime (0.5), and the game level is
  // then loaded again.
  fade_ += dt;
  GameHelpers::SetVeil("Blank", 2.0f * fade_, kWhite);
  if (Tandrel::JukeBox* jukeBox = GetJukeBox()) jukeBox->StopMusic();
  if (fade_ >= kFadeTime) {
    restartRequested_ = false;
    if (Tandrel::Game* game = Tandrel::Game::GetInstance()) game->GoToLevel(MyGame::kGameLevel);
  }
}

void CGameLvl::UpdateResults(float dt) {
  fade_ += dt;
  GameHelpers::SetVeil("Blank", 2.0f * fade_, kWhite);
  if (Tandrel::JukeBox* jukeBox = GetJukeBox()) jukeBox->StopMusic();
  if (fade_ >= kFadeTime) {
    if (Tandrel::Game* game = Tandrel::Game::GetInstance()) game->GoToLevel(Core::String(kResultsLevel));
    // The score and stars are handed over in the frame the results level is requested.
    if (MyGame* game = GameHelpers::GetMyGame()) {
      game->lastScore = score_;
      game->lastStars = starsCollected_;
    }
    fade_ = 0.0f;
    resultsRequested_ = false;
  }
}

void CGameLvl::UpdateScoreDigits() {
  // Four digits, most significant first: 4072 gives 4, 0, 7, 2.
  const int32_t digits[4] = {score_ / 1000, (score_ % 1000) / 100, (score_ % 100) / 10, score_ % 10};
  for (int32_t i = 0; i < 4; ++i) GameHelpers::SetFrame(Numbered("ScoreDigit", i + 1), digits[i]);
}

// ---- Pause menu ----

void CGameLvl::UpdatePauseMenu(float dt) {
  Input::Keyboard* keyboard = GameHelpers::GetKeyboard();
  auto triggered = [keyboard](int32_t a, int32_t b) {
    return keyboard && (keyboard->IsTriggered(a) || (b >= 0 && keyboard->IsTriggered(b)));
  };
  Tandrel::JukeBox* jukeBox = GetJukeBox();
  Tandrel::Game* game = Tandrel::Game::GetInstance();

  // The return keeps this same Escape press from closing the menu again further down in this
  // frame.
  if (!paused_ && triggered(Input::kKeyEscape, -1)) {
    runScale_ = 0.0f;
    paused_ = true;
    pauseSelection_ = kResume;
    GameHelpers::SetVeil("Pause_Blank", 0.5f, kBlack);
    for (const char* name : {"Pause_BG", "Pause_Glow", "Resume_BTN"}) GameHelpers::SetOpacity(name, 1.0f);
    GameHelpers::SetOpacity("Restart_BTN", 0.0f);
    GameHelpers::SetOpacity("Quit_BTN", 0.0f);
    if (jukeBox) jukeBox->SetMusicVolume(GameHelpers::MusicVolume() * 0.5f, 0.0f);
    return;
  }
  if (!paused_) return;

  // While restarting, keys are ignored; the veil grows until fade_ reaches kFadeTime, and the
  // current level is then reloaded.
  if (restarting_) {
    fade_ += dt;
    if (fade_ >= kFadeTime) {
      fade_ = kFadeTime;
      if (game) game->GoToLevel(game->GetCurrentLevelIndex());
    }
    GameHelpers::SetVeil("Blank", 2.0f * fade_, kWhite);
    return;
  }

  auto resume = [&]() {
    for (const char* name : kPauseSprites) GameHelpers::SetOpacity(name, 0.0f);
    runScale_ = 1.0f;
    paused_ = false;
    if (jukeBox) jukeBox->SetMusicVolume(GameHelpers::MusicVolume(), 0.0f);
  };

  // Down moves toward Quit and Up toward Resume, each held at its end. From Resume, Down shows
  // only Restart_BTN.
  if (triggered(Input::kKeyDown, Input::kKeyS)) {
    if (pauseSelection_ < kQuit) ++pauseSelection_;
    GameHelpers::SetOpacity("Resume_BTN", 0.0f);
    GameHelpers::SetOpacity("Restart_BTN", pauseSelection_ == kRestart ? 1.0f : 0.0f);
    GameHelpers::SetOpacity("Quit_BTN", pauseSelection_ == kQuit ? 1.0f : 0.0f);
  }
  if (triggered(Input::kKeyUp, Input::kKeyW)) {
    if (pauseSelection_ > kResume) --pauseSelection_;
    GameHelpers::SetOpacity("Resume_BTN", pauseSelection_ == kResume ? 1.0f : 0.0f);
    GameHelpers::SetOpacity("Restart_BTN", pauseSelection_ == kRestart ? 1.0f : 0.0f);
    GameHelpers::SetOpacity("Quit_BTN", 0.0f);
  }
  // Escape while paused closes the menu as Resume does.
  if (triggered(Input::kKeyEscape, -1)) resume();
  const bool confirmed = triggered(Input::kKeyReturn, Input::kKeySpace);
  if (confirmed && pauseSelection_ == kResume) resume();
  if (confirmed && pauseSelection_ == kRestart) {
    fade_ = 0.0f;
    restarting_ = true;
    // Raised so the restart veil covers the pause menu.
    if (Tandrel::Sprite* blank = FindSprite("Blank")) blank->SetZOrder(3.0f);
  }
  if (confirmed && pauseSelection_ == kQuit) {
    // The world runs again before the main menu is requested.
    runScale_ = 1.0f;
    for (const char* name : {"Pause_BG", "Resume_BTN", "Restart_BTN", "Quit_BTN", "Pause_Glow"}) {
      GameHelpers::SetOpacity(name, 0.0f);
    }
    if (game) game->GoToLevel(kMainMenuLevel);
    if (jukeBox) jukeBox->StopMusic();
  }
}

// ---- Random generation ----

int32_t CGameLvl::Draw() {
  // Every draw reseeds from the clock plus one value of the generator. With a fixed clock the
  // results depend only on the generator's state before the call.
  const uint32_t now = g_clockForRandom != 0 ? g_clockForRandom : static_cast<uint32_t>(std::time(nullptr));
  Core::SeedRandom(now + static_cast<uint32_t>(Core::Random()));
  return Core::Random();
}

// Starts at difficulty 1 with an hourglass countdown of 5 and queues six records.
void CGameLvl::GenerateStartRecords() {
  difficulty_ = 1.0f;
  hourglassCountdown_ = 5;
  difficultyTimer_ = 0.0f;
  // One working record for all six: what one record set, the later ones
  // keep unless they set it again.
  PlatformSpawnRecord working;
  for (int32_t i = 0; i < 6; ++i) {
    GenerateInto(working, true);
    records_.push_back(working);
  }
}

void CGameLvl::GenerateRecycledRecord() {
  // Checked only when a record is generated. Once kDifficultyPeriod has passed, the timer restarts
  // from 0, difficulty rises by 0.2 and the approach speed by a tenth (2.0 to 2.2).
  if (difficultyTimer_ >= kDifficultyPeriod) {
    difficultyTimer_ = 0.0f;
    difficulty_ += 0.2f;
    approachSpeed_ *= 1.1f;
  }
  PlatformSpawnRecord record;
  GenerateInto(record, false);
  records_.push_back(record);
}

void CGameLvl::GenerateInto(PlatformSpawnRecord& record, bool atStart) {
  const float d = difficulty_;
  const int32_t countdown = hourglassCountdown_;
  // Decremented on every call. The call that finds it at 0 or below adds an hourglass and resets
  // it to trunc(5 × d), so at d = 1 every sixth record has one.
  hourglassCountdown_ = static_cast<int8_t>(countdown - 1);
  if (countdown <= 0) {
    record.item = CItem::kHourglass;
    // The countdown is a byte: a long enough run would wrap it to a
    // negative count and give every record an hourglass.
    hourglassCountdown_ = static_cast<int8_t>(std::min(Trunc(d * 5.0f), 127));
  }

  if (platformStyle_ == 0) {
    record.position = static_cast<float>(Draw() % 360);
    if (atStart) {
      // At start the speed is (draw % 200) × d − 100 × d, from −100 d to 99 d.
      record.speed = static_cast<float>(Draw() % 200) * d - 100.0f * d;
    } else {
      // Recycled speeds draw from trunc(200 × d) values, held at least 1 so the modulo never
      // divides by 0. At d = 1.2 that is draw % 240 − 120.
      record.speed = static_cast<float>(Draw() % std::max(Trunc(200.0f * d), 1)) - 100.0f * d;
    }
    // Reversals get rarer as the difficulty rises; once 4 / d falls below
    // 2 there is nothing left to draw from and no platform reverses.
    const int32_t divisor = Trunc(4.0f / d);
    const int32_t test = Draw();
    // At d = 1 the divisor is 4, and one remainder in four reverses the platform.
    if (divisor > 1 && test % divisor == 1) {
      if (atStart) {
        // At d = 1 the period is 4 plus 0 to 1.99 seconds.
        record.reversePeriod = static_cast<float>(Draw() % 200) * d / 100.0f + 4.0f / d;
      } else {
        // Only whole seconds are added here: at d = 1 the period is 4 or 5.
        record.reversePeriod = 4.0f / d + static_cast<float>(Trunc(static_cast<float>(Draw() % std::max(Trunc(200.0f * d), 1)) / 100.0f));
      }
    }
  } else {
    // For a non-negative draw, x lies in −340..−41 and y in −100..99.
    record.position = static_cast<float>(Draw() % 300 - 340);
    record.positionY = static_cast<float>(Draw() % 200 - 100);
    record.speed = static_cast<float>(Draw() % 200) * d - 100.0f * d;
    record.verticalSpeed = static_cast<float>(Draw() % 200) * d - 100.0f * d;
    // The fifth draw tests against trunc(5 / d) and both outcomes give the
    // same period: it is drawn to keep the sequence, never divided by 0.
    Draw();
    // The period depends only on the difficulty: 3 at d = 1.
    record.reversePeriod = 3.0f / d;
  }
  // The type index equals the style, so generated records name type 0 or 1.
  record.type = platformStyle_;
  record.final = false;
}
