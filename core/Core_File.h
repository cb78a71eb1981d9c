// Object streams: the byte format of saved games, replays and network
// messages, and the memory and disk streams that carry it.
//
// Design note.
// - Layout: every value has an explicit width and is little-endian whatever
//   the host; no header, padding or alignment. A string is an int32 byte
//   length and the bytes without terminator. An object reference is one
//   "present" byte (0 = null, nothing follows), then the class name
//   (string) and an int32 id; the object's own Save output follows only at
//   its first occurrence in the stream, later references are back-references
//   by id. Ids count 1, 2, 3, ... per stream in order of first write.
// - Reading never trusts the bytes. Lengths and counts are checked against
//   the bytes that remain and a sane maximum before anything is allocated; a
//   read past the end fails. The first failure makes the stream failed for
//   good: every later Read and Write does nothing and leaves its destination
//   untouched. Callers do their reads and test IsFailed() (or Good()) once.
// - Ownership on reading: the stream holds one reference to every object it
//   creates, so a back-reference can never name a destroyed object, and
//   objects of a failed or abandoned load are freed with the stream.
//   Whoever keeps an object holds it in a SmartPointer before the stream is
//   destroyed.
// - Intended quirks kept: a string is cut at its first zero byte; a string
//   of length 0 leaves the destination unchanged; an object of an unknown
//   class reads as null and is recorded as null under its id (its state
//   cannot be skipped, so the rest of such a stream reads out of step).
//
// Values of the engine's own types (vectors, colours, matrices, rectangles)
// are written by their own Save/Write helpers on top of these.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Core {

class File {
 public:
  // Longest string a reader accepts (bytes).
  static constexpr int32_t kMaxStringLength = 16 * 1024 * 1024;
  // Largest element count a reader accepts for arrays and object vectors.
  static constexpr int32_t kMaxCount = 16 * 1024 * 1024;
  // Deepest nesting of objects read inside other objects' Load.
  static constexpr int32_t kMaxObjectDepth = 256;

  File();
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Raw bytes, exactly as given. Write appends; Read delivers all `count`
  // bytes or fails without touching `data`. Both return false (and do
  // nothing) on a failed stream. A negative count fails the stream.
  bool Write(const void* data, int32_t count);
  bool Read(void* data, int32_t count);

  // Object references (see the design note). ReadObject returns null for a
  // null reference, for an unknown class, and on failure (test IsFailed()).
  virtual void WriteObject(Object* object);
  virtual Object* ReadObject();
  // ReadObject that also checks the class: an object that is not a T fails
  // the stream and gives null.
  template <class T>
  T* ReadObjectAs();

  // Failure state. Failed() is the same test under the name disk-file
  // callers use right after opening.
  bool IsFailed() const { return failed_; }
  bool Good() const { return !failed_; }
  bool Failed() const { return failed_; }
  // Loads that meet a value they cannot accept (a bad enum, an impossible
  // size) fail the stream themselves.
  void SetFailed() { failed_ = true; }

  // Bytes left to read, or -1 when the stream cannot tell.
  virtual int64_t GetRemaining() const;

  // Fixed-width values, little-endian. Readers return false on failure and
  // then leave `value` as it was.
  void WriteInt8(int8_t value);
  void WriteUInt8(uint8_t value);
  void WriteBool(bool value);  // one byte, 0 or 1
  void WriteInt16(int16_t value);
  void WriteUInt16(uint16_t value);
  void WriteInt32(int32_t value);
  void WriteUInt32(uint32_t value);
  void WriteInt64(int64_t value);
  void WriteUInt64(uint64_t value);
  void WriteFloat(float value);    // 4-byte IEEE
  void WriteDouble(double value);  // 8-byte IEEE
  bool ReadInt8(int8_t& value);
  bool ReadUInt8(uint8_t& value);
  bool ReadBool(bool& value);  // any non-zero byte reads as true
  bool ReadInt16(int16_t& value);
  bool ReadUInt16(uint16_t& value);
  bool ReadInt32(int32_t& value);
  bool ReadUInt32(uint32_t& value);
  bool ReadInt64(int64_t& value);
  bool ReadUInt64(uint64_t& value);
  bool ReadFloat(float& value);
  bool ReadDouble(double& value);

  // Runs of floats (vectors, colours, matrices): n × 4 bytes. ReadFloats
  // fills `values` only when all n arrived.
  void WriteFloats(const float* values, int32_t n);
  bool ReadFloats(float* values, int32_t n);

  // Raw byte blocks; the same as Write and Read.
  bool WriteBytes(const void* data, int32_t count) { return Write(data, count); }
  bool ReadBytes(void* data, int32_t count) { return Read(data, count); }

  // Overloads of the above for templates.
  void WriteValue(int8_t v) { WriteInt8(v); }
  void WriteValue(uint8_t v) { WriteUInt8(v); }
  void WriteValue(bool v) { WriteBool(v); }
  void WriteValue(int16_t v) { WriteInt16(v); }
  void WriteValue(uint16_t v) { WriteUInt16(v); }
  void WriteValue(int32_t v) { WriteInt32(v); }
  void WriteValue(uint32_t v) { WriteUInt32(v); }
  void WriteValue(int64_t v) { WriteInt64(v); }
  void WriteValue(uint64_t v) { WriteUInt64(v); }
  void WriteValue(float v) { WriteFloat(v); }
  void WriteValue(double v) { WriteDouble(v); }
  bool ReadValue(int8_t& v) { return ReadInt8(v); }
  bool ReadValue(uint8_t& v) { return ReadUInt8(v); }
  bool ReadValue(bool& v) { return ReadBool(v); }
  bool ReadValue(int16_t& v) { return ReadInt16(v); }
  bool ReadValue(uint16_t& v) { return ReadUInt16(v); }
  bool ReadValue(int32_t& v) { return ReadInt32(v); }
  bool ReadValue(uint32_t& v) { return ReadUInt32(v); }
  bool ReadValue(int64_t& v) { return ReadInt64(v); }
  bool ReadValue(uint64_t& v) { return ReadUInt64(v); }
  bool ReadValue(float& v) { return ReadFloat(v); }
  bool ReadValue(double& v) { return ReadDouble(v); }

  // Strings: int32 length, then the bytes. Reading: a length of 0 leaves
  // `text` unchanged; the text is cut at its first zero byte; a negative
  // length, one above kMaxStringLength or one longer than what remains
  // fails the stream.
  void WriteString(const String& text);
  bool ReadString(String& text);
  void WriteString(const std::string& text);
  bool ReadString(std::string& text);
  void WriteString(const char* text);
  // The chaining forms: Core::File::WriteString(file, text).
  static File& WriteString(File& file, const String& text);
  static File& ReadString(File& file, String& text);

  // Reads an int32 element count and checks it: not negative, at most
  // `maxCount`, and (when the stream knows what remains) no more elements
  // than the remaining bytes can hold at `minBytesPerElement` each. Every
  // Load that reads a count of things that follow should use this.
  bool ReadCount(int32_t& count, int32_t minBytesPerElement = 1, int32_t maxCount = kMaxCount);
  // Writes a container size as an int32 count (fails the stream when it
  // does not fit).
  void WriteCount(std::size_t count);

  // Arrays of fixed-width values: int32 count, then each value.
  template <class T, class A>
  void WriteArray(const std::vector<T, A>& values);
  template <class T, class A>
  bool ReadArray(std::vector<T, A>& values);
  // Arrays of anything: writeOne(File&, const T&) / readOne(File&, T&) ->
  // bool. `values` is replaced only when the whole array was read.
  template <class Container, class WriteOne>
  void WriteArray(const Container& values, WriteOne writeOne);
  template <class T, class A, class ReadOne>
  bool ReadArray(std::vector<T, A>& values, int32_t minBytesPerElement, ReadOne readOne);

  // The objects this stream has read so far, in id order of first reading
  // (nulls for unknown classes left out).
  std::vector<Object*> GetReadObjects() const;

 protected:
  // The byte transport. Called only on a stream that has not failed, with
  // count > 0, data not null and, when GetRemaining() >= 0, count no larger
  // than it. Return false on failure; the caller marks the stream failed.
  virtual bool DoWrite(const void* data, int32_t count) = 0;
  virtual bool DoRead(void* data, int32_t count) = 0;

  // Makes the object for a first occurrence; the class registry by
  // default. Streams that read only some classes override it (returning
  // null reads the reference as an unknown class).
  virtual Object* CreateObject(const char* className);

  // Id-table access for streams that override object reading.
  bool FindReadObject(int32_t id, Object*& object) const;
  void RecordReadObject(int32_t id, Object* object);  // takes a reference
  // Forgets every id and releases the read objects.
  void ClearObjectTable();
  void ClearFailed() { failed_ = false; }

 private:
  bool failed_ = false;
  int32_t idCounter_ = 0;  // the last id handed out while writing
  int32_t readDepth_ = 0;
  std::unordered_map<const Object*, int32_t> writtenIds_;
  std::unordered_map<int32_t, Object*> readObjects_;
  std::vector<int32_t> readOrder_;
};

// A growable byte array with a read position.
class MemoryBuffer {
 public:
  // Largest number of bytes a buffer holds (positions are int32).
  static constexpr int32_t kMaxSize = INT32_MAX;

  MemoryBuffer() = default;
  MemoryBuffer(const void* data, int32_t count);

  // False (nothing appended) for a negative count or when the buffer would
  // pass kMaxSize.
  bool Append(const void* data, int32_t count);
  // Copies `count` bytes from the read position and advances it; false and
  // nothing copied when fewer remain.
  bool ReadBytes(void* data, int32_t count);

  int32_t GetSize() const { return static_cast<int32_t>(bytes_.size()); }
  const uint8_t* GetData() const { return bytes_.data(); }
  uint8_t* GetData() { return bytes_.data(); }
  int32_t GetReadPosition() const { return readPosition_; }
  int32_t GetRemaining() const { return GetSize() - readPosition_; }
  void Rewind() { readPosition_ = 0; }
  void Clear();

 private:
  int32_t readPosition_ = 0;
  std::vector<uint8_t> bytes_;
};

// A stream over bytes in memory: written by appending, read from the start.
class MemoryFile : public File {
 public:
  MemoryFile() = default;
  // Reads a copy of the given bytes. Null data with a positive count, or a
  // negative count, gives an empty, failed stream.
  MemoryFile(const void* data, int32_t count);

  MemoryBuffer& GetBuffer() { return buffer_; }
  const MemoryBuffer& GetBuffer() const { return buffer_; }
  const uint8_t* GetData() const { return buffer_.GetData(); }
  int32_t GetSize() const { return buffer_.GetSize(); }
  int32_t GetReadPosition() const { return buffer_.GetReadPosition(); }
  int64_t GetRemaining() const override { return buffer_.GetRemaining(); }

  // Empties the buffer and starts over: position 0, no ids, not failed.
  void Clear();

 protected:
  bool DoWrite(const void* data, int32_t count) override;
  bool DoRead(void* data, int32_t count) override;

 private:
  MemoryBuffer buffer_;
};

// A stream over a binary file on disk.
class DiskFile : public File {
 public:
  enum Mode : int32_t { kRead = 0, kWrite = 1 };

  // Mode 0 opens for reading, 1 for writing (truncating); any other mode
  // opens nothing. A file that cannot be opened gives a failed stream, and
  // so does anything but a regular file (a folder, a pipe, a device): the
  // platform's rule for opening files (Core::SystemServices) is the only
  // way a disk stream opens one.
  DiskFile(const char* name, int32_t mode);
  DiskFile(const std::string& name, int32_t mode) : DiskFile(name.c_str(), mode) {}
  DiskFile(const String& name, int32_t mode) : DiskFile(name.c_str(), mode) {}
  ~DiskFile() override;

  bool IsOpen() const { return file_ != nullptr; }
  // Flushes and closes; a failed flush or close fails the stream, so a
  // writer tests Failed() after Close to know the file is whole.
  void Close();
  int64_t GetRemaining() const override;

 protected:
  bool DoWrite(const void* data, int32_t count) override;
  bool DoRead(void* data, int32_t count) override;

 private:
  std::FILE* file_ = nullptr;
  int32_t mode_ = -1;
  int64_t size_ = 0;      // reading: the file's size at opening
  int64_t position_ = 0;  // reading: bytes consumed
};

// ---- Stream helpers used by Save and Load across the engine ----

// Writes the object with WriteObject.
File& operator<<(File& file, Object* object);
template <class T>
File& operator<<(File& file, const SmartPointer<T>& object) {
  return file << static_cast<Object*>(object.Get());
}

// Stores ReadObject() into a plain pointer (not owning). An object of
// another class than T fails the stream. On failure `object` is untouched.
template <class T>
File& ReadObjectReference(File& file, T*& object);
// Assigns ReadObject() to a counted pointer; untouched on failure.
template <class T>
File& ReadObjectRef(File& file, SmartPointer<T>& object);
// int32 count, then each element with WriteObject.
template <class T, class A>
File& WriteObjectVector(File& file, const std::vector<SmartPointer<T>, A>& objects);
// int32 count, then each element from ReadObject; `objects` is replaced
// only when all were read.
template <class T, class A>
File& ReadObjectVector(File& file, std::vector<SmartPointer<T>, A>& objects);

// The string encoding for std::string.
File& WriteLengthPrefixedString(File& file, const std::string& text);
File& ReadLengthPrefixedString(File& file, std::string& text);

// ---- Template definitions ----

template <class T>
T* File::ReadObjectAs() {
  static_assert(std::is_base_of_v<Object, T>, "T must derive from Core::Object");
  Object* object = ReadObject();
  if (!object) return nullptr;
  T* typed = dynamic_cast<T*>(object);
  if (!typed) SetFailed();
  return typed;
}

template <class T, class A>
void File::WriteArray(const std::vector<T, A>& values) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "use the WriteArray with a writer");
  WriteCount(values.size());
  for (const T& v : values) WriteValue(v);
}

template <class T, class A>
bool File::ReadArray(std::vector<T, A>& values) {
  static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "use the ReadArray with a reader");
  return ReadArray(values, static_cast<int32_t>(sizeof(T)), [](File& f, T& v) { return f.ReadValue(v); });
}

template <class Container, class WriteOne>
void File::WriteArray(const Container& values, WriteOne writeOne) {
  WriteCount(values.size());
  for (const auto& v : values) writeOne(*this, v);
}

template <class T, class A, class ReadOne>
bool File::ReadArray(std::vector<T, A>& values, int32_t minBytesPerElement, ReadOne readOne) {
  int32_t count = 0;
  if (!ReadCount(count, minBytesPerElement)) return false;
  // Grown element by element: the memory used follows the bytes actually
  // read, never the count a stream claims.
  std::vector<T, A> read;
  for (int32_t i = 0; i < count; ++i) {
    read.emplace_back();
    if (!readOne(*this, read.back()) || IsFailed()) {
      SetFailed();
      return false;
    }
  }
  values.swap(read);
  return true;
}

template <class T>
File& ReadObjectReference(File& file, T*& object) {
  if (file.IsFailed()) return file;
  T* read = file.ReadObjectAs<T>();
  if (!file.IsFailed()) object = read;
  return file;
}

template <class T>
File& ReadObjectRef(File& file, SmartPointer<T>& object) {
  if (file.IsFailed()) return file;
  T* read = file.ReadObjectAs<T>();
  if (!file.IsFailed()) object = read;
  return file;
}

template <class T, class A>
File& WriteObjectVector(File& file, const std::vector<SmartPointer<T>, A>& objects) {
  file.WriteCount(objects.size());
  for (const SmartPointer<T>& o : objects) file.WriteObject(o.Get());
  return file;
}

template <class T, class A>
File& ReadObjectVector(File& file, std::vector<SmartPointer<T>, A>& objects) {
  // Each reference takes at least its present byte.
  file.ReadArray(objects, 1, [](File& f, SmartPointer<T>& p) {
    T* read = f.ReadObjectAs<T>();
    if (f.IsFailed()) return false;
    p = read;
    return true;
  });
  return file;
}

}  // namespace Core
