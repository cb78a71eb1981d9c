// Class registry and object streams: the byte layout, graphs of objects,
// and streams that are short, damaged or hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "tests/SpecialFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Core::File;
using Core::MemoryFile;
using Core::Object;
using Core::SmartPointer;

// Copies every byte the stream holds, from GetData() for GetSize() bytes, into a vector so that
// written output can be compared with expected bytes using ==.
Bytes BytesOf(const MemoryFile& f) { return Bytes(f.GetData(), f.GetData() + f.GetSize()); }

// Appends a little-endian int32 / a length-prefixed string to expected bytes.
void Int32(Bytes& b, int32_t v) {
  // The value is shifted as unsigned so that a negative number yields its two's-complement bytes
  // with no sign extension. Byte i takes bits 8*i to 8*i+7, lowest first, so 0x01020304 appends 04
  // 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void Str(Bytes& b, const std::string& s) {
  // The prefix counts the bytes of s and nothing after them: "ab" gives a length of 2 in four
  // bytes, then 'a' and 'b'. This matches the layout the string test below expects from
  // WriteString.
  Int32(b, static_cast<int32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

// A value object: a number, a float and a name.
class TestLeaf : public Object {
 public:
  int32_t value = 0;
  float weight = 0.0f;
  Core::String name;

  // Fields go out in declaration order with fixed widths and no tags. Load must read the same
  // fields in the same order, or every later value in the stream shifts.
  void Save(File& f) override {
    f.WriteInt32(value);
    f.WriteFloat(weight);
    f.WriteString(name);
  }
  // The read results are not checked here. A short stream still shows, because the stream's failed
  // state persists and the caller checks it after the object is read.
  void Load(File& f) override {
    f.ReadInt32(value);
    f.ReadFloat(weight);
    f.ReadString(name);
  }
  const char* GetClassName() const override { return "TestLeaf"; }
  uint32_t GetSize() const override { return sizeof(*this); }
};

// A graph node: owned children and a non-owning parent link.
class TestNode : public Object {
 public:
  int32_t tag = 0;
  // Children are held through smart pointers, but parent is a raw pointer. A child therefore adds
  // no reference to its parent, so a root-to-child-to-root loop forms no reference cycle.
  std::vector<SmartPointer<Object>> children;
  TestNode* parent = nullptr;

  void Save(File& f) override {
    f.WriteInt32(tag);
    Core::WriteObjectVector(f, children);
    // The parent goes through the generic object writer. When a child is saved inside its root,
    // the root already has an id, so only the flag, name and id are written here.
    f << parent;
  }
  void Load(File& f) override {
    f.ReadInt32(tag);
    Core::ReadObjectVector(f, children);
    // The hostile cases show that a TestLeaf in this slot fails the whole stream, so this reader
    // checks the object it gets against TestNode.
    Core::ReadObjectReference(f, parent);
  }
  const char* GetClassName() const override { return "TestNode"; }
  uint32_t GetSize() const override { return sizeof(*this); }
};

// These are the factories the registry calls by name. Each allocates through the tagged placement
// form of new, passing a label and a line.
Object* CreateLeaf() { return new ("CoreStream_test", __LINE__) TestLeaf(); }
Object* CreateNode() { return new ("CoreStream_test", __LINE__) TestNode(); }
// This factory returns a TestNode while registered under "TestLeaf". Getting a real TestLeaf from
// the registry therefore proves that the first registration of that name stayed in place.
Object* CreateOtherLeaf() { return new ("CoreStream_test", __LINE__) TestNode(); }
// These registrations run during static initialisation, before any test, so streams can create
// both test classes by the names GetClassName returns.
Core::ClassRegistration s_leaf("TestLeaf", &CreateLeaf);
Core::ClassRegistration s_node("TestNode", &CreateNode);
Core::ClassRegistration s_leafAgain("TestLeaf", &CreateOtherLeaf);  // must not replace the first

// The new object comes back as a raw pointer. The callers wrap it in a SmartPointer, which takes
// the first reference.
TestLeaf* MakeLeaf(int32_t value, float weight, const char* name) {
  TestLeaf* leaf = new ("CoreStream_test", __LINE__) TestLeaf();
  leaf->value = value;
  leaf->weight = weight;
  leaf->name = name;
  return leaf;
}

// ---- Registry ----

TEST(ClassRegistry, CreatesByNameAndGivesNullForUnknownNames) {
  SmartPointer<Object> object = Core::ClassRegistry::CreateObject("Object");
  ASSERT_TRUE(object);
  EXPECT_STREQ(object->GetClassName(), "Object");
  // The SmartPointer is the only holder, so a count of 1 shows that CreateObject itself keeps no
  // reference.
  EXPECT_EQ(object->GetRefCount(), 1);  // ours only: a new object starts at 0

  EXPECT_EQ(Core::ClassRegistry::CreateObject("NoSuchClass"), nullptr);
  EXPECT_EQ(Core::ClassRegistry::CreateObject(nullptr), nullptr);
  // Find on an unknown name still returns something whose Create gives null, so a caller can call
  // Create without checking the lookup first.
  EXPECT_EQ(Core::ClassRegistry::Find("NoSuchClass").Create(), nullptr);
  EXPECT_FALSE(Core::ClassRegistry::IsRegistered("NoSuchClass"));  // asking records nothing

  // A second registration under a taken name leaves the first in place.
  SmartPointer<Object> leaf = Core::ClassRegistry::CreateObject("TestLeaf");
  ASSERT_TRUE(leaf);
  EXPECT_NE(dynamic_cast<TestLeaf*>(leaf.Get()), nullptr);
}

// Registrations run from static initialisers in units nothing names; each
// must have survived linking and must create an object of its own name,
// or streams could not read back what they wrote.
TEST(ClassRegistry, EveryRegisteredNameCreatesItsObject) {
  const Core::ClassRegistry& registry = Core::ClassRegistry::Instance();
  EXPECT_TRUE(Core::ClassRegistry::IsRegistered("Object"));
  const std::vector<const char*> names = registry.GetClassNames();
  ASSERT_EQ(names.size(), registry.GetCount());
  // A strict less-than between every pair of neighbours proves the names come sorted and without
  // duplicates. The second "TestLeaf" registration therefore added no entry.
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_LT(std::strcmp(names[i - 1], names[i]), 0);
  for (const char* name : names) {
    SmartPointer<Object> object = Core::ClassRegistry::CreateObject(name);
    // Streaming the name into the assertion message identifies which class failed.
    ASSERT_TRUE(object) << name;
    EXPECT_STREQ(object->GetClassName(), name);
  }
}

// ---- Layout ----

TEST(StreamLayout, ValuesAreLittleEndianWithExplicitWidths) {
  MemoryFile f;
  // Each writer emits exactly its own width in little-endian order, and bool takes a single byte.
  // An empty string is only its four-byte zero length.
  f.WriteInt8(-2);
  f.WriteBool(true);
  f.WriteInt16(-2);
  f.WriteUInt16(0x1234);
  f.WriteInt32(0x01020304);
  f.WriteInt64(-2);
  f.WriteFloat(1.0f);
  f.WriteDouble(-2.0);
  f.WriteString(Core::String());
  f.WriteString("ab");
  const Bytes expected = {0xFE, 0x01, 0xFE, 0xFF, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01,
                          0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0x00, 0x00, 0x80, 0x3F,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,
                          0x00, 0x00, 0x00, 0x00,
                          0x02, 0x00, 0x00, 0x00, 'a', 'b'};
  EXPECT_EQ(BytesOf(f), expected);

  // This reads the expected bytes back through a second stream built over a data pointer and a
  // length.
  MemoryFile r(expected.data(), static_cast<int32_t>(expected.size()));
  int8_t i8 = 0;
  bool b = false;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
  float fl = 0;
  double d = 0;
  Core::String empty("kept"), text;
  // The && chain stops at the first read that fails, so one EXPECT covers all ten reads.
  EXPECT_TRUE(r.ReadInt8(i8) && r.ReadBool(b) && r.ReadInt16(i16) && r.ReadUInt16(u16) && r.ReadInt32(i32) &&
              r.ReadInt64(i64) && r.ReadFloat(fl) && r.ReadDouble(d) && r.ReadString(empty) && r.ReadString(text));
  EXPECT_EQ(i8, -2);
  EXPECT_TRUE(b);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, 0x01020304);
  EXPECT_EQ(i64, -2);
  EXPECT_EQ(fl, 1.0f);
  EXPECT_EQ(d, -2.0);
  EXPECT_EQ(empty, "kept");  // a length of 0 leaves the destination alone
  EXPECT_EQ(text, "ab");
  // Nothing is left over, so the readers consumed exactly the bytes the writers produced.
  EXPECT_EQ(r.GetRemaining(), 0);
  EXPECT_TRUE(r.Good());
}

TEST(StreamLayout, NullObjectIsOneZeroByte) {
  MemoryFile f;
  // A null object is a single 0 flag byte, with no name and no id.
  f.WriteObject(nullptr);
  EXPECT_EQ(BytesOf(f), Bytes{0});
}

TEST(StreamLayout, RepeatedObjectIsFlagNameAndIdOnly) {
  SmartPointer<TestLeaf> leaf = MakeLeaf(0x01020304, 1.0f, "ab");
  MemoryFile f;
  // Both writes go to one stream, which remembers the leaf after its first write. The first write
  // emits flag, name, id 1 and then the state. The second emits flag, name and id 1 only.
  f << leaf << leaf;
  Bytes expected = {1};
  Str(expected, "TestLeaf");
  // Ids start at 1 in each stream.
  Int32(expected, 1);
  Int32(expected, 0x01020304);
  expected.insert(expected.end(), {0x00, 0x00, 0x80, 0x3F});
  Str(expected, "ab");
  expected.push_back(1);  // the second reference: no state
  Str(expected, "TestLeaf");
  Int32(expected, 1);
  EXPECT_EQ(BytesOf(f), expected);
}

TEST(StreamLayout, IdsCountPerStreamInOrderOfFirstWrite) {
  SmartPointer<TestLeaf> a = MakeLeaf(1, 0, "");
  SmartPointer<TestLeaf> b = MakeLeaf(2, 0, "");
  MemoryFile f;
  f << b << a << b;
  Bytes expected;
  // b is written first and so takes id 1, and a takes id 2. b's second write repeats id 1 with no
  // state. A 0.0f weight and an empty name's length both encode as four zero bytes, hence Int32(0)
  // for each.
  for (auto [value, id, state] : {std::tuple{2, 1, true}, std::tuple{1, 2, true}, std::tuple{2, 1, false}}) {
    expected.push_back(1);
    Str(expected, "TestLeaf");
    Int32(expected, id);
    if (state) {
      Int32(expected, value);
      Int32(expected, 0);  // weight 0.0f
      Int32(expected, 0);  // empty name
    }
  }
  EXPECT_EQ(BytesOf(f), expected);

  MemoryFile g;
  g << a;
  // Index 13 skips the flag byte (1), the name's length (4) and "TestLeaf" (8). It lands on the
  // low byte of a's id, which is 1 again in a new stream.
  EXPECT_EQ(g.GetData()[1 + 4 + 8], 1);  // a new stream starts again at id 1
}

// ---- Graphs ----

// root -> [leaf, leaf, child -> [leaf], null]; child's parent is root.
SmartPointer<TestNode> MakeGraph() {
  // The graph has three distinct objects: root, child and one leaf. This is why the leak test
  // expects its live count to rise by exactly 3.
  SmartPointer<TestNode> root = new ("CoreStream_test", __LINE__) TestNode();
  SmartPointer<TestNode> child = new ("CoreStream_test", __LINE__) TestNode();
  SmartPointer<TestLeaf> leaf = MakeLeaf(7, 0.5f, "shared");
  root->tag = 1;
  child->tag = 2;
  child->parent = root.Get();
  child->children = {leaf};
  // The leaf is referenced three times but carries state only at its first write. The trailing
  // null entry becomes a single 0 byte.
  root->children = {leaf, leaf, child, nullptr};
  return root;
}

// Each call builds and serialises a fresh graph. The graph is released when root leaves scope, so
// only the bytes remain.
Bytes GraphBytes() {
  SmartPointer<TestNode> root = MakeGraph();
  MemoryFile f;
  f << root;
  return BytesOf(f);
}

TEST(StreamGraph, SharedObjectsReadBackOnceAndBackReferencesResolve) {
  const Bytes bytes = GraphBytes();
  SmartPointer<TestNode> root;
  {
    MemoryFile f(bytes.data(), static_cast<int32_t>(bytes.size()));
    // ReadObjectRef reads into a typed smart pointer. The stream's own references to the objects
    // it built are dropped when f leaves the block.
    Core::ReadObjectRef(f, root);
    ASSERT_TRUE(f.Good());
    EXPECT_EQ(f.GetRemaining(), 0);
  }
  // The stream is gone; what the graph holds stays.
  ASSERT_TRUE(root);
  EXPECT_EQ(root->tag, 1);
  ASSERT_EQ(root->children.size(), 4u);
  EXPECT_EQ(root->children[0], root->children[1]);
  EXPECT_EQ(root->children[3], nullptr);
  auto* leaf = dynamic_cast<TestLeaf*>(root->children[0].Get());
  auto* child = dynamic_cast<TestNode*>(root->children[2].Get());
  ASSERT_TRUE(leaf && child);
  EXPECT_EQ(leaf->value, 7);
  EXPECT_EQ(leaf->weight, 0.5f);
  EXPECT_EQ(leaf->name, "shared");
  // The count of 3 comes from root's two slots plus child's one. The stream no longer holds any
  // reference once it is destroyed.
  EXPECT_EQ(leaf->GetRefCount(), 3);
  EXPECT_EQ(child->parent, root.Get());
  EXPECT_EQ(child->children[0].Get(), leaf);

  // Writing what was read gives the same bytes.
  MemoryFile again;
  again << root;
  // Identical bytes on rewrite show that reading assigns ids in the same order as writing, and
  // that the parent link comes back as a back-reference to root.
  EXPECT_EQ(BytesOf(again), bytes);
}

TEST(StreamGraph, ObjectReferringToItselfIsWrittenOnce) {
  SmartPointer<TestNode> node = new ("CoreStream_test", __LINE__) TestNode();
  // The node holds a smart pointer to itself. Its one child must come out as a back-reference to
  // id 1, which requires the writer to record the id before calling Save.
  node->children = {node};
  MemoryFile f;
  f << node;
  // Without this clear, the self-reference would keep the node's count above zero after it leaves
  // scope.
  node->children.clear();  // break the cycle so the node can go

  SmartPointer<TestNode> read;
  // The read starts from the first byte even though the same stream was just written.
  Core::ReadObjectRef(f, read);
  ASSERT_TRUE(f.Good());
  ASSERT_TRUE(read);
  ASSERT_EQ(read->children.size(), 1u);
  // The child slot resolves to the object being loaded. The reader must therefore register each
  // new object under its id before running its Load.
  EXPECT_EQ(read->children[0].Get(), read.Get());
  read->children.clear();
}

TEST(StreamGraph, ObjectsNobodyKeptAreFreedWithTheStream) {
  // g_liveObjectCount counts live Objects, so equal counts before and after a block show that the
  // block left nothing allocated.
  const int32_t before = Core::g_liveObjectCount;
  const Bytes bytes = GraphBytes();
  {
    MemoryFile f(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The raw pointer returned is not kept, so the stream's references are the only ones on the
    // three objects.
    EXPECT_NE(f.ReadObject(), nullptr);
    EXPECT_EQ(Core::g_liveObjectCount, before + 3);
  }
  EXPECT_EQ(Core::g_liveObjectCount, before);
  {
    // A load that fails half-way leaks nothing either.
    MemoryFile f(bytes.data(), static_cast<int32_t>(bytes.size()) - 3);
    // Dropping the last 3 bytes fails the load only after some objects were already created. Those
    // objects must still be freed.
    EXPECT_EQ(f.ReadObject(), nullptr);
    EXPECT_TRUE(f.IsFailed());
  }
  EXPECT_EQ(Core::g_liveObjectCount, before);
}

// The name is read and the id 1 consumed, but no object can be made, so no state is read and id 1
// maps to null. A later reference to id 1 gives null without failing the stream.
TEST(StreamGraph, UnknownClassReadsAsNullUnderItsId) {
  Bytes bytes = {1};
  Str(bytes, "NoSuchClass");
  Int32(bytes, 1);
  bytes.push_back(1);  // a back-reference to the same id
  Str(bytes, "NoSuchClass");
  Int32(bytes, 1);
  bytes.push_back(1);  // a known class after it reads normally
  Str(bytes, "TestLeaf");
  // The next new object takes id 2 because the unknown class already used id 1.
  Int32(bytes, 2);
  Int32(bytes, 5);
  Int32(bytes, 0);
  Str(bytes, "x");
  bytes.push_back(1);  // id 1 stays null, whatever name a reference gives
  Str(bytes, "TestLeaf");
  Int32(bytes, 1);

  MemoryFile f(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(f.ReadObject(), nullptr);
  EXPECT_EQ(f.ReadObject(), nullptr);
  auto* leaf = dynamic_cast<TestLeaf*>(f.ReadObject());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->value, 5);
  EXPECT_EQ(leaf->name, "x");
  EXPECT_EQ(f.ReadObject(), nullptr);
  EXPECT_TRUE(f.Good());
  EXPECT_EQ(f.GetRemaining(), 0);
}

// ---- Hostile input ----

struct BadStream {
  // what labels the case in assertion messages.
  const char* what;
  Bytes bytes;
};

// A chain of `depth` nodes, each the only child of the one before.
Bytes NestedNodes(int depth) {
  // Each node is a flag, "TestNode", id i+1, tag i and a child count: 1, or 0 for the last. Parent
  // links are read after children, so the null links close innermost first. Depth 2 is node 1,
  // then node 2, then 0 for node 2's parent and 0 for node 1's.
  Bytes b;
  for (int i = 0; i < depth; ++i) {
    b.push_back(1);
    Str(b, "TestNode");
    Int32(b, i + 1);
    Int32(b, i);                     // tag
    Int32(b, i + 1 < depth ? 1 : 0);  // one child, none for the last
  }
  b.insert(b.end(), static_cast<std::size_t>(depth), 0);  // every parent link null
  return b;
}

std::vector<BadStream> BadStreams() {
  std::vector<BadStream> cases;
  // Builds the given leading bytes followed by a length-prefixed name.
  auto named = [](std::initializer_list<uint8_t> head, const std::string& name) {
    Bytes b(head);
    Str(b, name);
    return b;
  };
  cases.push_back({"present byte, then nothing", {1}});
  cases.push_back({"negative name length", {1, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}});
  // A positive length far larger than the two bytes that follow. A reader must compare it with
  // what remains before allocating.
  cases.push_back({"name longer than the stream", {1, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}});
  cases.push_back({"name cut short", {1, 8, 0, 0, 0, 'T', 'e', 's', 't'}});
  cases.push_back({"id cut short", [&] { Bytes b = named({1}, "TestNode"); b.push_back(1); return b; }()});
  {
    Bytes b = named({1}, "TestNode");
    Int32(b, 1);
    Int32(b, 0);           // tag
    // Only one byte follows a count near the int32 maximum. A reader that reserved room for the
    // count up front would attempt a vast allocation.
    Int32(b, 0x7FFFFFFF);  // children count far beyond the bytes
    b.push_back(0);
    cases.push_back({"huge child count", b});
  }
  {
    Bytes b = named({1}, "TestNode");
    Int32(b, 1);
    Int32(b, 0);
    Int32(b, -1);  // negative child count
    cases.push_back({"negative child count", b});
  }
  {
    // A back-reference that names another class than the object it points to.
    Bytes b = named({1}, "TestNode");
    // Id 1 holds a TestNode whose single child is a back-reference to id 1 naming TestLeaf. The
    // name disagrees with the object stored under that id.
    Int32(b, 1);
    Int32(b, 0);
    Int32(b, 1);
    b.push_back(1);
    Str(b, "TestLeaf");
    Int32(b, 1);
    b.push_back(0);
    cases.push_back({"back-reference with the wrong class", b});
  }
  {
    // The parent link must be a TestNode; a TestLeaf there is damage.
    Bytes b = named({1}, "TestNode");
    Int32(b, 1);
    Int32(b, 0);
    Int32(b, 0);
    // The node has no children. Its parent link is a new TestLeaf, id 2, with full state: value 0,
    // weight 0.0f and an empty name. The bytes are well formed, but the class is wrong for the
    // slot.
    b.push_back(1);
    Str(b, "TestLeaf");
    Int32(b, 2);
    Int32(b, 0);
    Int32(b, 0);
    Int32(b, 0);
    cases.push_back({"object of the wrong class", b});
  }
  // Nodes nested far deeper than any real graph, otherwise well formed:
  // must fail, not exhaust the stack.
  cases.push_back({"nesting deeper than the limit", NestedNodes(100000)});
  return cases;
}

TEST(StreamHostile, DamagedStreamsFailCleanly) {
  const int32_t before = Core::g_liveObjectCount;
  // Every case gets its own stream and root, so one case's failure cannot leak into the next.
  for (const BadStream& c : BadStreams()) {
    MemoryFile f(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    SmartPointer<TestNode> root;
    Core::ReadObjectRef(f, root);
    EXPECT_TRUE(f.IsFailed()) << c.what;
    EXPECT_FALSE(root) << c.what;
  }
  // An unchanged count shows that partly built objects from every failed case were freed.
  EXPECT_EQ(Core::g_liveObjectCount, before);
}

TEST(StreamHostile, DeepButReasonableNestingReads) {
  const Bytes bytes = NestedNodes(200);
  MemoryFile f(bytes.data(), static_cast<int32_t>(bytes.size()));
  SmartPointer<TestNode> root;
  Core::ReadObjectRef(f, root);
  EXPECT_TRUE(f.Good());
  EXPECT_EQ(f.GetRemaining(), 0);
  ASSERT_TRUE(root);
}

TEST(StreamHostile, EveryTruncationOfAValidStreamFails) {
  const Bytes bytes = GraphBytes();
  // Every prefix fails, including n = 0. An empty stream therefore reads as failure, not as a null
  // object.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    MemoryFile f(bytes.data(), static_cast<int32_t>(n));
    SmartPointer<TestNode> root;
    Core::ReadObjectRef(f, root);
    EXPECT_TRUE(f.IsFailed()) << "length " << n;
    EXPECT_FALSE(root) << "length " << n;
  }
}

TEST(StreamHostile, FailureIsStickyAndLeavesDestinationsAlone) {
  const Bytes bytes = {1, 2, 3};
  MemoryFile f(bytes.data(), 3);
  int32_t value = 42;
  EXPECT_FALSE(f.ReadInt32(value));  // 3 bytes left: not enough
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(f.IsFailed());

  uint8_t byte = 9;
  // Four is more than one byte, so this read fails only because the failure is sticky.
  EXPECT_FALSE(f.ReadUInt8(byte));  // bytes remain, but the stream has failed
  EXPECT_EQ(byte, 9);
  Core::String text("kept");
  EXPECT_FALSE(f.ReadString(text));
  EXPECT_EQ(text, "kept");
  float floats[2] = {1, 2};
  EXPECT_FALSE(f.ReadFloats(floats, 2));
  EXPECT_EQ(floats[1], 2.0f);
  SmartPointer<Object> object = Core::ClassRegistry::CreateObject("Object");
  // A failed read leaves the existing pointer and its object alone.
  Core::ReadObjectRef(f, object);
  EXPECT_TRUE(object);
  std::vector<int32_t> numbers = {5};
  EXPECT_FALSE(f.ReadArray(numbers));
  EXPECT_EQ(numbers, std::vector<int32_t>{5});
  f.WriteInt32(1);
  // The size stays at the 3 bytes given at construction.
  EXPECT_EQ(f.GetSize(), 3);  // a failed stream writes nothing either

  // Clear resets the failed state, so the stream can be used again.
  f.Clear();  // a cleared memory stream starts over
  EXPECT_TRUE(f.Good());
}

TEST(StreamHostile, BadArgumentsFailTheStream) {
  MemoryFile f;
  // A negative length fails the stream; it is not treated as a huge unsigned size.
  EXPECT_FALSE(f.Write("x", -1));
  EXPECT_TRUE(f.IsFailed());
  // Null data with a nonzero length fails at construction.
  MemoryFile g(nullptr, 4);
  EXPECT_TRUE(g.IsFailed());
  MemoryFile h;
  // Null data with zero length is an empty write and succeeds.
  EXPECT_TRUE(h.Write(nullptr, 0));
  EXPECT_TRUE(h.Good());
}

TEST(StreamHostile, CountsAreCheckedAgainstTheirMaximum) {
  MemoryFile f;
  f.WriteInt32(11);
  f.Write(Bytes(64).data(), 64);
  int32_t count = -1;
  // The 64 bytes after the count leave room, so only the bound of 10 rejects the count of 11. The
  // destination keeps -1.
  EXPECT_FALSE(f.ReadCount(count, 1, 10));
  EXPECT_EQ(count, -1);
  MemoryFile g;
  g.WriteInt32(5);
  g.Write(Bytes(16).data(), 16);
  EXPECT_FALSE(g.ReadCount(count, 4));  // 5 four-byte elements need 20 bytes
  MemoryFile h;
  h.WriteInt32(4);
  h.Write(Bytes(16).data(), 16);
  // 4 elements of 4 bytes need exactly the 16 bytes present, so the check passes at the boundary.
  EXPECT_TRUE(h.ReadCount(count, 4));
  EXPECT_EQ(count, 4);
}

// ---- Strings and arrays ----

TEST(StreamValues, StringsAreCutAtAZeroByte) {
  MemoryFile f;
  f.WriteInt32(5);
  // The length covers all 5 bytes, including the zero.
  f.Write("ab\0cd", 5);
  f.WriteInt32(3);
  f.Write("xyz", 3);
  Core::String cut;
  std::string plain;
  // The string stops at the zero, yet all 5 bytes are consumed, so the next string starts at the
  // right place.
  EXPECT_TRUE(f.ReadString(cut));
  Core::ReadLengthPrefixedString(f, plain);
  EXPECT_EQ(cut, "ab");
  EXPECT_EQ(plain, "xyz");
  EXPECT_TRUE(f.Good());
}

TEST(StreamValues, ArraysRoundTripAndShortArraysLeaveTheDestination) {
  MemoryFile f;
  f.WriteArray(std::vector<int32_t>{1, -2, 3});
  f.WriteArray(std::vector<double>{0.25, -1e300});
  std::vector<std::string> names = {"a", "", "ccc"};
  // The element-writer lambda lets WriteArray handle types without a fixed-width writer. The
  // matching ReadArray takes a bound of 4 elements and a reader returning bool.
  f.WriteArray(names, [](File& file, const std::string& s) { file.WriteString(s); });
  std::vector<int32_t> ints;
  std::vector<double> doubles;
  std::vector<std::string> readNames;
  EXPECT_TRUE(f.ReadArray(ints));
  EXPECT_TRUE(f.ReadArray(doubles));
  EXPECT_TRUE(f.ReadArray(readNames, 4, [](File& file, std::string& s) { return file.ReadString(s); }));
  EXPECT_EQ(ints, (std::vector<int32_t>{1, -2, 3}));
  EXPECT_EQ(doubles, (std::vector<double>{0.25, -1e300}));
  EXPECT_EQ(readNames, names);

  MemoryFile shortArray;
  shortArray.WriteInt32(3);
  shortArray.WriteInt32(1);
  shortArray.WriteInt32(2);
  // The count says 3 int32s (12 bytes) but only 10 follow. ReadArray checks the whole size before
  // filling, so kept is untouched.
  shortArray.Write("\x01\x02", 2);  // 10 bytes where 12 are needed
  std::vector<int32_t> kept = {9};
  EXPECT_FALSE(shortArray.ReadArray(kept));
  EXPECT_EQ(kept, std::vector<int32_t>{9});
}

// ---- Disk ----

class DiskFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the random seed and the test name, so tests and runs with different seeds get
    // separate directories. TearDown deletes each one.
    dir_ = std::filesystem::temp_directory_path() /
           ("zv_corestream_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(DiskFileTest, GraphRoundTripsThroughDisk) {
  {
    SmartPointer<TestNode> root = MakeGraph();
    Core::DiskFile out(Path("save"), Core::DiskFile::kWrite);
    ASSERT_FALSE(out.Failed());
    out << root;
    // Failed is checked after Close as well, so errors reported while closing are caught too.
    out.Close();
    EXPECT_FALSE(out.Failed());
  }
  std::error_code ec;
  // The error_code overload makes a missing file give an error value instead of throwing. Equal
  // sizes show that disk streams add nothing around the object bytes.
  EXPECT_EQ(std::filesystem::file_size(Path("save"), ec), GraphBytes().size());

  Core::DiskFile in(Path("save"), Core::DiskFile::kRead);
  ASSERT_FALSE(in.Failed());
  SmartPointer<TestNode> root;
  Core::ReadObjectRef(in, root);
  ASSERT_TRUE(in.Good());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->children[0], root->children[1]);
  EXPECT_EQ(in.GetRemaining(), 0);
  int32_t more = 3;
  // A read past the end fails and leaves the destination alone, as memory streams do.
  EXPECT_FALSE(in.ReadInt32(more));  // past the end
  EXPECT_EQ(more, 3);
}

TEST_F(DiskFileTest, UnopenableFilesAndBadModesFail) {
  EXPECT_TRUE(Core::DiskFile(Path("missing"), Core::DiskFile::kRead).Failed());
  EXPECT_TRUE(Core::DiskFile(Path("any"), 2).Failed());
  // A directory path fails when opened for reading.
  EXPECT_TRUE(Core::DiskFile(dir_.string(), Core::DiskFile::kRead).Failed());
  EXPECT_TRUE(Core::DiskFile(Path("no/such/folder/file"), Core::DiskFile::kWrite).Failed());

  Core::DiskFile missing(Path("missing"), Core::DiskFile::kRead);
  int32_t value = 8;
  EXPECT_FALSE(missing.ReadInt32(value));
  EXPECT_EQ(value, 8);
}

// A disk stream opens a regular file only: a pipe, a device or a socket
// where a saved game should be gives a failed stream, for reading and for
// writing, without the entry ever being opened (a pipe would hold the open
// for ever) or changed.
TEST_F(DiskFileTest, OnlyARegularFileOpens) {
  using SpecialFiles::Kind;
  using SpecialFiles::PipeWatch;
  std::string skipped;
  for (Kind kind : {Kind::kPipe, Kind::kSocket, Kind::kDevice}) {
    SCOPED_TRACE(SpecialFiles::Name(kind));
    const std::string path = Path(SpecialFiles::Name(kind));
    // An empty result means the entry was made. Otherwise the reason is kept and the kind is
    // skipped, while the other kinds still run.
    const std::string made = SpecialFiles::Make(kind, path);
    if (!made.empty()) {
      skipped = made;
      continue;
    }
    // The identity is recorded before opening, so the check at the end can show the entry was
    // neither replaced nor changed.
    const SpecialFiles::Identity before = SpecialFiles::IdentityOf(path);
    for (int32_t mode : {Core::DiskFile::kRead, Core::DiskFile::kWrite}) {
      SCOPED_TRACE(mode == Core::DiskFile::kRead ? "reading" : "writing");
      std::unique_ptr<PipeWatch> watch;
      if (kind == Kind::kPipe) {
        // For a pipe, a watch on the matching end (readers when reading, writers when writing)
        // lets the test detect whether DiskFile opened it.
        watch = std::make_unique<PipeWatch>(path, mode == Core::DiskFile::kRead ? PipeWatch::kReaders : PipeWatch::kWriters);
      }
      {
        Core::DiskFile file(path, mode);
        EXPECT_TRUE(file.Failed());
        EXPECT_FALSE(file.IsOpen());
        // A write on the failed stream must not reach the entry either.
        if (mode == Core::DiskFile::kWrite) file.WriteInt32(1);
      }
      if (watch) watch->ExpectUnopened("the pipe was opened", skipped);
      EXPECT_TRUE(SpecialFiles::IdentityOf(path) == before);
    }
  }
  // The skip is reported only after every kind was tried, so the kinds that could be made are
  // still checked.
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(DiskFileTest, ShortFileFailsAndAWriterCannotRead) {
  const Bytes bytes = GraphBytes();
  {
    std::FILE* raw = std::fopen(Path("short").c_str(), "wb");
    ASSERT_NE(raw, nullptr);
    // Only the first half of the graph bytes is written through stdio, giving a truncated save
    // file.
    std::fwrite(bytes.data(), 1, bytes.size() / 2, raw);
    std::fclose(raw);
  }
  Core::DiskFile in(Path("short"), Core::DiskFile::kRead);
  SmartPointer<TestNode> root;
  Core::ReadObjectRef(in, root);
  EXPECT_TRUE(in.Failed());
  EXPECT_FALSE(root);

  Core::DiskFile out(Path("written"), Core::DiskFile::kWrite);
  out.WriteInt32(1);
  int32_t value = 0;
  // A stream opened for writing refuses reads, and the refusal marks it failed.
  EXPECT_FALSE(out.ReadInt32(value));
  EXPECT_TRUE(out.Failed());
}

}  // namespace
