// Projected Gauss-Seidel over flat row arrays.
//
// Design note. Every constraint speaks in rows: a Jacobian row J over the
// two bodies' (x, y, angle), a bias, a softness term (cfm) and bounds on
// its multiplier λ. The solver finds one λ per row and leaves, per body,
// the constraint acceleration M⁻¹Jᵀλ in an accumulator that the body reads
// through its constraint slot.
//
// - Velocity pass (engine Update). The rows speak of the velocity after the
//   step: v' = v + h (M⁻¹F + a), with a the accumulator. Asking J·v' = bias
//   gives J·a = bias/h − J·(v/h + M⁻¹F), the right-hand side below. The
//   bodies then add a to their acceleration while they integrate, so joints
//   and contacts act through velocities (error reduction goes into the bias
//   as a velocity that closes part of the error per step).
// - Position pass (engine PostCollisionUpdate). No forces, no velocities:
//   J·a = bias/h, and the engine moves each body by h²·a, so J·Δx = h·bias.
//   A contact's bias penetration/h thus removes one penetration. Velocities
//   are left alone: pushing bodies apart must not add energy.
//
// Each Solve runs as stages: right-hand sides, softness, B = M⁻¹Jᵀ per
// row, start multipliers (0, or 0.9 × last with warm start), diagonal
// scaling (relaxation / (J·B + cfm)), then the sweeps. A sweep visits the
// rows in order and projects each λ onto its bounds; a friction row takes
// its bounds from the current λ of its normal row, ± coefficient × λ.
//
// Begin keeps the arrays and only grows them (their storage by half again
// at least, so that a slowly rising row count seldom allocates), and keeps
// the multipliers row by row while the capacity suffices: warm starting by
// row number.
//
// The sweeps are where the time goes (all the rest is once per Solve), so
// before them every row is packed into one record holding all a sweep
// reads of it, and the bodies' accumulators are named by their offsets in
// one contiguous array: a sweep walks two arrays (the records and the
// multipliers) and the accumulators, with no indirection through the row
// records' bodies and no allocation. None of this changes an operation or
// its order: every multiplier and accumulator takes the same bits as a row
// by row reading of the stages above would give.
#include "physics/Physics_Solver.h"

#include <algorithm>

#include "core/Core_File.h"
#include "physics/Physics_Joint.h"

namespace Physics2D {

void ConstraintSolver::SetPositionPass(bool on) {
  positionPass_ = on;
  Joint::PositionPass = on;
}

namespace {

// Refills `v` with n copies of `value`. The storage grows by at least half
// again, so that a row count creeping up frame by frame (a pile settling)
// does not reallocate and copy every array each frame; the values are the
// same as a plain assign gives.
template <class T>
void Refill(std::vector<T>& v, std::size_t n, const T& value) {
  if (v.capacity() < n) {
    std::vector<T> grown;
    grown.reserve(std::max(n, v.capacity() + v.capacity() / 2));
    v.swap(grown);
  }
  v.assign(n, value);
}

}  // namespace

void ConstraintSolver::Begin(uint32_t rows, uint32_t bodies) {
  rowsUsed_ = rows;
  if (rowCapacity_ < rows) {
    Refill(jacobian_, rows, JacobianRow());
    Refill(inverseMass_, rows, JacobianRow());
    Refill(info_, rows, ConstraintRowInfo());
    Refill(bias_, rows, 0.0f);
    Refill(cfm_, rows, 0.0f);
    Refill(diagonal_, rows, 0.0f);
    Refill(rhs_, rows, 0.0f);
    Refill(lower_, rows, 0.0f);
    Refill(upper_, rows, 0.0f);
    Refill(lambda_, rows, 0.0f);
    Refill(sweepRows_, rows, SweepRow());
    rowCapacity_ = rows;
  }
  bodiesUsed_ = bodies;
  if (bodyCapacity_ < bodies) {
    // The spare triple moves behind the new capacity with its values.
    std::vector<float> grown(3 * static_cast<std::size_t>(bodies) + 3, 0.0f);
    std::copy(accumulators_.end() - 3, accumulators_.end(), grown.end() - 3);
    accumulators_.swap(grown);
    bodyCapacity_ = bodies;
  }
  for (uint32_t i = 0; i < rows; ++i) {
    jacobian_[i] = JacobianRow();
    inverseMass_[i] = JacobianRow();
    bias_[i] = 0.0f;
    cfm_[i] = 0.0f;
    lower_[i] = 0.0f;
    upper_[i] = 0.0f;
    info_[i].frictionRow = -1;
    info_[i].frictionCoefficient = 0.0f;
  }
  if (bodies > 0) std::fill(accumulators_.begin(), accumulators_.end() - 3, 0.0f);
}

ConstraintRows ConstraintSolver::GetRows(uint32_t first, int32_t count) {
  ConstraintRows r;
  r.jacobian = &jacobian_[first];
  r.bias = &bias_[first];
  r.cfm = &cfm_[first];
  r.lower = &lower_[first];
  r.upper = &upper_[first];
  r.info = &info_[first];
  r.count = count;
  return r;
}

void ConstraintSolver::Solve() {
  if (rowsUsed_ == 0) return;
  const float inv = SimulationInverseStep;
  FindAccumulators();
  ComputeRightHandSides(inv);
  ScaleMixing(inv);
  ComputeInverseMassRows();
  StartMultipliers();
  ComputeDiagonals();
  ScaleRows();
  PackRows();
  for (uint32_t sweep = 0; sweep < settings_.iterations; ++sweep) Sweep();
  UnpackBounds();
}

void ConstraintSolver::FindAccumulators() {
  // Every body of a row is an active body whose slot is one of the
  // accumulators; the spare keeps a row whose body somehow has none (or a
  // slot elsewhere) from writing through it.
  const float* base = accumulators_.data();
  const std::size_t spare = accumulators_.size() - 3;
  auto offsetOf = [base, spare](const RigidBody* body) -> uint32_t {
    const float* slot = body ? body->GetConstraintSlot() : nullptr;
    if (!slot || slot < base || slot >= base + spare) return static_cast<uint32_t>(spare);
    return static_cast<uint32_t>(slot - base);
  };
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    sweepRows_[i].accumulator1 = offsetOf(info_[i].body1.Get());
    sweepRows_[i].accumulator2 = offsetOf(info_[i].body2.Get());
  }
}

void ConstraintSolver::ComputeRightHandSides(float inv) {
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    if (positionPass_) {
      rhs_[i] = inv * bias_[i];
      continue;
    }
    const RigidBody* b1 = info_[i].body1.Get();
    const RigidBody* b2 = info_[i].body2.Get();
    float a1[3] = {0.0f, 0.0f, 0.0f};
    float a2[3] = {0.0f, 0.0f, 0.0f};
    auto acceleration = [inv](const RigidBody* b, float a[3]) {
      if (!b) return;
      const MassProperties& m = b->GetMassProperties();
      a[0] = inv * b->GetVelocity().x + m.GetInverseMass() * b->GetForceAccumulator().x;
      a[1] = inv * b->GetVelocity().y + m.GetInverseMass() * b->GetForceAccumulator().y;
      a[2] = inv * b->GetAngularVelocityRadians() + m.GetInverseInertia() * b->GetTorqueAccumulator();
    };
    acceleration(b1, a1);
    acceleration(b2, a2);
    const float* J = jacobian_[i].j;
    const float s = J[0] * a1[0] + J[1] * a1[1] + J[2] * a1[2] + J[3] * a2[0] + J[4] * a2[1] + J[5] * a2[2];
    rhs_[i] = inv * bias_[i] - s;
  }
}

void ConstraintSolver::ScaleMixing(float inv) {
  for (uint32_t i = 0; i < rowsUsed_; ++i) cfm_[i] = cfm_[i] * inv;
}

void ConstraintSolver::ComputeInverseMassRows() {
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    const float* J = jacobian_[i].j;
    float* B = inverseMass_[i].j;
    const RigidBody* b1 = info_[i].body1.Get();
    const RigidBody* b2 = info_[i].body2.Get();
    const float m1 = b1 ? b1->GetMassProperties().GetInverseMass() : 0.0f;
    const float i1 = b1 ? b1->GetMassProperties().GetInverseInertia() : 0.0f;
    const float m2 = b2 ? b2->GetMassProperties().GetInverseMass() : 0.0f;
    const float i2 = b2 ? b2->GetMassProperties().GetInverseInertia() : 0.0f;
    B[0] = m1 * J[0];
    B[1] = m1 * J[1];
    B[2] = i1 * J[2];
    B[3] = m2 * J[3];
    B[4] = m2 * J[4];
    B[5] = i2 * J[5];
  }
}

void ConstraintSolver::StartMultipliers() {
  if (!settings_.warmStart) {
    for (uint32_t i = 0; i < rowsUsed_; ++i) lambda_[i] = 0.0f;
    return;
  }
  for (uint32_t i = 0; i < rowsUsed_; ++i) lambda_[i] = lambda_[i] * 0.9f;
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    const float* B = inverseMass_[i].j;
    float* a1 = Accumulator(sweepRows_[i].accumulator1);
    a1[0] += lambda_[i] * B[0];
    a1[1] += lambda_[i] * B[1];
    a1[2] += lambda_[i] * B[2];
    float* a2 = Accumulator(sweepRows_[i].accumulator2);
    a2[0] += lambda_[i] * B[3];
    a2[1] += lambda_[i] * B[4];
    a2[2] += lambda_[i] * B[5];
  }
}

void ConstraintSolver::ComputeDiagonals() {
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    const float* J = jacobian_[i].j;
    const float* B = inverseMass_[i].j;
    const float k = J[0] * B[0] + J[1] * B[1] + J[2] * B[2] + J[3] * B[3] + J[4] * B[4] + J[5] * B[5] + cfm_[i];
    diagonal_[i] = k == 0.0f ? 0.0f : settings_.relaxation / k;
  }
}

void ConstraintSolver::ScaleRows() {
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    float* J = jacobian_[i].j;
    const float d = diagonal_[i];
    for (int k = 0; k < 6; ++k) J[k] = J[k] * d;
    rhs_[i] = rhs_[i] * d;
    diagonal_[i] = cfm_[i] * d;  // from here on: the scaled cfm
  }
}

void ConstraintSolver::PackRows() {
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    SweepRow& r = sweepRows_[i];
    for (int k = 0; k < 6; ++k) {
      r.jacobian[k] = jacobian_[i].j[k];
      r.inverseMass[k] = inverseMass_[i].j[k];
    }
    r.rhs = rhs_[i];
    r.mixing = diagonal_[i];
    r.lower = lower_[i];
    r.upper = upper_[i];
    r.frictionRow = info_[i].frictionRow;
    r.frictionCoefficient = info_[i].frictionCoefficient;
  }
}

void ConstraintSolver::Sweep() {
  SweepRow* rows = sweepRows_.data();
  float* lambda = lambda_.data();
  float* accumulators = accumulators_.data();
  const uint32_t n = rowsUsed_;
  for (uint32_t j = 0; j < n; ++j) {
    SweepRow& r = rows[j];
    const float* J = r.jacobian;
    const float* B = r.inverseMass;
    float* a1 = accumulators + r.accumulator1;
    float* a2 = accumulators + r.accumulator2;
    const float current = lambda[j];
    float delta = r.rhs - current * r.mixing;
    delta = delta - (J[0] * a1[0] + J[1] * a1[1] + J[2] * a1[2]);
    delta = delta - (J[3] * a2[0] + J[4] * a2[1] + J[5] * a2[2]);
    const int32_t f = r.frictionRow;
    if (f >= 0) {
      r.upper = lambda[static_cast<uint32_t>(f)] * r.frictionCoefficient;
      r.lower = -r.upper;
    }
    // Below the lower bound: the lower bound; else above the upper: the
    // upper; else g. (Selecting by bit mask measured slower than these
    // branches: a predicted branch lets the next row start early.)
    const float lower = r.lower;
    const float upper = r.upper;
    const float g = current + delta;
    const bool below = g < lower;
    const bool above = g > upper;
    const float toLower = lower - current;
    const float toUpper = upper - current;
    float next = above ? upper : g;
    float change = above ? toUpper : delta;
    next = below ? lower : next;
    change = below ? toLower : change;
    lambda[j] = next;
    a1[0] += change * B[0];
    a1[1] += change * B[1];
    a1[2] += change * B[2];
    a2[0] += change * B[3];
    a2[1] += change * B[4];
    a2[2] += change * B[5];
  }
}

void ConstraintSolver::UnpackBounds() {
  // Friction rows moved their bounds in the sweeps; the bound arrays show
  // where they ended.
  for (uint32_t i = 0; i < rowsUsed_; ++i) {
    lower_[i] = sweepRows_[i].lower;
    upper_[i] = sweepRows_[i].upper;
  }
}

void ConstraintSolver::Save(Core::File& file) const {
  file.WriteUInt32(settings_.iterations);
  file.WriteBool(settings_.warmStart);
  file.WriteFloat(settings_.relaxation);
}

bool ConstraintSolver::ReadSettings(Core::File& file, Settings& settings) {
  Settings read;
  if (!file.ReadUInt32(read.iterations) || !file.ReadBool(read.warmStart) || !file.ReadFloat(read.relaxation))
    return false;
  if (read.iterations > kMaximumLoadedIterations) {
    file.SetFailed();
    return false;
  }
  settings = read;
  return true;
}

void ConstraintSolver::Load(Core::File& file) {
  Settings read;
  if (ReadSettings(file, read)) settings_ = read;
}

}  // namespace Physics2D
