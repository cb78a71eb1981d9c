// Particle emitters: where a new particle starts and in which direction.
//
// A particle system holds one emitter by counted reference and asks it once
// per particle it emits. The base emitter answers from its script, when it
// has a started one of its own; the six shapes answer from their geometry
// with the engine's seedable random numbers (Core_Random), so a fixed seed
// gives the same particles every run. Every position is relative to the
// particle system's origin; y grows upward; angles are degrees.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "math/Math_Vector2D.h"

struct lua_State;
class LuaScript;

namespace Core {
class File;
}

namespace Tandrel {

class ParticleEmitter : public Core::Object {
 public:
  ParticleEmitter();
  ~ParticleEmitter() override;

  static Core::Object* Create();

  // ---- Core::Object ----
  LuaScript* GetScript() override { return script_; }
  void PushToScript(lua_State* state) override;
  ParticleEmitter* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::ParticleEmitter"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // ---- Emitter operations ----
  // The start of one particle; the shapes give a unit direction (a line
  // of zero length gives a zero one). The base asks its started script and
  // otherwise leaves both outputs as they were.
  virtual void GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction);
  // Once per particle-system frame, before any emission.
  virtual void Update(float dt);

  // ---- Scripts ----
  void SetScript(const Core::String& fileName) { scriptFileName_ = fileName; }
  const Core::String& GetScriptFileName() const { return scriptFileName_; }
  // Creates the own script if needed, loads the file (or clones the
  // template), calls its "Constructor" and marks the script started.
  void RunScript();
  bool HasScript() const { return hasScript_; }
  void SetHasScript(bool on) { hasScript_ = on; }
  bool IsScriptStarted() const { return scriptStarted_; }
  // The emitter keeps one reference to a managed object until it dies.
  void AddManagedObject(Core::Object* object, const Core::String& name);
  int32_t GetManagedObjectsCount() const { return static_cast<int32_t>(managed_.size()); }

 protected:
  ParticleEmitter(const ParticleEmitter& other);
  ParticleEmitter& operator=(const ParticleEmitter&) = delete;

  // Clone of the script part, after a shape's fields were copied.
  void CloneScriptFrom(const ParticleEmitter& source);
  // The base record (flags, script file name, the running script's data).
  void WriteBase(Core::File& file);
  // Reads the base record; on success applies it and restarts a script
  // that was running when saved. False (nothing changed) on failure.
  bool ReadBase(Core::File& file);
  bool IsScriptRunning() const;

  std::vector<Core::SmartPointer<Core::Object>> managed_;
  std::vector<Core::String> managedNames_;
  bool scriptCloned_ = false;
  bool hasScript_ = false;
  LuaScript* templateScript_ = nullptr;  // not owned
  LuaScript* script_ = nullptr;
  Core::String scriptFileName_;
  bool scriptStarted_ = false;
};

// From one point, in a random direction between two angles.
class PointEmitter : public ParticleEmitter {
 public:
  PointEmitter() = default;
  PointEmitter(const Math::Point2D& at, float fromAngle, float toAngle)
      : minAngle(fromAngle), maxAngle(toAngle), position(at) {}

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  PointEmitter* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::PointEmitter"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction) override;

  float minAngle = 0.0f;
  float maxAngle = 360.0f;
  Math::Point2D position;
};

// From a random point of a segment, along its left-hand normal.
class LineEmitter : public ParticleEmitter {
 public:
  LineEmitter() = default;
  LineEmitter(const Math::Point2D& a, const Math::Point2D& b) : pointA(a), pointB(b) {}

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  LineEmitter* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::LineEmitter"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction) override;

  Math::Point2D pointA;
  Math::Point2D pointB;
};

// From a random point of a circle's outline, outward.
class CircleEmitter : public ParticleEmitter {
 public:
  CircleEmitter() = default;
  CircleEmitter(const Math::Point2D& centre, float r) : center(centre), radius(r) {}

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  CircleEmitter* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::CircleEmitter"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction) override;

  Math::Point2D center;
  float radius = 100.0f;
};

// From a random point of a disc, outward from its centre.
class DiskEmitter : public ParticleEmitter {
 public:
  DiskEmitter() = default;
  DiskEmitter(const Math::Point2D& centre, float r) : center(centre), radius(r) {}

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  DiskEmitter* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::DiskEmitter"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction) override;

  Math::Point2D center;
  float radius = 100.0f;
};

// The four corners shared by the two rectangle shapes.
struct EmitterRectangle {
  EmitterRectangle() : EmitterRectangle(0.0f, 0.0f, 100.0f, 100.0f) {}
  // Corners of (x, y, width, height), y growing upward.
  EmitterRectangle(float x, float y, float width, float height)
      : bottomLeft(x, y), bottomRight(x + width, y), topRight(x + width, y + height), topLeft(x, y + height) {}

  void Write(Core::File& file) const;
  // All four or none.
  bool Read(Core::File& file);

  Math::Point2D bottomLeft;
  Math::Point2D bottomRight;
  Math::Point2D topRight;
  Math::Point2D topLeft;
};

// From a random point of a rectangle's outline, along the edge's outward
// normal. The side is RandomInt(3), which rounds: sides 0 and 3 come half
// as often as sides 1 and 2.
class RectangleEmitter : public ParticleEmitter, public EmitterRectangle {
 public:
  RectangleEmitter() = default;
  RectangleEmitter(float x, float y, float width, float height) : EmitterRectangle(x, y, width, height) {}

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  RectangleEmitter* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::RectangleEmitter"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction) override;
};

// From a random point inside a rectangle, along the axis normal of a side
// drawn as for the outline.
class FilledRectangleEmitter : public ParticleEmitter, public EmitterRectangle {
 public:
  FilledRectangleEmitter() = default;
  FilledRectangleEmitter(float x, float y, float width, float height) : EmitterRectangle(x, y, width, height) {}

  static Core::Object* Create();
  void PushToScript(lua_State* state) override;
  FilledRectangleEmitter* Clone() override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Tandrel::FilledRectangleEmitter"; }
  uint32_t GetSize() const override { return sizeof(*this); }
  void GetPositionAndDirection(float dt, Math::Point2D& position, Math::Vector2D& direction) override;
};

}  // namespace Tandrel
