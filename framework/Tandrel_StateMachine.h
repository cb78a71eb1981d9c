// Tandrel::StateBase, Tandrel::State and Tandrel::StateMachine: a small
// hierarchical state machine over an owner type T, for screens and objects
// that move through timed phases.
//
// Design note.
// - Handlers and transition conditions are member functions of T, called on
//   the owner with the frame time. The owner builds the states, appends
//   their transitions and hands them to a machine; a machine is itself a
//   state, so machines nest.
// - A transition fires once its condition has stayed true for its hold
//   time, and only after the machine has spent the state's minimum time in
//   the state. The first transition in list order that fires wins. On a
//   change the old state's Exit, the new state's Enter and its Update all
//   run in the same frame; the first update after construction or Reset
//   enters the initial state and examines no transition.
// - Leaving a nested machine resets it without calling its current
//   sub-state's Exit; entering it again starts from its initial state.
// - Records hold only the timing and the indices, never the shape: loading
//   expects a machine built with the same states and transitions. Loading
//   runs in two steps: the whole record is read into a StateRecord and
//   checked (every machine index and every transition target must name a
//   state of its machine), and only then applied, so a truncated or
//   corrupted record fails the stream and leaves the machine as it was.
//   A nested machine's own transitions, name and minimum time are not in
//   the record (a machine writes only its sub-states and its indices).
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Tandrel {

// One state's saved values, read ahead of being applied. A plain state
// fills the first group; a machine fills the second.
struct StateRecord {
  struct TransitionRecord {
    int32_t target = -1;
    float holdTime = 0.0f;
    float elapsed = 0.0f;
  };
  std::vector<TransitionRecord> transitions;
  Core::String name;
  float minimumTime = 0.0f;

  std::vector<StateRecord> states;
  float timeInState = 0.0f;
  int32_t current = -1;
  int32_t pending = -1;
  int32_t initial = -1;
  bool firstUpdate = true;
};

template <class T>
class StateMachine;

// The state-typed Clone below is an operation of its own beside
// Core::Object's Clone, which it hides on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

template <class T>
class StateBase : public Core::Object {
 public:
  using Handler = void (T::*)(float dt);
  using Condition = bool (T::*)(float dt);

  struct Transition {
    int32_t target = -1;            // index in the machine's state list
    Condition condition = nullptr;  // an unset condition counts as false
    float holdTime = 0.0f;          // seconds the condition must stay true
    float elapsed = 0.0f;           // seconds it has been true so far
  };

  explicit StateBase(float minimumTime) : minimumTime_(minimumTime) {}

  // Transitions (target, hold time, elapsed), then the name and the
  // minimum time. Load reads them into the transitions already built.
  void Save(Core::File& file) override {
    for (const Transition& t : transitions_) {
      file.WriteInt32(t.target);
      file.WriteFloat(t.holdTime);
      file.WriteFloat(t.elapsed);
    }
    file.WriteString(name_);
    file.WriteFloat(minimumTime_);
  }
  void Load(Core::File& file) override {
    if (file.IsFailed()) return;
    StateRecord record;
    if (!ReadRecord(file, record) || !CheckRecord(record)) {
      file.SetFailed();
      return;
    }
    ApplyRecord(record);
  }

  virtual void SetOnEnter(Handler handler) { onEnter_ = handler; }
  virtual void SetOnExit(Handler handler) { onExit_ = handler; }
  // A new state of the same kind, a copy.
  virtual StateBase* Clone() const = 0;
  // Every transition's hold time starts over.
  virtual void Reset(T* /*owner*/, float /*dt*/) {
    for (Transition& t : transitions_) t.elapsed = 0.0f;
  }
  virtual void Update(T* owner, float dt) = 0;
  virtual void Enter(T* owner, float dt) { Call(owner, onEnter_, dt); }
  virtual void Exit(T* owner, float dt) { Call(owner, onExit_, dt); }
  // The target of the first transition that fires this frame, or -1. A
  // condition that turns false restarts its own hold time; when one fires,
  // the state is Reset.
  virtual int32_t CheckTransitions(T* owner, float dt) {
    for (Transition& t : transitions_) {
      if (t.condition && owner && (owner->*t.condition)(dt)) {
        t.elapsed += dt;
        if (t.holdTime <= t.elapsed) {
          const int32_t target = t.target;
          t.elapsed = 0.0f;
          Reset(owner, dt);
          return target;
        }
      } else {
        t.elapsed = 0.0f;
      }
    }
    return -1;
  }

  // The owner appends transitions directly or through AddTransition.
  std::vector<Transition>& GetTransitions() { return transitions_; }
  const std::vector<Transition>& GetTransitions() const { return transitions_; }
  void AddTransition(int32_t target, Condition condition, float holdTime = 0.0f) {
    Transition t;
    t.target = target;
    t.condition = condition;
    t.holdTime = holdTime;
    transitions_.push_back(t);
  }
  const Core::String& GetName() const { return name_; }
  void SetName(const Core::String& name) { name_ = name; }
  float GetMinimumTime() const { return minimumTime_; }
  void SetMinimumTime(float seconds) { minimumTime_ = seconds; }

 protected:
  friend class StateMachine<T>;

  static void Call(T* owner, Handler handler, float dt) {
    if (handler && owner) (owner->*handler)(dt);
  }
  static bool IsFinite(float value) { return std::isfinite(value); }

  // Reads this state's record, shaped by the transitions already built.
  // False (the stream failed) on a short or impossible record.
  virtual bool ReadRecord(Core::File& file, StateRecord& record) const {
    record.transitions.resize(transitions_.size());
    for (StateRecord::TransitionRecord& t : record.transitions) {
      file.ReadInt32(t.target);
      file.ReadFloat(t.holdTime);
      file.ReadFloat(t.elapsed);
      if (file.IsFailed()) return false;
      if (!IsFinite(t.holdTime) || !IsFinite(t.elapsed)) return Fail(file);
    }
    // A zero-length name in the record keeps the current one (as every
    // string read does).
    record.name = name_;
    file.ReadString(record.name);
    file.ReadFloat(record.minimumTime);
    if (file.IsFailed()) return false;
    if (!IsFinite(record.minimumTime)) return Fail(file);
    return true;
  }
  // The indices a state keeps inside itself; transition targets are
  // checked by the machine that holds the state.
  virtual bool CheckRecord(const StateRecord& /*record*/) const { return true; }
  virtual void ApplyRecord(const StateRecord& record) {
    for (std::size_t i = 0; i < transitions_.size(); ++i) {
      transitions_[i].target = record.transitions[i].target;
      transitions_[i].holdTime = record.transitions[i].holdTime;
      transitions_[i].elapsed = record.transitions[i].elapsed;
    }
    name_ = record.name;
    minimumTime_ = record.minimumTime;
  }
  static bool Fail(Core::File& file) {
    file.SetFailed();
    return false;
  }

  std::vector<Transition> transitions_;
  Core::String name_;
  Handler onEnter_ = nullptr;
  Handler onExit_ = nullptr;
  float minimumTime_;
};

// A leaf state: enter, update and exit handlers.
template <class T>
class State : public StateBase<T> {
 public:
  using typename StateBase<T>::Handler;

  explicit State(float minimumTime = 0.0f) : StateBase<T>(minimumTime) {}

  StateBase<T>* Clone() const override { return new ("Tandrel_StateMachine", __LINE__) State(*this); }
  void Update(T* owner, float dt) override { StateBase<T>::Call(owner, onUpdate_, dt); }
  // Member-function pointers carry their own this-adjustment, so the
  // handler is all there is to give.
  virtual void SetOnUpdate(Handler handler) { onUpdate_ = handler; }

 private:
  Handler onUpdate_ = nullptr;
};

template <class T>
class StateMachine : public StateBase<T> {
 public:
  using StatePointer = Core::SmartPointer<StateBase<T>>;

  // The machine holds one reference to each state. `minimumTime` is the
  // machine's own, as a state of an enclosing machine; `owner` (not
  // counted) is what Update(dt) and Reset(dt) run with.
  StateMachine(const std::vector<StatePointer>& states, int32_t initial, float minimumTime, T* owner)
      : StateBase<T>(minimumTime), states_(states), owner_(owner), current_(initial), initial_(initial) {}
  StateMachine(std::initializer_list<StateBase<T>*> states, int32_t initial, float minimumTime, T* owner)
      : StateBase<T>(minimumTime), owner_(owner), current_(initial), initial_(initial) {
    for (StateBase<T>* s : states) states_.push_back(StatePointer(s));
  }

  // A copy whose states are copies of this machine's states.
  StateBase<T>* Clone() const override { return new ("Tandrel_StateMachine", __LINE__) StateMachine(*this); }

  // The machine's own transitions (as a state of an enclosing machine)
  // keep their hold times; only its sub-states are Reset.
  void Reset(T* owner, float dt) override {
    timeInState_ = 0.0f;
    current_ = initial_;
    firstUpdate_ = true;
    pending_ = -1;
    for (const StatePointer& s : states_) s->Reset(owner, dt);
  }

  void Update(T* owner, float dt) override {
    // Only an empty machine, or one built with a bad initial index, has no
    // current state; it then stands still. A transition to an index that
    // names no state is ignored the same way.
    if (!IsStateIndex(current_)) return;
    if (firstUpdate_) {
      timeInState_ = 0.0f;
      firstUpdate_ = false;
      states_[current_]->Enter(owner, dt);
      states_[current_]->Update(owner, dt);
      return;
    }
    if (pending_ == -1) {
      timeInState_ += dt;
      StateBase<T>* state = states_[current_].Get();
      if (state->GetMinimumTime() <= timeInState_) {
        const int32_t next = state->CheckTransitions(owner, dt);
        if (next != -1 && IsStateIndex(next)) ChangeTo(next, owner, dt);
      }
      states_[current_]->Update(owner, dt);
      return;
    }
    const int32_t next = pending_;
    pending_ = -1;
    if (IsStateIndex(next)) ChangeTo(next, owner, dt);
    states_[current_]->Update(owner, dt);
  }

  // Leaving a nested machine resets it, so it restarts from its initial
  // state when entered again.
  void Exit(T* owner, float dt) override {
    StateBase<T>::Exit(owner, dt);
    Reset(owner, dt);
  }

  // Each state's record in order (not as objects), then the time in state,
  // the current, pending and initial indices and the first-update flag.
  void Save(Core::File& file) override {
    for (const StatePointer& s : states_) s->Save(file);
    file.WriteFloat(timeInState_);
    file.WriteInt32(current_);
    file.WriteInt32(pending_);
    file.WriteInt32(initial_);
    file.WriteBool(firstUpdate_);
  }
  void Load(Core::File& file) override { StateBase<T>::Load(file); }

  // The two operations above with the stored owner; nothing without one.
  virtual void Update(float dt) {
    if (owner_) Update(owner_, dt);
  }
  virtual void Reset(float dt) {
    if (owner_) Reset(owner_, dt);
  }

  // Asks for a change to `index` at the next Update, whatever the current
  // state's minimum time and transitions. False for an index that names no
  // state.
  bool RequestState(int32_t index) {
    if (!IsStateIndex(index)) return false;
    pending_ = index;
    return true;
  }

  int32_t GetStateCount() const { return static_cast<int32_t>(states_.size()); }
  StateBase<T>* GetState(int32_t index) const { return IsStateIndex(index) ? states_[index].Get() : nullptr; }
  StateBase<T>* GetCurrentState() const { return GetState(current_); }
  int32_t GetCurrentIndex() const { return current_; }
  int32_t GetPendingIndex() const { return pending_; }
  int32_t GetInitialIndex() const { return initial_; }
  float GetTimeInState() const { return timeInState_; }
  bool IsFirstUpdate() const { return firstUpdate_; }
  T* GetOwner() const { return owner_; }
  void SetOwner(T* owner) { owner_ = owner; }

 protected:
  StateMachine(const StateMachine& other)
      : StateBase<T>(other),
        owner_(other.owner_),
        timeInState_(other.timeInState_),
        current_(other.current_),
        pending_(other.pending_),
        initial_(other.initial_),
        firstUpdate_(other.firstUpdate_) {
    states_.reserve(other.states_.size());
    for (const StatePointer& s : other.states_) states_.push_back(StatePointer(s->Clone()));
  }

  bool IsStateIndex(int32_t index) const { return index >= 0 && index < GetStateCount(); }

  bool ReadRecord(Core::File& file, StateRecord& record) const override {
    record.states.resize(states_.size());
    for (std::size_t i = 0; i < states_.size(); ++i) {
      if (!states_[i]->ReadRecord(file, record.states[i])) return false;
    }
    file.ReadFloat(record.timeInState);
    file.ReadInt32(record.current);
    file.ReadInt32(record.pending);
    file.ReadInt32(record.initial);
    file.ReadBool(record.firstUpdate);
    if (file.IsFailed()) return false;
    if (!StateBase<T>::IsFinite(record.timeInState)) return StateBase<T>::Fail(file);
    return true;
  }
  bool CheckRecord(const StateRecord& record) const override {
    if (record.states.size() != states_.size()) return false;
    for (std::size_t i = 0; i < states_.size(); ++i) {
      for (const StateRecord::TransitionRecord& t : record.states[i].transitions) {
        if (!IsStateIndex(t.target)) return false;
      }
      if (!states_[i]->CheckRecord(record.states[i])) return false;
    }
    return IsStateIndex(record.current) && IsStateIndex(record.initial) &&
           (record.pending == -1 || IsStateIndex(record.pending));
  }
  void ApplyRecord(const StateRecord& record) override {
    for (std::size_t i = 0; i < states_.size(); ++i) states_[i]->ApplyRecord(record.states[i]);
    timeInState_ = record.timeInState;
    current_ = record.current;
    pending_ = record.pending;
    initial_ = record.initial;
    firstUpdate_ = record.firstUpdate;
  }

 private:
  void ChangeTo(int32_t index, T* owner, float dt) {
    timeInState_ = 0.0f;
    states_[current_]->Exit(owner, dt);
    current_ = index;
    states_[current_]->Enter(owner, dt);
  }

  std::vector<StatePointer> states_;
  T* owner_;
  float timeInState_ = 0.0f;
  int32_t current_;
  int32_t pending_ = -1;
  int32_t initial_;
  bool firstUpdate_ = true;
};

#pragma GCC diagnostic pop

}  // namespace Tandrel
