// Small ODE integrators: explicit Euler, Heun and classical fourth-order
// Runge-Kutta over a state vector of floats.
//
// An integrator knows nothing of bodies: it holds a state, a time and a
// derivative function that writes the rate of change of a given state. A
// rigid body owns two, one over (velocity, angular velocity) and one over
// (position, orientation). Every intermediate value is a float32 and the
// physics sources are built without fused multiply-adds, so a step gives
// the same bits on every run.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"

namespace Physics2D {

class RigidBody;

// Writes into `out` the rate of change of `in` at `time`. `in` and `out`
// may be the same vector.
using DerivativeFunction = void (*)(float time, const std::vector<float>& in, std::vector<float>& out,
                                    RigidBody* body);

class ODESolver : public Core::Object {
 public:
  // An empty integrator (no state, no derivative, no body), to be filled by
  // Load.
  ODESolver();
  // Every vector becomes a copy of `initial`; time 0.
  ODESolver(DerivativeFunction derivative, const std::vector<float>& initial, RigidBody* body);

  // Advances the state and the time by h. Does nothing without a
  // derivative function (an integrator read from a stream before its body
  // has set one).
  virtual void Step(float h) = 0;

  std::vector<float>& GetState() { return state_; }
  const std::vector<float>& GetState() const { return state_; }
  const std::vector<float>& GetWork() const { return work_; }
  float GetTime() const { return time_; }
  // Number of elements of the state.
  int32_t GetDimension() const { return static_cast<int32_t>(state_.size()); }

  void SetBody(RigidBody* body) { body_ = body; }
  RigidBody* GetBody() const { return body_; }
  void SetDerivative(DerivativeFunction derivative) { derivative_ = derivative; }

 protected:
  // The head shared by every record: state, work, time.
  void SaveHead(Core::File& file) const;
  // Reads the head into the given locals (nothing is changed here).
  static bool ReadHead(Core::File& file, std::vector<float>& state, std::vector<float>& work, float& time);
  static void WriteVector(Core::File& file, const std::vector<float>& values);
  static bool ReadVector(Core::File& file, std::vector<float>& values);

  DerivativeFunction derivative_ = nullptr;
  std::vector<float> state_;
  std::vector<float> work_;
  float time_ = 0.0f;
  RigidBody* body_ = nullptr;  // not counted: the body owns its integrators
};

class ODESolverEuler : public ODESolver {
 public:
  ODESolverEuler() = default;
  ODESolverEuler(DerivativeFunction derivative, const std::vector<float>& initial, RigidBody* body)
      : ODESolver(derivative, initial, body) {}

  void Step(float h) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::ODESolverEuler"; }
  uint32_t GetSize() const override { return sizeof(*this); }
};

class ODESolverHeun : public ODESolver {
 public:
  ODESolverHeun() = default;
  ODESolverHeun(DerivativeFunction derivative, const std::vector<float>& initial, RigidBody* body)
      : ODESolver(derivative, initial, body), predictor_(initial) {}

  void Step(float h) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::ODESolverHeun"; }
  uint32_t GetSize() const override { return sizeof(*this); }

 private:
  std::vector<float> predictor_;
};

class ODESolverRungeKuttaN4 : public ODESolver {
 public:
  // The weight of the final sum: the float 0.166667, not exactly 1/6.
  static constexpr float kWeight = 0.166667f;

  ODESolverRungeKuttaN4() = default;
  ODESolverRungeKuttaN4(DerivativeFunction derivative, const std::vector<float>& initial, RigidBody* body)
      : ODESolver(derivative, initial, body), k1_(initial), k2_(initial), k3_(initial), k4_(initial) {}

  void Step(float h) override;
  void Save(Core::File& file) override;
  void Load(Core::File& file) override;
  const char* GetClassName() const override { return "Physics2D::ODESolverRungeKuttaN4"; }
  uint32_t GetSize() const override { return sizeof(*this); }

 private:
  std::vector<float> k1_, k2_, k3_, k4_;
};

}  // namespace Physics2D
