// The state machine template: timed transitions, handler order, nesting,
// copies, and records (layout, round trip, corrupted records that must fail
// and leave the machine untouched).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "framework/Tandrel_StateMachine.h"

namespace {

// Each value is both a position in kNames and the template argument that picks a handler
// instantiation; kM is used only for the nested machine's enter and exit handlers.
enum : int { kA, kB, kC, kX, kY, kM };
const char* const kNames[] = {"A", "B", "C", "X", "Y", "M"};

// The owner: logs every handler and answers conditions from its flags.
struct Owner {
  // Every handler appends "enter", "update" or "exit" plus its state name, so tests can compare
  // the exact order of calls across a frame.
  std::vector<std::string> log;
  // Flag<N> answers with flag[N] and counts the question in checks[N], which lets a test prove
  // that a condition was never examined; the tests use indices 0 to 4.
  bool flag[8] = {};
  int checks[8] = {};

  // Each N instantiates a separate member function, so one Owner can be the target of the handlers
  // for every state in a machine.
  template <int N>
  void OnEnter(float) { log.push_back(std::string("enter ") + kNames[N]); }
  template <int N>
  void OnUpdate(float) { log.push_back(std::string("update ") + kNames[N]); }
  template <int N>
  void OnExit(float) { log.push_back(std::string("exit ") + kNames[N]); }
  template <int N>
  bool Flag(float) {
    ++checks[N];
    return flag[N];
  }
};

using Leaf = Tandrel::State<Owner>;
using Machine = Tandrel::StateMachine<Owner>;
using Log = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Builds a named leaf wired to the Owner handlers for N; the tests never delete a leaf themselves,
// and each one is passed straight into a Machine constructor.
template <int N>
Leaf* MakeLeaf(float minimumTime = 0.0f) {
  Leaf* s = new ("StateMachine_test", __LINE__) Leaf(minimumTime);
  s->SetName(kNames[N]);
  s->SetOnEnter(&Owner::OnEnter<N>);
  s->SetOnUpdate(&Owner::OnUpdate<N>);
  s->SetOnExit(&Owner::OnExit<N>);
  return s;
}

// Top: [M, C], starting in M. M: [X, Y], starting in X.
//   X -> Y  on flag 1, hold 0.25        Y -> X on flag 4, hold 1, Y minimum 0.5
//   M -> C  on flag 2 (M's own)         C -> M on flag 3, hold 0.5, C minimum 0.25
Core::SmartPointer<Machine> BuildNested(Owner* owner) {
  Leaf* x = MakeLeaf<kX>();
  Leaf* y = MakeLeaf<kY>(0.5f);
  // The target indices are positions inside M's own list, so 1 here is Y and not C.
  x->AddTransition(1, &Owner::Flag<1>, 0.25f);
  y->AddTransition(0, &Owner::Flag<4>, 1.0f);
  Machine* m = new ("StateMachine_test", __LINE__) Machine({x, y}, 0, 0.0f, owner);
  m->SetName("M");
  m->SetOnEnter(&Owner::OnEnter<kM>);
  m->SetOnExit(&Owner::OnExit<kM>);
  // M's own transition, indexed in the top machine's list, so 1 is C; it is asked by the top
  // machine while M is current.
  m->AddTransition(1, &Owner::Flag<2>);
  Leaf* c = MakeLeaf<kC>(0.25f);
  c->AddTransition(0, &Owner::Flag<3>, 0.5f);
  // M comes first so that it is the top machine's initial state, and so that Sub can find it at
  // index 0.
  return new ("StateMachine_test", __LINE__) Machine({m, c}, 0, 0.0f, owner);
}

// Unchecked downcast; it is valid only for machines built by BuildNested, where state 0 is M.
Machine* Sub(const Core::SmartPointer<Machine>& top) { return static_cast<Machine*>(top->GetState(0)); }

// Writes the record into a fresh memory file and copies the bytes out, so two records can be
// compared with ==; a failed write is reported in the calling test.
Bytes Save(Tandrel::StateBase<Owner>& state) {
  Core::MemoryFile file;
  state.Save(file);
  EXPECT_TRUE(file.Good());
  return Bytes(file.GetData(), file.GetData() + file.GetSize());
}

TEST(StateMachineTest, MinimumTimeGatesTheTransitions) {
  Owner owner;
  Leaf* a = MakeLeaf<kA>(1.5f);
  a->AddTransition(1, &Owner::Flag<0>);
  owner.flag[0] = true;
  Core::SmartPointer<Machine> m(new ("StateMachine_test", __LINE__) Machine({a, MakeLeaf<kB>()}, 0, 0.0f, &owner));

  m->Update(0.25f);  // first update: no time counted, nothing examined
  EXPECT_EQ(owner.checks[0], 0);
  // Five frames add up to 1.25 s, which is below A's 1.5 s minimum, so Flag<0> is never asked even
  // though it is true.
  for (int frame = 1; frame <= 5; ++frame) {
    m->Update(0.25f);
    EXPECT_EQ(m->GetCurrentIndex(), 0) << "frame " << frame;
  }
  EXPECT_EQ(owner.checks[0], 0);
  m->Update(0.25f);  // time in state reaches 1.5
  EXPECT_EQ(m->GetCurrentIndex(), 1);
  // The change restarts the time in state from zero.
  EXPECT_EQ(m->GetTimeInState(), 0.0f);
}

TEST(StateMachineTest, HoldTimeStartsOverWhenTheConditionDrops) {
  Owner owner;
  Leaf* a = MakeLeaf<kA>();
  a->AddTransition(1, &Owner::Flag<0>, 0.5f);
  Core::SmartPointer<Machine> m(new ("StateMachine_test", __LINE__) Machine({a, MakeLeaf<kB>()}, 0, 0.0f, &owner));
  // The first update only enters A, so the flag set afterwards starts counting with the next
  // frame.
  m->Update(0.125f);

  owner.flag[0] = true;
  for (int i = 0; i < 3; ++i) m->Update(0.125f);  // true for 0.375 s
  // Multiples of 0.125 are exact in binary floating point, so exact equality is reliable here and
  // throughout.
  EXPECT_EQ(a->GetTransitions()[0].elapsed, 0.375f);
  owner.flag[0] = false;
  // A single false frame resets the accumulated hold to zero.
  m->Update(0.125f);
  EXPECT_EQ(a->GetTransitions()[0].elapsed, 0.0f);
  owner.flag[0] = true;
  for (int i = 0; i < 3; ++i) m->Update(0.125f);
  EXPECT_EQ(m->GetCurrentIndex(), 0) << "the full hold time is needed again";
  // The fourth true frame brings the hold to 0.5 s and fires, and firing clears the hold again.
  m->Update(0.125f);
  EXPECT_EQ(m->GetCurrentIndex(), 1);
  EXPECT_EQ(a->GetTransitions()[0].elapsed, 0.0f);
}

TEST(StateMachineTest, FiringTransitionRestartsEveryHoldTimeOfItsState) {
  Owner owner;
  Leaf* a = MakeLeaf<kA>();
  a->AddTransition(1, &Owner::Flag<0>, 10.0f);
  a->AddTransition(2, &Owner::Flag<1>);
  Core::SmartPointer<Machine> m(
      new ("StateMachine_test", __LINE__) Machine({a, MakeLeaf<kB>(), MakeLeaf<kC>()}, 0, 0.0f, &owner));
  m->Update(0.125f);
  owner.flag[0] = true;
  m->Update(0.125f);
  owner.flag[1] = true;
  // Transition 0 is asked first, and its 0.25 s is still short of 10 s; transition 1 has no hold
  // and fires, which also clears transition 0's partial hold.
  m->Update(0.125f);
  EXPECT_EQ(m->GetCurrentIndex(), 2);
  EXPECT_EQ(a->GetTransitions()[0].elapsed, 0.0f);
}

TEST(StateMachineTest, FirstTransitionInListOrderWins) {
  for (int32_t first : {1, 2}) {
    Owner owner;
    owner.flag[0] = owner.flag[1] = true;
    Leaf* a = MakeLeaf<kA>();
    a->AddTransition(first, &Owner::Flag<0>);
    // 3 - first gives the other of targets 1 and 2, so each pass swaps which target is listed
    // first.
    a->AddTransition(3 - first, &Owner::Flag<1>);
    Core::SmartPointer<Machine> m(
        new ("StateMachine_test", __LINE__) Machine({a, MakeLeaf<kB>(), MakeLeaf<kC>()}, 0, 0.0f, &owner));
    m->Update(0.1f);
    // The first update examines nothing, so the second update is the one that fires.
    m->Update(0.1f);
    EXPECT_EQ(m->GetCurrentIndex(), first);
    EXPECT_EQ(owner.checks[1], 0) << "later transitions are not asked once one fires";
  }
}

TEST(StateMachineTest, HandlersRunInOrderWithinTheFrameOfTheChange) {
  Owner owner;
  Leaf* a = MakeLeaf<kA>();
  a->AddTransition(1, &Owner::Flag<0>);
  Core::SmartPointer<Machine> m(new ("StateMachine_test", __LINE__) Machine({a, MakeLeaf<kB>()}, 0, 0.0f, &owner));

  m->Update(0.1f);
  EXPECT_EQ(owner.log, (Log{"enter A", "update A"}));
  owner.log.clear();
  m->Update(0.1f);
  EXPECT_EQ(owner.log, (Log{"update A"}));
  owner.log.clear();
  owner.flag[0] = true;
  m->Update(0.1f);
  // Exit of the old state, enter of the new one and update of the new one all happen in the frame
  // where the condition turns true.
  EXPECT_EQ(owner.log, (Log{"exit A", "enter B", "update B"}));

  // Reset goes back to the initial state; its first update again enters
  // without examining transitions.
  owner.log.clear();
  m->Reset(0.1f);
  EXPECT_TRUE(m->IsFirstUpdate());
  m->Update(0.1f);
  EXPECT_EQ(owner.log, (Log{"enter A", "update A"}));
  // The condition was asked at 165 (false) and at 169 (true); neither Reset nor the first update
  // after it asks it again.
  EXPECT_EQ(owner.checks[0], 2);
}

TEST(StateMachineTest, WithoutAnOwnerTheOwnerlessFormsDoNothing) {
  Owner owner;
  Core::SmartPointer<Machine> m(new ("StateMachine_test", __LINE__) Machine({MakeLeaf<kA>()}, 0, 0.0f, nullptr));
  // With no stored owner, the form without an owner argument leaves the machine untouched, still
  // at its first update.
  m->Update(0.1f);
  EXPECT_TRUE(m->IsFirstUpdate());
  m->Update(&owner, 0.1f);
  EXPECT_EQ(owner.log, (Log{"enter A", "update A"}));
}

TEST(StateMachineTest, NestedMachineRestartsFromItsInitialStateWhenEnteredAgain) {
  Owner owner;
  Core::SmartPointer<Machine> top = BuildNested(&owner);
  top->Update(0.125f);
  // M has no update handler, so only X's update is logged under it.
  EXPECT_EQ(owner.log, (Log{"enter M", "enter X", "update X"}));

  owner.log.clear();
  owner.flag[1] = true;
  // X's hold is 0.125 s after this frame, short of 0.25 s; the next frame reaches it and switches
  // the inner machine to Y.
  top->Update(0.125f);
  top->Update(0.125f);  // X held for 0.25 s
  EXPECT_EQ(owner.log, (Log{"update X", "exit X", "enter Y", "update Y"}));
  EXPECT_EQ(Sub(top)->GetCurrentIndex(), 1);

  // Leaving M resets it: Y's exit handler is not called.
  owner.log.clear();
  owner.flag[2] = true;
  // M's transition has no hold, so it fires at once; M restarts from X without calling Y's exit
  // handler.
  top->Update(0.125f);
  EXPECT_EQ(owner.log, (Log{"exit M", "enter C", "update C"}));
  EXPECT_EQ(Sub(top)->GetCurrentIndex(), 0);
  EXPECT_TRUE(Sub(top)->IsFirstUpdate());

  owner.log.clear();
  owner.flag[2] = false;
  owner.flag[3] = true;
  // C's time reaches its 0.25 s minimum on the second frame; from then on each frame adds 0.125 to
  // the hold, which reaches 0.5 s on the fifth frame and returns to M.
  for (int i = 0; i < 5; ++i) top->Update(0.125f);  // C: 0.25 s minimum, then 0.5 s hold from 0.25
  EXPECT_EQ(top->GetCurrentIndex(), 0);
  EXPECT_EQ(owner.log.back(), "update X") << "flag 1 is still set, but a first update examines nothing";
  EXPECT_EQ(Log(owner.log.end() - 4, owner.log.end()), (Log{"exit C", "enter M", "enter X", "update X"}));
}

TEST(StateMachineTest, RequestedStateIsEnteredAtTheNextUpdate) {
  Owner owner;
  Core::SmartPointer<Machine> m(
      new ("StateMachine_test", __LINE__) Machine({MakeLeaf<kA>(10.0f), MakeLeaf<kB>(), MakeLeaf<kC>()}, 0, 0.0f, &owner));
  m->Update(0.1f);
  // Index 3 is past the three states and -1 is negative, so both requests are refused.
  EXPECT_FALSE(m->RequestState(3));
  EXPECT_FALSE(m->RequestState(-1));
  EXPECT_TRUE(m->RequestState(2));
  owner.log.clear();
  // A's 10 s minimum does not delay a requested change, and the pending index is consumed, going
  // back to -1.
  m->Update(0.1f);
  EXPECT_EQ(owner.log, (Log{"exit A", "enter C", "update C"}));
  EXPECT_EQ(m->GetPendingIndex(), -1);
}

TEST(StateMachineTest, BadIndicesBuiltInCodeNeverReachAState) {
  Owner owner;
  Leaf* a = MakeLeaf<kA>();
  // The target 7 lies outside the one-state machine; the true condition is ignored, and A keeps
  // running.
  a->AddTransition(7, &Owner::Flag<0>);
  owner.flag[0] = true;
  Core::SmartPointer<Machine> m(new ("StateMachine_test", __LINE__) Machine({a}, 0, 0.0f, &owner));
  m->Update(0.1f);
  m->Update(0.1f);
  EXPECT_EQ(m->GetCurrentIndex(), 0);
  EXPECT_EQ(owner.log, (Log{"enter A", "update A", "update A"}));

  Core::SmartPointer<Machine> empty(new ("StateMachine_test", __LINE__) Machine({}, 0, 0.0f, &owner));
  Core::SmartPointer<Machine> badInitial(new ("StateMachine_test", __LINE__) Machine({MakeLeaf<kA>()}, 4, 0.0f, &owner));
  empty->Update(0.1f);
  badInitial->Update(0.1f);
  // Neither the empty machine nor the one with initial index 4 runs any handler, so the log keeps
  // its three entries.
  EXPECT_EQ(owner.log.size(), 3u);
}

TEST(StateMachineTest, CloneCopiesEveryStateDeeply) {
  Owner owner;
  Core::SmartPointer<Machine> top = BuildNested(&owner);
  owner.flag[1] = true;
  top->Update(0.125f);
  // X's hold is now 0.125 s, half of the 0.25 s it needs.
  top->Update(0.125f);

  Core::SmartPointer<Machine> copy(static_cast<Machine*>(top->Clone()));
  ASSERT_EQ(copy->GetStateCount(), 2);
  EXPECT_NE(copy->GetState(0), top->GetState(0));
  EXPECT_NE(Sub(copy)->GetState(0), Sub(top)->GetState(0));
  // Equal records mean that the running times, the current indices and the hold progress were
  // copied as well.
  EXPECT_EQ(Save(*copy), Save(*top));
  EXPECT_EQ(copy->GetOwner(), &owner);
  // M's own transition to C is copied together with its state list.
  EXPECT_EQ(Sub(copy)->GetTransitions().size(), 1u);

  const Bytes before = Save(*top);
  copy->Update(0.125f);  // X -> Y in the copy only
  EXPECT_EQ(Sub(copy)->GetCurrentIndex(), 1);
  EXPECT_EQ(Save(*top), before);
}

// ---- Records ----

TEST(StateMachineTest, RecordLayout) {
  Leaf* a = new ("StateMachine_test", __LINE__) Leaf(0.5f);
  a->SetName("A");
  // The condition is null because this test only saves; no update ever runs.
  a->AddTransition(0, nullptr, 0.25f);
  Core::SmartPointer<Machine> m(new ("StateMachine_test", __LINE__) Machine({a}, 0, 0.0f, nullptr));
  // A leaf writes each transition's target, hold and elapsed time, then its name with a length
  // prefix, then its minimum time; the machine's fields follow its states. No counts are written,
  // so a record fits only a machine built to the same shape.
  const Bytes expected = {
      0x00, 0x00, 0x00, 0x00,  // target 0
      0x00, 0x00, 0x80, 0x3E,  // hold 0.25
      0x00, 0x00, 0x00, 0x00,  // elapsed 0
      0x01, 0x00, 0x00, 0x00, 'A',  // name
      0x00, 0x00, 0x00, 0x3F,  // minimum time 0.5
      0x00, 0x00, 0x00, 0x00,  // time in state
      0x00, 0x00, 0x00, 0x00,  // current
      0xFF, 0xFF, 0xFF, 0xFF,  // pending
      0x00, 0x00, 0x00, 0x00,  // initial
      0x01,                    // first update
  };
  EXPECT_EQ(Save(*m), expected);
}

TEST(StateMachineTest, SaveAndLoadRoundTrip) {
  Owner source;
  Core::SmartPointer<Machine> original = BuildNested(&source);
  source.flag[1] = true;
  // Frame one enters X, frame two builds 0.125 s of hold, and frame three reaches 0.25 s and
  // switches to Y.
  for (int i = 0; i < 3; ++i) original->Update(0.125f);  // into Y
  source.flag[1] = false;
  source.flag[4] = true;
  // Y's 0.5 s minimum is met within these five frames, so its 1 s hold is partly run.
  for (int i = 0; i < 5; ++i) original->Update(0.125f);  // Y's hold time running
  ASSERT_EQ(Sub(original)->GetCurrentIndex(), 1);
  ASSERT_GT(Sub(original)->GetState(1)->GetTransitions()[0].elapsed, 0.0f);

  const Bytes saved = Save(*original);
  Owner target;
  // The target owner answers Y's condition the same way the source does, so both machines meet the
  // same conditions after the load.
  target.flag[4] = true;
  Core::SmartPointer<Machine> loaded = BuildNested(&target);
  Core::MemoryFile file(saved.data(), static_cast<int32_t>(saved.size()));
  loaded->Load(file);
  ASSERT_TRUE(file.Good());
  EXPECT_EQ(file.GetRemaining(), 0);
  EXPECT_EQ(Save(*loaded), saved);
  EXPECT_TRUE(target.log.empty()) << "loading runs no handler";
  EXPECT_EQ(Sub(loaded)->GetCurrentIndex(), 1);
  EXPECT_FALSE(loaded->IsFirstUpdate());
  EXPECT_EQ(loaded->GetTimeInState(), original->GetTimeInState());

  // Both carry on alike.
  source.log.clear();
  // Twelve more frames let Y's hold complete in both machines; the two logs must then match call
  // for call.
  for (int i = 0; i < 12; ++i) {
    original->Update(0.125f);
    loaded->Update(0.125f);
  }
  EXPECT_EQ(target.log, source.log);
  EXPECT_NE(std::find(target.log.begin(), target.log.end(), "exit Y"), target.log.end());
}

// A record for BuildNested's machine written field by field, so that each
// case can spoil exactly one field.
struct LeafRecord {
  int32_t target;
  float hold;
  float elapsed;
  std::string name;
  float minimum;
  int32_t nameLength = INT32_MIN;  // INT32_MIN: the name's own length
};
struct MachineRecord {
  float time;
  int32_t current;
  int32_t pending;
  int32_t initial;
  uint8_t firstUpdate;
};
struct NestedRecord {
  // The defaults describe a valid running state: the inner machine is in Y with Y's hold half
  // done, and the top machine has state 1 (C) pending.
  LeafRecord x{1, 0.25f, 0.125f, "X", 0.0f};
  LeafRecord y{0, 1.0f, 0.5f, "Y", 0.5f};
  MachineRecord m{0.75f, 1, -1, 0, 0};
  LeafRecord c{0, 0.5f, 0.0f, "C", 0.25f};
  MachineRecord top{1.0f, 0, 1, 0, 0};
};

void Write(Core::File& f, const LeafRecord& r) {
  f.WriteInt32(r.target);
  f.WriteFloat(r.hold);
  f.WriteFloat(r.elapsed);
  // A case can set nameLength to write a length that disagrees with the name bytes that follow it.
  f.WriteInt32(r.nameLength == INT32_MIN ? static_cast<int32_t>(r.name.size()) : r.nameLength);
  f.Write(r.name.data(), static_cast<int32_t>(r.name.size()));
  f.WriteFloat(r.minimum);
}
void Write(Core::File& f, const MachineRecord& r) {
  f.WriteFloat(r.time);
  f.WriteInt32(r.current);
  f.WriteInt32(r.pending);
  f.WriteInt32(r.initial);
  f.WriteUInt8(r.firstUpdate);
}
// Children come before their machine, and a nested machine's record sits where that machine stands
// in its parent's list: X, Y, M, then C, then the top machine.
Bytes Write(const NestedRecord& r) {
  Core::MemoryFile f;
  Write(f, r.x);
  Write(f, r.y);
  Write(f, r.m);
  Write(f, r.c);
  Write(f, r.top);
  return Bytes(f.GetData(), f.GetData() + f.GetSize());
}

TEST(StateMachineTest, HandWrittenRecordLoads) {
  Owner owner;
  Core::SmartPointer<Machine> m = BuildNested(&owner);
  const Bytes bytes = Write(NestedRecord{});
  Core::MemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
  m->Load(file);
  ASSERT_TRUE(file.Good());
  EXPECT_EQ(Sub(m)->GetCurrentIndex(), 1);
  EXPECT_EQ(Sub(m)->GetState(1)->GetTransitions()[0].elapsed, 0.5f);
  EXPECT_EQ(m->GetPendingIndex(), 1);
  m->Update(0.1f);  // the loaded pending index is honoured
  // The pending change switches from M to C without calling Y's exit handler, as in any exit from
  // M.
  EXPECT_EQ(owner.log, (Log{"exit M", "enter C", "update C"}));
}

TEST(StateMachineTest, CorruptedRecordsFailAndChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(NestedRecord&)> spoil;
  };
  // Each case spoils exactly one field of an otherwise valid record.
  const Case cases[] = {
      {"X's target past the inner machine", [](NestedRecord& r) { r.x.target = 2; }},
      {"X's target negative", [](NestedRecord& r) { r.x.target = -1; }},
      {"C's target past the machine", [](NestedRecord& r) { r.c.target = 2; }},
      {"C's target hugely negative", [](NestedRecord& r) { r.c.target = INT32_MIN; }},
      {"inner current past the end", [](NestedRecord& r) { r.m.current = 2; }},
      {"inner initial negative", [](NestedRecord& r) { r.m.initial = -1; }},
      {"inner pending out of range", [](NestedRecord& r) { r.m.pending = 2; }},
      {"outer current past the end", [](NestedRecord& r) { r.top.current = 5; }},
      {"outer pending below -1", [](NestedRecord& r) { r.top.pending = -2; }},
      {"outer initial huge", [](NestedRecord& r) { r.top.initial = INT32_MAX; }},
      {"name length negative", [](NestedRecord& r) { r.c.nameLength = -4; }},
      {"name longer than the record", [](NestedRecord& r) { r.x.nameLength = 1000; }},
      {"hold time not a number", [nan](NestedRecord& r) { r.y.hold = nan; }},
      {"elapsed infinite", [inf](NestedRecord& r) { r.x.elapsed = inf; }},
      {"minimum time not a number", [nan](NestedRecord& r) { r.c.minimum = nan; }},
      {"time in state infinite", [inf](NestedRecord& r) { r.top.time = -inf; }},
  };

  // Each corrupted record is loaded into a machine that has run a while;
  // its record must come out exactly as before.
  auto expectRejected = [](const Bytes& bytes) {
    Owner owner;
    owner.flag[1] = true;
    Core::SmartPointer<Machine> m = BuildNested(&owner);
    // After two frames X's hold is at 0.125 s, so the machine is in the middle of a transition
    // when the load is attempted.
    for (int i = 0; i < 2; ++i) m->Update(0.125f);
    const Bytes before = Save(*m);
    Core::MemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
    m->Load(file);
    EXPECT_TRUE(file.IsFailed());
    // Byte-for-byte equality catches any field applied before the load hit the bad value.
    EXPECT_EQ(Save(*m), before);
    m->Update(0.125f);  // still runs as before
    // The third frame completes X's 0.25 s hold, which shows that the original timing survived the
    // failed load.
    EXPECT_EQ(Sub(m)->GetCurrentIndex(), 1);
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NestedRecord record;
    c.spoil(record);
    expectRejected(Write(record));
  }

  const Bytes whole = Write(NestedRecord{});
  // Every proper prefix, including the empty one, must be rejected; the full length is excluded
  // from this loop.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    expectRejected(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
  }
}

}  // namespace
