// The projected Gauss-Seidel constraint solver of the physics engine.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "physics/Physics_RigidBody.h"

namespace Physics2D {

// One row of J: first body linear x, linear y, angular, then the second
// body's three.
struct JacobianRow {
  float j[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

struct ConstraintRowInfo {
  Core::SmartPointer<RigidBody> body1;
  Core::SmartPointer<RigidBody> body2;
  int32_t frictionRow = -1;  // row whose multiplier bounds this one, or -1
  float frictionCoefficient = 0.0f;
};

// The rows the engine hands a constraint for one pass: `count` consecutive
// rows starting at the constraint's first row, in flat arrays.
struct ConstraintRows {
  JacobianRow* jacobian = nullptr;
  float* bias = nullptr;
  float* cfm = nullptr;
  float* lower = nullptr;
  float* upper = nullptr;
  ConstraintRowInfo* info = nullptr;
  int32_t count = 0;
};

class ConstraintSolver {
 public:
  // The stored settings.
  struct Settings {
    uint32_t iterations = 75;
    bool warmStart = false;
    float relaxation = 1.0f;
  };
  // Most sweeps a stream may ask for: more would stall a frame for seconds.
  static constexpr uint32_t kMaximumLoadedIterations = 100000;

  ConstraintSolver() = default;
  ConstraintSolver(const ConstraintSolver&) = delete;
  ConstraintSolver& operator=(const ConstraintSolver&) = delete;

  void SetIterations(uint32_t iterations) { settings_.iterations = iterations; }
  uint32_t GetIterations() const { return settings_.iterations; }
  bool GetWarmStart() const { return settings_.warmStart; }
  float GetRelaxation() const { return settings_.relaxation; }

  // Sets the solver's flag and the joints' shared PositionPass flag.
  void SetPositionPass(bool on);
  bool IsPositionPass() const { return positionPass_; }

  // Sizes the solver for n rows and b bodies and clears them (see the
  // design note for what is kept).
  void Begin(uint32_t rows, uint32_t bodies);
  void Solve();

  uint32_t GetRowsUsed() const { return rowsUsed_; }
  uint32_t GetRowCapacity() const { return rowCapacity_; }
  uint32_t GetBodiesUsed() const { return bodiesUsed_; }
  // Rows first .. first + count - 1 (within the rows of this pass).
  ConstraintRows GetRows(uint32_t first, int32_t count);
  ConstraintRowInfo& GetRowInfo(uint32_t row) { return info_[row]; }
  float GetMultiplier(uint32_t row) const { return lambda_[row]; }
  // Before Solve: as the constraint wrote them (Solve scales them).
  const JacobianRow& GetJacobian(uint32_t row) const { return jacobian_[row]; }
  float GetBias(uint32_t row) const { return bias_[row]; }
  float GetCfm(uint32_t row) const { return cfm_[row]; }
  float GetLowerBound(uint32_t row) const { return lower_[row]; }
  float GetUpperBound(uint32_t row) const { return upper_[row]; }
  // The k-th body's (x, y, angle) accumulator.
  float* GetBodyAccumulator(uint32_t k) { return &accumulators_[3 * static_cast<std::size_t>(k)]; }

  // The settings record: iterations int32, warm start byte, relaxation.
  void Save(Core::File& file) const;
  void Load(Core::File& file);
  // Reads a settings record into `settings` without applying it; false
  // (stream failed) for a short record or an iteration count above
  // kMaximumLoadedIterations.
  static bool ReadSettings(Core::File& file, Settings& settings);
  void SetSettings(const Settings& settings) { settings_ = settings; }

 private:
  // Everything one sweep reads of a row, in one record (see the design
  // note): the scaled J and rhs, B, the scaled cfm, the bounds, the
  // friction link and where the two bodies' accumulators lie.
  struct SweepRow {
    float jacobian[6];
    float inverseMass[6];
    float rhs;
    float mixing;
    float lower;
    float upper;
    int32_t frictionRow;
    float frictionCoefficient;
    uint32_t accumulator1;  // float offsets into accumulators_
    uint32_t accumulator2;
  };

  void FindAccumulators();
  float* Accumulator(uint32_t offset) { return &accumulators_[offset]; }
  void ComputeRightHandSides(float inv);
  void ScaleMixing(float inv);
  void ComputeInverseMassRows();
  void StartMultipliers();
  void ComputeDiagonals();
  void ScaleRows();
  void PackRows();
  void Sweep();
  void UnpackBounds();

  Settings settings_;
  std::vector<JacobianRow> jacobian_;
  std::vector<JacobianRow> inverseMass_;
  uint32_t rowsUsed_ = 0;
  uint32_t rowCapacity_ = 0;
  std::vector<ConstraintRowInfo> info_;
  std::vector<float> bias_;
  std::vector<float> cfm_;
  std::vector<float> diagonal_;
  std::vector<float> rhs_;
  std::vector<float> lower_;
  std::vector<float> upper_;
  std::vector<float> lambda_;
  // Three floats per body of the capacity, then one spare triple that a
  // row whose body has no slot among them writes to (kept across passes).
  std::vector<float> accumulators_ = std::vector<float>(3, 0.0f);
  uint32_t bodiesUsed_ = 0;
  uint32_t bodyCapacity_ = 0;
  bool positionPass_ = false;
  std::vector<SweepRow> sweepRows_;
};

}  // namespace Physics2D
