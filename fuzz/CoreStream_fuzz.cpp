// Reads arbitrary bytes as an object stream, the way saved games and peers'
// network messages are read. Two small classes exercise every kind of field
// a Load reads: fixed-width values, strings, arrays, object vectors, counted
// and plain object references. Besides "never crash, never leak", whatever
// reads without failing must write and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Core_ClassRegistry.h"
#include "core/Core_File.h"
#include "core/Core_Object.h"

namespace {

using Core::File;
using Core::Object;
using Core::SmartPointer;

class FuzzLeaf : public Object {
 public:
  void Save(File& f) override {
    f.WriteInt32(i32_);
    f.WriteInt64(i64_);
    f.WriteInt16(i16_);
    f.WriteFloat(f32_);
    f.WriteDouble(f64_);
    f.WriteBool(flag_);
    f.WriteString(name_);
    f.WriteArray(numbers_);
    f.WriteFloats(triple_, 3);
  }
  void Load(File& f) override {
    f.ReadInt32(i32_);
    f.ReadInt64(i64_);
    f.ReadInt16(i16_);
    f.ReadFloat(f32_);
    f.ReadDouble(f64_);
    f.ReadBool(flag_);
    f.ReadString(name_);
    f.ReadArray(numbers_);
    f.ReadFloats(triple_, 3);
  }
  const char* GetClassName() const override { return "FuzzLeaf"; }
  uint32_t GetSize() const override { return sizeof(*this); }

 private:
  int32_t i32_ = 0;
  int64_t i64_ = 0;
  int16_t i16_ = 0;
  float f32_ = 0;
  double f64_ = 0;
  bool flag_ = false;
  Core::String name_;
  std::vector<int32_t> numbers_;
  float triple_[3] = {};
};

class FuzzNode : public Object {
 public:
  void Save(File& f) override {
    f.WriteInt32(tag_);
    Core::WriteObjectVector(f, children_);
    f << leaf_;
    f << parent_;
    Core::WriteLengthPrefixedString(f, label_);
    f.WriteArray(names_, [](File& file, const std::string& s) { file.WriteString(s); });
  }
  void Load(File& f) override {
    f.ReadInt32(tag_);
    Core::ReadObjectVector(f, children_);
    Core::ReadObjectRef(f, leaf_);
    Core::ReadObjectReference(f, parent_);
    Core::ReadLengthPrefixedString(f, label_);
    f.ReadArray(names_, 4, [](File& file, std::string& s) { return file.ReadString(s); });
  }
  const char* GetClassName() const override { return "FuzzNode"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // Streams may describe cycles; counted references cannot free those.
  void Unlink() {
    children_.clear();
    leaf_.Reset();
    parent_ = nullptr;
  }

 private:
  int32_t tag_ = 0;
  std::vector<SmartPointer<Object>> children_;
  SmartPointer<FuzzLeaf> leaf_;
  FuzzNode* parent_ = nullptr;
  std::string label_;
  std::vector<std::string> names_;
};

Object* CreateFuzzLeaf() { return new ("CoreStream_fuzz", __LINE__) FuzzLeaf(); }
Object* CreateFuzzNode() { return new ("CoreStream_fuzz", __LINE__) FuzzNode(); }
Core::ClassRegistration s_leaf("FuzzLeaf", &CreateFuzzLeaf);
Core::ClassRegistration s_node("FuzzNode", &CreateFuzzNode);

// Creates only the classes above (and "Object"): the engine's other
// classes need a running game around their Load and have their own tests.
class FuzzFile : public Core::MemoryFile {
 public:
  using MemoryFile::MemoryFile;

 protected:
  Object* CreateObject(const char* name) override {
    if (std::strcmp(name, "FuzzLeaf") == 0 || std::strcmp(name, "FuzzNode") == 0 || std::strcmp(name, "Object") == 0)
      return MemoryFile::CreateObject(name);
    return nullptr;
  }
};

constexpr int kMaxRoots = 64;

std::vector<SmartPointer<Object>> ReadRoots(File& f, int limit) {
  std::vector<SmartPointer<Object>> roots;
  for (int i = 0; i < limit && f.Good() && f.GetRemaining() > 0; ++i) {
    SmartPointer<Object> root;
    Core::ReadObjectRef(f, root);
    if (f.Good()) roots.push_back(root);
  }
  return roots;
}

void UnlinkAll(const File& f) {
  for (Object* o : f.GetReadObjects())
    if (auto* node = dynamic_cast<FuzzNode*>(o)) node->Unlink();
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "CoreStream fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<SmartPointer<Object>> roots;
  FuzzFile in(data, static_cast<int32_t>(size));
  roots = ReadRoots(in, kMaxRoots);

  if (in.Good()) {
    FuzzFile out;
    for (const SmartPointer<Object>& r : roots) out << r;
    Check(out.Good(), "writing a graph that was read failed");

    FuzzFile again(out.GetData(), out.GetSize());
    std::vector<SmartPointer<Object>> reread = ReadRoots(again, static_cast<int>(roots.size()));
    Check(again.Good() && again.GetRemaining() == 0 && reread.size() == roots.size(), "a written graph did not read back");

    FuzzFile out2;
    for (const SmartPointer<Object>& r : reread) out2 << r;
    Check(out2.GetSize() == out.GetSize() &&
              (out.GetSize() == 0 || std::memcmp(out2.GetData(), out.GetData(), out.GetSize()) == 0),
          "a graph read back wrote different bytes");
    UnlinkAll(again);
  }
  UnlinkAll(in);
  return 0;
}
