/*
 * Implements three fixed-step integrators that share a state vector, a work vector, a time and a
 * derivative callback supplied by the owner. Step calls the derivative one, two or four times and
 * combines the slopes into work, then copies work into state, so the two are equal after every
 * step. Save writes the shared head and then each solver's extra vectors. Load reads everything
 * into locals and checks lengths before swapping them in.
 */
#include "physics/Physics_Integrator.h"

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"

namespace Physics2D {

namespace {

// A factory-made solver has no derivative or body, so Step does nothing until both are set.
Core::Object* CreateEuler() { return new ("Physics_Integrator", __LINE__) ODESolverEuler(); }
Core::Object* CreateHeun() { return new ("Physics_Integrator", __LINE__) ODESolverHeun(); }
Core::Object* CreateRungeKutta() { return new ("Physics_Integrator", __LINE__) ODESolverRungeKuttaN4(); }

Core::ClassRegistration s_euler("Physics2D::ODESolverEuler", &CreateEuler);
Core::ClassRegistration s_heun("Physics2D::ODESolverHeun", &CreateHeun);
Core::ClassRegistration s_rungeKutta("Physics2D::ODESolverRungeKuttaN4", &CreateRungeKutta);

// Step loops over `work` and indexes every other vector with the same
// index: a record whose vectors differ in length cannot be stepped.
bool SameLength(const std::vector<float>& a, const std::vector<float>& b) { return a.size() == b.size(); }

}  // namespace

// ---- ODESolver ----

ODESolver::ODESolver() = default;

ODESolver::ODESolver(DerivativeFunction derivative, const std::vector<float>& initial, RigidBody* body)
    : derivative_(derivative), state_(initial), work_(initial), time_(0.0f), body_(body) {}

void ODESolver::WriteVector(Core::File& file, const std::vector<float>& values) {
  file.WriteCount(values.size());
  if (!values.empty()) file.WriteFloats(values.data(), static_cast<int32_t>(values.size()));
}

// The vector is read into a local and swapped in, so values is untouched on failure; a count of 0
// yields an empty vector without reading any floats.
bool ODESolver::ReadVector(Core::File& file, std::vector<float>& values) {
  int32_t count = 0;
  if (!file.ReadCount(count, 4)) return false;
  std::vector<float> read(static_cast<std::size_t>(count));
  if (count > 0 && !file.ReadFloats(read.data(), count)) return false;
  values.swap(read);
  return true;
}

void ODESolver::SaveHead(Core::File& file) const {
  WriteVector(file, state_);
  WriteVector(file, work_);
  file.WriteFloat(time_);
}

bool ODESolver::ReadHead(Core::File& file, std::vector<float>& state, std::vector<float>& work, float& time) {
  if (!ReadVector(file, state) || !ReadVector(file, work) || !file.ReadFloat(time)) return false;
  if (!SameLength(state, work)) {
    file.SetFailed();
    return false;
  }
  return true;
}

// ---- Euler ----

void ODESolverEuler::Step(float h) {
  if (!derivative_) return;
  const float t = time_;
  derivative_(t, state_, work_, body_);
  // This is state + h·f(t, state). Example: state 1, derivative 2 and h 0.5 give 2.
  for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = h * work_[i] + state_[i];
  state_ = work_;
  time_ = t + h;
}

void ODESolverEuler::Save(Core::File& file) { SaveHead(file); }

void ODESolverEuler::Load(Core::File& file) {
  std::vector<float> state, work;
  float time = 0.0f;
  if (!ReadHead(file, state, work, time)) return;
  state_.swap(state);
  work_.swap(work);
  time_ = time;
}

// ---- Heun ----

void ODESolverHeun::Step(float h) {
  if (!derivative_) return;
  const float t = time_;
  derivative_(t, state_, work_, body_);
  // The predictor is an Euler step, and the slope at its end overwrites it in place. Work then
  // averages the two slopes. Example: state 1, slopes 2 and 4 and h 0.5 give 1 + 0.25·6 = 2.5.
  for (std::size_t i = 0; i < work_.size(); ++i) predictor_[i] = h * work_[i] + state_[i];
  derivative_(t + h, predictor_, predictor_, body_);
  const float halfStep = h * 0.5f;
  for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = halfStep * (predictor_[i] + work_[i]) + state_[i];
  state_ = work_;
  time_ = t + h;
}

void ODESolverHeun::Save(Core::File& file) {
  SaveHead(file);
  WriteVector(file, predictor_);
}

void ODESolverHeun::Load(Core::File& file) {
  std::vector<float> state, work, predictor;
  float time = 0.0f;
  if (!ReadHead(file, state, work, time) || !ReadVector(file, predictor)) return;
  // Step indexes the predictor with work's indices, so its length must match the state; ReadHead
  // already tied work to the state.
  if (!SameLength(state, predictor)) {
    file.SetFailed();
    return;
  }
  state_.swap(state);
  work_.swap(work);
  predictor_.swap(predictor);
  time_ = time;
}

// ---- Runge-Kutta ----

void ODESolverRungeKuttaN4::Step(float h) {
  if (!derivative_) return;
  const float t = time_;
  const std::size_t n = work_.size();
  // Each stage vector first holds a trial state and is then overwritten in place by the slope at
  // that state; k2 and k3 use the half step and k4 the full step.
  derivative_(t, state_, k1_, body_);
  const float c = h * 0.5f;
  for (std::size_t i = 0; i < n; ++i) k2_[i] = c * k1_[i] + state_[i];
  derivative_(t + c, k2_, k2_, body_);
  for (std::size_t i = 0; i < n; ++i) k3_[i] = c * k2_[i] + state_[i];
  derivative_(t + c, k3_, k3_, body_);
  for (std::size_t i = 0; i < n; ++i) k4_[i] = h * k3_[i] + state_[i];
  derivative_(t + h, k4_, k4_, body_);
  const float weight = h * kWeight;
  for (std::size_t i = 0; i < n; ++i) {
    // The terms are added in this fixed order; with float32 a different order can change the last
    // bits.
    const float sum = 2.0f * k2_[i] + k1_[i] + 2.0f * k3_[i] + k4_[i];
    work_[i] = weight * sum + state_[i];
  }
  state_ = work_;
  time_ = t + h;
}

void ODESolverRungeKuttaN4::Save(Core::File& file) {
  SaveHead(file);
  WriteVector(file, k1_);
  WriteVector(file, k2_);
  WriteVector(file, k3_);
  WriteVector(file, k4_);
}

void ODESolverRungeKuttaN4::Load(Core::File& file) {
  std::vector<float> state, work, k1, k2, k3, k4;
  float time = 0.0f;
  if (!ReadHead(file, state, work, time) || !ReadVector(file, k1) || !ReadVector(file, k2) ||
      !ReadVector(file, k3) || !ReadVector(file, k4))
    return;
  if (!SameLength(state, k1) || !SameLength(state, k2) || !SameLength(state, k3) || !SameLength(state, k4)) {
    file.SetFailed();
    return;
  }
  state_.swap(state);
  work_.swap(work);
  k1_.swap(k1);
  k2_.swap(k2);
  k3_.swap(k3);
  k4_.swap(k4);
  time_ = time;
}

}  // namespace Physics2D
