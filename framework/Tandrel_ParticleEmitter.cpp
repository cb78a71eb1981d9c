/*
 * Implements the script-driven base emitter and six geometric emitters, each of which picks a
 * start point and direction for one particle. The base keeps its own LuaScript, a template script
 * it does not own, and a list of managed objects with a parallel list of names. RunScript,
 * ReadBase and CloneScriptFrom are the three paths that create and start that script. Every shape
 * follows the same pattern: Clone copy-constructs the fields and then calls CloneScriptFrom, and
 * Save writes the base record before the shape's floats. Load reads the base first, and if either
 * that read or the float read fails, the shape's fields are left alone.
 */
#include "framework/Tandrel_ParticleEmitter.h"

#include <cmath>

#include "core/Core_File.h"
#include "core/Core_Random.h"
#include "framework/Tandrel_ScriptHooks.h"

namespace Tandrel {

namespace {

// Pi over 180; multiplying degrees by this gives radians, which PointEmitter's angles need.
constexpr float kDegreesToRadians = 0.017453292f;
// A full turn in radians, used as the upper end of the random angle for the circle and the disc.
constexpr float kTwoPi = 6.2831855f;

// All of the values or none: a failed stream leaves the destination alone.
bool ReadPoint(Core::File& file, Math::Point2D& p) {
  // Both coordinates are read into a scratch array first, so a short read cannot half-update the
  // point.
  float v[2];
  if (!file.ReadFloats(v, 2)) return false;
  p.Set(v[0], v[1]);
  return true;
}

// Edge s of the outline, from its start to its end, and its outward normal.
struct Edge {
  Math::Point2D from;
  Math::Point2D to;
  Math::Vector2D normal;
};

// Sides run counter-clockwise from the bottom: 0 is bottom, 1 right, 2 top, 3 left, and any other
// value also falls to the left edge. For example, side 1 runs from bottomRight up to topRight with
// normal (1, 0).
Edge EdgeOf(const EmitterRectangle& r, int32_t side) {
  switch (side) {
    case 0:
      return {r.bottomLeft, r.bottomRight, Math::Vector2D(0.0f, -1.0f)};
    case 1:
      return {r.bottomRight, r.topRight, Math::Vector2D(1.0f, 0.0f)};
    case 2:
      return {r.topRight, r.topLeft, Math::Vector2D(0.0f, 1.0f)};
    default:
      return {r.topLeft, r.bottomLeft, Math::Vector2D(-1.0f, 0.0f)};
  }
}

}  // namespace

// ---- Base ----

ParticleEmitter::ParticleEmitter() {}

// The script part is not copied here: Clone copies it once the whole new
// emitter exists (CloneScriptFrom).
ParticleEmitter::ParticleEmitter(const ParticleEmitter& other) : Core::Object(other) {}

ParticleEmitter::~ParticleEmitter() {
  // Releases this emitter's references to its managed objects and their names, then destroys its
  // own script; the template script is not owned here and is left alone.
  managed_.clear();
  managedNames_.clear();
  DestroyScript(script_);
  script_ = nullptr;
}

Core::Object* ParticleEmitter::Create() { return new ("Tandrel_ParticleEmitter", __LINE__) ParticleEmitter(); }

void ParticleEmitter::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "ParticleEmitter"); }

ParticleEmitter* ParticleEmitter::Clone() {
  auto* copy = new ("Tandrel_ParticleEmitter", __LINE__) ParticleEmitter(*this);
  copy->CloneScriptFrom(*this);
  return copy;
}

bool ParticleEmitter::IsScriptRunning() const { return script_ && Tandrel::IsScriptRunning(script_); }

// A script answers through its "GetPositionAndDirection" (dt -> point,
// vector); without one, or when the call fails, the outputs stay as the
// caller left them.
void ParticleEmitter::GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction) {
  // Both flags are needed, so a script that exists but was never marked started is not asked.
  if (scriptStarted_ && IsScriptRunning())
    CallScriptFunctionForPointAndVector(script_, "GetPositionAndDirection", dt, position, direction);
}

void ParticleEmitter::Update(float dt) {
  if (scriptStarted_ && IsScriptRunning()) CallScriptFunction(script_, "Update", dt);
}

void ParticleEmitter::RunScript() {
  // An existing script object is reused, so a second run loads into the same script instead of
  // creating another.
  if (!script_) script_ = CreateScript();
  templateScript_ = FindScript(scriptFileName_);
  LoadScriptFile(script_, templateScript_, scriptFileName_, this);
  if (IsScriptRunning()) CallScriptFunction(script_, "Constructor");
  // The flag is set even when loading failed and no script runs; Update and
  // GetPositionAndDirection still check IsScriptRunning, so they stay silent in that case.
  scriptStarted_ = true;
}

void ParticleEmitter::AddManagedObject(Core::Object* object, const Core::String& name) {
  // Each name is kept in the parallel vector at the same index as its object; duplicate names are
  // accepted.
  managed_.emplace_back(object);
  managedNames_.push_back(name);
}

void ParticleEmitter::CloneScriptFrom(const ParticleEmitter& source) {
  scriptStarted_ = source.scriptStarted_;
  scriptFileName_ = source.scriptFileName_;
  // The source's own running script becomes this copy's template, and the copy gets a fresh script
  // of its own below instead of sharing the source's.
  templateScript_ = source.script_;
  script_ = nullptr;
  scriptCloned_ = false;
  // A copy of an emitter whose script never started, or whose source has no template, ends with no
  // script and no managed objects.
  if (!scriptStarted_ || !source.templateScript_) return;
  scriptCloned_ = true;
  script_ = CreateScript();
  LoadScriptFile(script_, templateScript_, scriptFileName_, this);
  for (size_t i = 0; i < source.managed_.size(); ++i) {
    Core::Object* object = source.managed_[i].Get();
    // Each managed object is cloned, so the copy holds its own objects; a null entry stays null.
    managed_.emplace_back(object ? object->Clone() : nullptr);
    // If the name list is shorter than the object list, the missing names become empty strings,
    // which keeps both lists the same length.
    managedNames_.push_back(i < source.managedNames_.size() ? source.managedNames_[i] : Core::String());
  }
  // The script receives the source emitter, so it can read the source's state; the cast only drops
  // const for the script call.
  if (IsScriptRunning()) CallScriptFunction(script_, "OnClone", const_cast<ParticleEmitter*>(&source));
}

void ParticleEmitter::WriteBase(Core::File& file) {
  // The two flags and the file name, then two more flags, come first, in the order ReadBase reads
  // them.
  file.WriteBool(scriptStarted_);
  file.WriteString(scriptFileName_);
  file.WriteBool(scriptCloned_);
  file.WriteBool(hasScript_);
  // The script's data follows only for a running script: each managed object saves itself in list
  // order, then the script's own Save writes the rest.
  if (scriptStarted_ && IsScriptRunning()) {
    for (auto& object : managed_)
      if (object) object->Save(file);
    CallScriptFunction(script_, "Save");
  }
}

bool ParticleEmitter::ReadBase(Core::File& file) {
  bool started = false;
  bool cloned = false;
  bool has = false;
  Core::String name;
  file.ReadBool(started);
  file.ReadString(name);
  file.ReadBool(cloned);
  file.ReadBool(has);
  // A failure in any of the four header fields returns before a member changes.
  if (file.IsFailed()) return false;
  scriptStarted_ = started;
  scriptFileName_ = name;
  scriptCloned_ = cloned;
  hasScript_ = has;
  // The script is restarted only if it had started when saved, has a file name and has the
  // has-script flag set; otherwise the header is applied and no script data is read.
  if (started && !name.empty() && has) {
    if (!script_) script_ = CreateScript();
    templateScript_ = FindScript(name);
    LoadScriptFile(script_, templateScript_, name, this);
    if (IsScriptRunning()) CallScriptFunction(script_, "Constructor");
    scriptStarted_ = true;
    if (IsScriptRunning()) {
      // Managed objects load in the same order WriteBase saved them, before the script's Load
      // reads its own part.
      for (auto& object : managed_)
        if (object) object->Load(file);
      CallScriptFunction(script_, "Load");
    }
  }
  // The stream state is checked after the script data too, so a failure there returns false even
  // though the header was already applied.
  return file.Good();
}

void ParticleEmitter::Save(Core::File& file) { WriteBase(file); }
void ParticleEmitter::Load(Core::File& file) { ReadBase(file); }

// ---- Point ----

Core::Object* PointEmitter::Create() { return new ("Tandrel_ParticleEmitter", __LINE__) PointEmitter(); }

void PointEmitter::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "PointEmitter"); }

PointEmitter* PointEmitter::Clone() {
  auto* copy = new ("Tandrel_ParticleEmitter", __LINE__) PointEmitter(*this);
  copy->CloneScriptFrom(*this);
  return copy;
}

void PointEmitter::Save(Core::File& file) {
  WriteBase(file);
  Math::WriteVector2D(file, position);
  file.WriteFloat(minAngle);
  file.WriteFloat(maxAngle);
}

void PointEmitter::Load(Core::File& file) {
  if (!ReadBase(file)) return;
  float v[4];
  // The four floats are the position's x and y, then the two angles, matching Save.
  if (!file.ReadFloats(v, 4)) return;
  position.Set(v[0], v[1]);
  minAngle = v[2];
  maxAngle = v[3];
}

void PointEmitter::GetPositionAndDirection(float, Math::Point2D& outPosition, Math::Vector2D& outDirection) {
  // With minAngle 0 and maxAngle 90, a draw of 45 gives about 0.785 radians and a direction of
  // about (0.707, 0.707).
  const float a = Core::RandomFloat(minAngle, maxAngle) * kDegreesToRadians;
  outPosition = position;
  outDirection.Set(std::cos(a), std::sin(a));
}

// ---- Line ----

Core::Object* LineEmitter::Create() { return new ("Tandrel_ParticleEmitter", __LINE__) LineEmitter(); }

void LineEmitter::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "LineEmitter"); }

LineEmitter* LineEmitter::Clone() {
  auto* copy = new ("Tandrel_ParticleEmitter", __LINE__) LineEmitter(*this);
  copy->CloneScriptFrom(*this);
  return copy;
}

void LineEmitter::Save(Core::File& file) {
  WriteBase(file);
  Math::WriteVector2D(file, pointA);
  Math::WriteVector2D(file, pointB);
}

void LineEmitter::Load(Core::File& file) {
  if (!ReadBase(file)) return;
  Math::Point2D a;
  Math::Point2D b;
  // Both points must read before either is stored, so a failure keeps the old segment.
  if (!ReadPoint(file, a) || !ReadPoint(file, b)) return;
  pointA = a;
  pointB = b;
}

void LineEmitter::GetPositionAndDirection(float, Math::Point2D& outPosition, Math::Vector2D& outDirection) {
  const Math::Vector2D d = pointB - pointA;
  outPosition = pointA + d * Core::RandomFloat(0.0f, 1.0f);
  // (-d.y, d.x) is d turned a quarter turn counter-clockwise: from A(0, 0) to B(10, 0), d is (10,
  // 0) and the normal (0, 10), which normalises to (0, 1), straight up.
  Math::Vector2D normal(-d.y, d.x);
  normal.Normalize();  // a zero-length line keeps its zero normal
  outDirection = normal;
}

// ---- Circle and disc ----

Core::Object* CircleEmitter::Create() { return new ("Tandrel_ParticleEmitter", __LINE__) CircleEmitter(); }

void CircleEmitter::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "CircleEmitter"); }

CircleEmitter* CircleEmitter::Clone() {
  auto* copy = new ("Tandrel_ParticleEmitter", __LINE__) CircleEmitter(*this);
  copy->CloneScriptFrom(*this);
  return copy;
}

void CircleEmitter::Save(Core::File& file) {
  WriteBase(file);
  Math::WriteVector2D(file, center);
  file.WriteFloat(radius);
}

void CircleEmitter::Load(Core::File& file) {
  if (!ReadBase(file)) return;
  float v[3];
  if (!file.ReadFloats(v, 3)) return;
  center.Set(v[0], v[1]);
  radius = v[2];
}

void CircleEmitter::GetPositionAndDirection(float, Math::Point2D& outPosition, Math::Vector2D& outDirection) {
  const float a = Core::RandomFloat(0.0f, kTwoPi);
  const Math::Vector2D d(std::cos(a), std::sin(a));
  // A centre at (0, 0), radius 100 and an angle of pi/2 give position (0, 100) and direction (0,
  // 1).
  outPosition = center + d * radius;
  outDirection = d;
}

Core::Object* DiskEmitter::Create() { return new ("Tandrel_ParticleEmitter", __LINE__) DiskEmitter(); }

void DiskEmitter::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "DiskEmitter"); }

DiskEmitter* DiskEmitter::Clone() {
  auto* copy = new ("Tandrel_ParticleEmitter", __LINE__) DiskEmitter(*this);
  copy->CloneScriptFrom(*this);
  return copy;
}

void DiskEmitter::Save(Core::File& file) {
  WriteBase(file);
  Math::WriteVector2D(file, center);
  file.WriteFloat(radius);
}

void DiskEmitter::Load(Core::File& file) {
  if (!ReadBase(file)) return;
  float v[3];
  if (!file.ReadFloats(v, 3)) return;
  center.Set(v[0], v[1]);
  radius = v[2];
}

void DiskEmitter::GetPositionAndDirection(float, Math::Point2D& outPosition, Math::Vector2D& outDirection) {
  // The distance is drawn before the angle.
  const float rho = Core::RandomFloat(0.0f, radius);
  const float a = Core::RandomFloat(0.0f, kTwoPi);
  const Math::Vector2D d(std::cos(a), std::sin(a));
  // With a centre at the origin, rho 50 and angle 0 give position (50, 0) and direction (1, 0).
  outPosition = center + d * rho;
  outDirection = d;
}

// ---- Rectangles ----

void EmitterRectangle::Write(Core::File& file) const {
  Math::WriteVector2D(file, bottomLeft);
  Math::WriteVector2D(file, bottomRight);
  Math::WriteVector2D(file, topRight);
  Math::WriteVector2D(file, topLeft);
}

bool EmitterRectangle::Read(Core::File& file) {
  float v[8];
  // Eight floats in the corner order Write used: bottom-left, bottom-right, top-right, top-left,
  // each as x then y.
  if (!file.ReadFloats(v, 8)) return false;
  bottomLeft.Set(v[0], v[1]);
  bottomRight.Set(v[2], v[3]);
  topRight.Set(v[4], v[5]);
  topLeft.Set(v[6], v[7]);
  return true;
}

Core::Object* RectangleEmitter::Create() { return new ("Tandrel_ParticleEmitter", __LINE__) RectangleEmitter(); }

void RectangleEmitter::PushToScript(lua_State* state) { Core::PushObjectToScript(state, this, "RectangleEmitter"); }

RectangleEmitter* RectangleEmitter::Clone() {
  auto* copy = new ("Tandrel_ParticleEmitter", __LINE__) RectangleEmitter(*this);
  copy->CloneScriptFrom(*this);
  return copy;
}

void RectangleEmitter::Save(Core::File& file) {
  WriteBase(file);
  Write(file);
}

void RectangleEmitter::Load(Core::File& file) {
  // A failed base read skips the corners, and a failed corner read leaves them as they were.
  if (ReadBase(file)) Read(file);
}

void RectangleEmitter::GetPositionAndDirection(float, Math::Point2D& outPosition, Math::Vector2D& outDirection) {
  // On the default rectangle (0, 0, 100, 100), side 2 runs from (100, 100) to (0, 100), so a draw
  // of 0.25 places the particle at (75, 100) moving along (0, 1).
  const Edge edge = EdgeOf(*this, Core::RandomInt(3));
  outPosition = edge.from + (edge.to - edge.from) * Core::RandomFloat(0.0f, 1.0f);
  outDirection = edge.normal;
}

Core::Object* FilledRectangleEmitter::Create() {
  return new ("Tandrel_ParticleEmitter", __LINE__) FilledRectangleEmitter();
}

void FilledRectangleEmitter::PushToScript(lua_State* state) {
  Core::PushObjectToScript(state, this, "FilledRectangleEmitter");
}

FilledRectangleEmitter* FilledRectangleEmitter::Clone() {
  auto* copy = new ("Tandrel_ParticleEmitter", __LINE__) FilledRectangleEmitter(*this);
  copy->CloneScriptFrom(*this);
  return copy;
}

void FilledRectangleEmitter::Save(Core::File& file) {
  WriteBase(file);
  Write(file);
}

void FilledRectangleEmitter::Load(Core::File& file) {
  if (ReadBase(file)) Read(file);
}

void FilledRectangleEmitter::GetPositionAndDirection(float, Math::Point2D& outPosition, Math::Vector2D& outDirection) {
  // The side is drawn first; it only picks the direction.
  const int32_t side = Core::RandomInt(3);
  // The x range comes from bottomLeft and bottomRight, and the y range from bottomLeft and
  // topLeft; on the default rectangle both lie in 0 to 100.
  const float x = Core::RandomFloat(bottomLeft.x, bottomRight.x);
  const float y = Core::RandomFloat(bottomLeft.y, topLeft.y);
  outPosition.Set(x, y);
  outDirection = EdgeOf(*this, side).normal;
}

}  // namespace Tandrel
