// The GUI's events: the mouse event record and the handler lists a control
// fires.
//
// A list is fired by calling every handler in insertion order; results are
// ignored. Lists of the control alone hold MemberFunctionBase1Param
// handlers, invoked with the control that fired; the mouse lists hold
// MemberFunctionBase2Param handlers, invoked with the control and the
// event. A list owns its handlers and deletes them when it is emptied or
// its control is destroyed.
//
// MemberFunction1Param binds an object and one of its member functions;
// AddMemberHandler appends one unless a handler with the same target and
// the same member function is already in the list. FunctionHandler1Param
// and FunctionHandler2Param carry any callable (tests, script bridges) and
// are never taken for duplicates.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace GUI {

class Control;

// button: 0 left, 1 middle, 2 right, 3 none; x, y: the mouse position of
// the step, window pixels from the bottom-left.
struct MouseEvent {
  int32_t button = 3;
  float x = 0.0f;
  float y = 0.0f;
};

class MemberFunctionBase1Param {
 public:
  virtual ~MemberFunctionBase1Param() = default;
  virtual void Invoke(Control* sender) = 0;
  // The object the handler calls into, or null.
  virtual const void* GetTarget() const { return nullptr; }
  // Same target and same function.
  virtual bool SameAs(const MemberFunctionBase1Param&) const { return false; }
};

class MemberFunctionBase2Param {
 public:
  virtual ~MemberFunctionBase2Param() = default;
  virtual void Invoke(Control* sender, const MouseEvent* event) = 0;
};

template <class T>
class MemberFunction1Param : public MemberFunctionBase1Param {
 public:
  using Function = void (T::*)(Control*);
  MemberFunction1Param(T* target, Function function) : target_(target), function_(function) {}
  void Invoke(Control* sender) override { (target_->*function_)(sender); }
  const void* GetTarget() const override { return target_; }
  bool SameAs(const MemberFunctionBase1Param& other) const override {
    const auto* o = dynamic_cast<const MemberFunction1Param*>(&other);
    return o && o->target_ == target_ && o->function_ == function_;
  }

 private:
  T* target_;
  Function function_;
};

class FunctionHandler1Param : public MemberFunctionBase1Param {
 public:
  explicit FunctionHandler1Param(std::function<void(Control*)> f) : f_(std::move(f)) {}
  void Invoke(Control* sender) override {
    if (f_) f_(sender);
  }

 private:
  std::function<void(Control*)> f_;
};

class FunctionHandler2Param : public MemberFunctionBase2Param {
 public:
  explicit FunctionHandler2Param(std::function<void(Control*, const MouseEvent*)> f) : f_(std::move(f)) {}
  void Invoke(Control* sender, const MouseEvent* event) override {
    if (f_) f_(sender, event);
  }

 private:
  std::function<void(Control*, const MouseEvent*)> f_;
};

using EventHandlerList = std::list<std::unique_ptr<MemberFunctionBase1Param>>;
using MouseEventHandlerList = std::list<std::unique_ptr<MemberFunctionBase2Param>>;

// Handlers appended during a firing run in the same firing; a handler is
// never removed while its list fires.
inline void FireEvent(EventHandlerList& list, Control* sender) {
  for (auto& handler : list) handler->Invoke(sender);
}
inline void FireEvent(MouseEventHandlerList& list, Control* sender, const MouseEvent* event) {
  for (auto& handler : list) handler->Invoke(sender, event);
}

// Appends `handler` unless it is null or the same as one already there.
inline void AddHandler(EventHandlerList& list, std::unique_ptr<MemberFunctionBase1Param> handler) {
  if (!handler) return;
  for (const auto& h : list)
    if (h->SameAs(*handler)) return;
  list.push_back(std::move(handler));
}
inline void AddHandler(MouseEventHandlerList& list, std::unique_ptr<MemberFunctionBase2Param> handler) {
  if (handler) list.push_back(std::move(handler));
}

// A null target adds nothing; neither does a handler already present.
template <class T>
void AddMemberHandler(EventHandlerList& list, T* target, void (T::*function)(Control*)) {
  if (!target) return;
  AddHandler(list, std::make_unique<MemberFunction1Param<T>>(target, function));
}

// Removes every handler that calls into `target`.
inline void RemoveHandlersOf(EventHandlerList& list, const void* target) {
  list.remove_if([target](const std::unique_ptr<MemberFunctionBase1Param>& h) { return h->GetTarget() == target; });
}

}  // namespace GUI
