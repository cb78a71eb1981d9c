/*
 * Turns typed values and object graphs into a little-endian byte stream and back, over a memory
 * buffer or a file on disk. Every typed reader and writer ends in File::Read or File::Write, which
 * check the stream's failure flag, the count and the bytes remaining before calling the DoRead or
 * DoWrite transport. Object references go through WriteObject and ReadObject, which share a
 * per-stream id table: the writer maps objects to ids, and the reader maps ids to the objects it
 * created and holds a reference to each. The first failure sets failed_, and every later call
 * returns early without touching its destination.
 */
#include "core/Core_File.h"

#include <cstring>

#include "core/Core_ClassRegistry.h"
#include "core/Core_System.h"

namespace Core {

namespace {

// Explicit little-endian encoding, whatever the host's byte order.
template <class U>
void EncodeLE(U value, uint8_t* out) {
  // The lowest byte comes first: 0x12345678 is written as 78 56 34 12.
  for (std::size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <class U>
U DecodeLE(const uint8_t* in) {
  U value = 0;
  // Each byte is widened to U before the shift, so the arithmetic stays in U's width.
  for (std::size_t i = 0; i < sizeof(U); ++i) value = static_cast<U>(value | (static_cast<U>(in[i]) << (8 * i)));
  return value;
}

template <class U>
void WriteLE(File& file, U value) {
  uint8_t bytes[sizeof(U)];
  EncodeLE(value, bytes);
  file.Write(bytes, sizeof(U));
}

template <class U>
bool ReadLE(File& file, U& value) {
  uint8_t bytes[sizeof(U)];
  if (!file.Read(bytes, sizeof(U))) return false;
  value = DecodeLE<U>(bytes);
  return true;
}

// Reads `length` bytes and keeps the text before the first zero byte.
template <class Text>
bool ReadCutText(File& file, Text& text) {
  int32_t length = 0;
  if (!file.ReadCount(length, 1, File::kMaxStringLength)) return false;
  // A zero length keeps the caller's old text, as the header's design note describes.
  if (length == 0) return true;  // the destination stays as it was
  Text read(static_cast<std::size_t>(length), '\0');
  if (!file.Read(&read[0], length)) return false;
  const std::size_t zero = read.find('\0');
  // The bytes "ab\0c" with length 4 give "ab".
  if (zero != Text::npos) read.resize(zero);
  text = std::move(read);
  return true;
}

}  // namespace

// ---- File ----

File::File() = default;

File::~File() { ClearObjectTable(); }

bool File::Write(const void* data, int32_t count) {
  if (failed_) return false;
  if (count < 0 || (count > 0 && !data)) {
    failed_ = true;
    return false;
  }
  if (count == 0) return true;
  if (!DoWrite(data, count)) {
    failed_ = true;
    return false;
  }
  return true;
}

bool File::Read(void* data, int32_t count) {
  if (failed_) return false;
  if (count < 0 || (count > 0 && !data)) {
    failed_ = true;
    return false;
  }
  if (count == 0) return true;
  const int64_t remaining = GetRemaining();
  // Checking the remaining bytes first keeps DoRead's contract. A remaining count of -1 means the
  // stream cannot tell, so only the transport can report a short read.
  if ((remaining >= 0 && count > remaining) || !DoRead(data, count)) {
    failed_ = true;
    return false;
  }
  return true;
}

int64_t File::GetRemaining() const { return -1; }

void File::WriteObject(Object* object) {
  if (failed_) return;
  if (!object) {
    WriteUInt8(0);
    return;
  }
  WriteUInt8(1);
  const char* name = object->GetClassName();
  if (!name) name = "";
  const auto it = writtenIds_.find(object);
  // A later occurrence of the same object writes only its name and id, so the reader resolves it
  // from its table.
  if (it != writtenIds_.end()) {
    WriteString(name);
    WriteInt32(it->second);
    return;
  }
  // Recorded before Save, so a reference back to this object from inside
  // its own state is written as a back-reference, not endlessly.
  const int32_t id = ++idCounter_;
  writtenIds_.emplace(object, id);
  WriteString(name);
  WriteInt32(id);
  object->Save(*this);
}

Object* File::ReadObject() {
  if (failed_) return nullptr;
  uint8_t present = 0;
  if (!ReadUInt8(present) || present == 0) return nullptr;
  String name;
  int32_t id = 0;
  if (!ReadString(name) || !ReadInt32(id)) return nullptr;

  Object* object = nullptr;
  if (FindReadObject(id, object)) {
    // A back-reference names the class of the object it points to; any
    // other name means the stream is damaged, and trusting it would hand a
    // caller an object of the wrong class.
    const char* recorded = object ? object->GetClassName() : nullptr;
    // A null `object` means the id was first recorded for an unknown class, so it is returned as
    // null without a name check.
    if (object && name != (recorded ? recorded : "")) {
      SetFailed();
      return nullptr;
    }
    return object;
  }
  // Each nesting level is a Load calling ReadObject: bound the recursion so
  // that a crafted stream cannot exhaust the stack.
  if (readDepth_ >= kMaxObjectDepth) {
    SetFailed();
    return nullptr;
  }
  object = CreateObject(name.c_str());
  // The id is recorded before Load, so a reference to this object from inside its own state
  // resolves as a back-reference. The table's reference also keeps the object alive when the load
  // fails and null is returned.
  RecordReadObject(id, object);  // an unknown class stays null under its id
  if (object) {
    ++readDepth_;
    object->Load(*this);
    --readDepth_;
  }
  return failed_ ? nullptr : object;
}

Object* File::CreateObject(const char* className) { return ClassRegistry::CreateObject(className); }

bool File::FindReadObject(int32_t id, Object*& object) const {
  const auto it = readObjects_.find(id);
  if (it == readObjects_.end()) return false;
  object = it->second;
  return true;
}

void File::RecordReadObject(int32_t id, Object* object) {
  const auto inserted = readObjects_.emplace(id, object);
  // A repeated id keeps its first object and takes no second reference.
  if (!inserted.second) return;
  readOrder_.push_back(id);
  if (object) object->AddRef();
}

void File::ClearObjectTable() {
  // Detach first: releasing may run destructors of arbitrary objects.
  std::unordered_map<int32_t, Object*> objects;
  // Swapping first leaves the table empty and consistent if a Release runs code that uses this
  // stream.
  objects.swap(readObjects_);
  readOrder_.clear();
  writtenIds_.clear();
  idCounter_ = 0;
  for (auto& entry : objects)
    if (entry.second) entry.second->Release();
}

std::vector<Object*> File::GetReadObjects() const {
  std::vector<Object*> objects;
  // readObjects_ is unordered, so readOrder_ supplies the order of first reading.
  for (int32_t id : readOrder_) {
    const auto it = readObjects_.find(id);
    if (it != readObjects_.end() && it->second) objects.push_back(it->second);
  }
  return objects;
}

void File::WriteInt8(int8_t value) { WriteLE(*this, static_cast<uint8_t>(value)); }
void File::WriteUInt8(uint8_t value) { WriteLE(*this, value); }
void File::WriteBool(bool value) { WriteLE(*this, static_cast<uint8_t>(value ? 1 : 0)); }
void File::WriteInt16(int16_t value) { WriteLE(*this, static_cast<uint16_t>(value)); }
void File::WriteUInt16(uint16_t value) { WriteLE(*this, value); }
// Signed values travel as their unsigned bit pattern; the bytes FF FF FF FF read back as -1.
void File::WriteInt32(int32_t value) { WriteLE(*this, static_cast<uint32_t>(value)); }
void File::WriteUInt32(uint32_t value) { WriteLE(*this, value); }
void File::WriteInt64(int64_t value) { WriteLE(*this, static_cast<uint64_t>(value)); }
void File::WriteUInt64(uint64_t value) { WriteLE(*this, value); }

void File::WriteFloat(float value) {
  uint32_t bits;
  // Copying the bits rather than the float lets the byte order be set explicitly, like an
  // integer's.
  std::memcpy(&bits, &value, sizeof bits);
  WriteLE(*this, bits);
}

void File::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteLE(*this, bits);
}

bool File::ReadInt8(int8_t& value) {
  uint8_t u;
  if (!ReadLE(*this, u)) return false;
  value = static_cast<int8_t>(u);
  return true;
}

bool File::ReadUInt8(uint8_t& value) { return ReadLE(*this, value); }

bool File::ReadBool(bool& value) {
  uint8_t u;
  if (!ReadLE(*this, u)) return false;
  value = u != 0;
  return true;
}

bool File::ReadInt16(int16_t& value) {
  uint16_t u;
  if (!ReadLE(*this, u)) return false;
  value = static_cast<int16_t>(u);
  return true;
}

bool File::ReadUInt16(uint16_t& value) { return ReadLE(*this, value); }

bool File::ReadInt32(int32_t& value) {
  uint32_t u;
  if (!ReadLE(*this, u)) return false;
  value = static_cast<int32_t>(u);
  return true;
}

bool File::ReadUInt32(uint32_t& value) { return ReadLE(*this, value); }

bool File::ReadInt64(int64_t& value) {
  uint64_t u;
  if (!ReadLE(*this, u)) return false;
  value = static_cast<int64_t>(u);
  return true;
}

bool File::ReadUInt64(uint64_t& value) { return ReadLE(*this, value); }

bool File::ReadFloat(float& value) {
  uint32_t bits;
  if (!ReadLE(*this, bits)) return false;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

bool File::ReadDouble(double& value) {
  uint64_t bits;
  if (!ReadLE(*this, bits)) return false;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

void File::WriteFloats(const float* values, int32_t n) {
  if (n < 0 || (n > 0 && !values)) {
    SetFailed();
    return;
  }
  for (int32_t i = 0; i < n; ++i) WriteFloat(values[i]);
}

bool File::ReadFloats(float* values, int32_t n) {
  if (failed_) return false;
  // The bound keeps n * 4 within int32: at most 536870911 floats.
  if (n < 0 || (n > 0 && !values) || n > INT32_MAX / 4) {
    SetFailed();
    return false;
  }
  // Reading everything into a scratch buffer first leaves `values` untouched when the read falls
  // short.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(n) * 4);
  if (!Read(bytes.data(), n * 4)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t bits = DecodeLE<uint32_t>(&bytes[static_cast<std::size_t>(i) * 4]);
    std::memcpy(&values[i], &bits, sizeof bits);
  }
  return true;
}

void File::WriteString(const String& text) {
  // Refusing here keeps the writer within what ReadCutText accepts, so a saved stream stays
  // readable.
  if (text.size() > static_cast<std::size_t>(kMaxStringLength)) {
    SetFailed();  // no reader would accept it
    return;
  }
  WriteInt32(static_cast<int32_t>(text.size()));
  Write(text.data(), static_cast<int32_t>(text.size()));
}

void File::WriteString(const std::string& text) {
  if (text.size() > static_cast<std::size_t>(kMaxStringLength)) {
    SetFailed();
    return;
  }
  WriteInt32(static_cast<int32_t>(text.size()));
  Write(text.data(), static_cast<int32_t>(text.size()));
}

void File::WriteString(const char* text) {
  const std::size_t length = text ? std::strlen(text) : 0;
  if (length > static_cast<std::size_t>(kMaxStringLength)) {
    SetFailed();
    return;
  }
  WriteInt32(static_cast<int32_t>(length));
  Write(text, static_cast<int32_t>(length));
}

bool File::ReadString(String& text) { return ReadCutText(*this, text); }
bool File::ReadString(std::string& text) { return ReadCutText(*this, text); }

File& File::WriteString(File& file, const String& text) {
  file.WriteString(text);
  return file;
}

File& File::ReadString(File& file, String& text) {
  file.ReadString(text);
  return file;
}

bool File::ReadCount(int32_t& count, int32_t minBytesPerElement, int32_t maxCount) {
  int32_t n = 0;
  if (!ReadInt32(n)) return false;
  if (n < 0 || n > maxCount) {
    SetFailed();
    return false;
  }
  const int64_t remaining = GetRemaining();
  // The check runs before anything is allocated. A claimed count of 1000 elements at 4 bytes each,
  // with 100 bytes left, fails here.
  if (remaining >= 0 && minBytesPerElement > 0 && static_cast<int64_t>(n) * minBytesPerElement > remaining) {
    SetFailed();
    return false;
  }
  count = n;
  return true;
}

void File::WriteCount(std::size_t count) {
  if (count > static_cast<std::size_t>(INT32_MAX)) {
    SetFailed();
    return;
  }
  WriteInt32(static_cast<int32_t>(count));
}

// ---- MemoryBuffer ----

MemoryBuffer::MemoryBuffer(const void* data, int32_t count) { Append(data, count); }

bool MemoryBuffer::Append(const void* data, int32_t count) {
  if (count < 0 || (count > 0 && !data)) return false;
  if (count == 0) return true;
  // The sum is taken in 64 bits, so a size near INT32_MAX plus count cannot wrap.
  if (static_cast<int64_t>(bytes_.size()) + count > kMaxSize) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + count);
  return true;
}

bool MemoryBuffer::ReadBytes(void* data, int32_t count) {
  // GetRemaining is size minus position, so a request for more bytes than are left copies nothing
  // and leaves the position as it was.
  if (count < 0 || count > GetRemaining() || (count > 0 && !data)) return false;
  if (count > 0) std::memcpy(data, bytes_.data() + readPosition_, static_cast<std::size_t>(count));
  readPosition_ += count;
  return true;
}

void MemoryBuffer::Clear() {
  bytes_.clear();
  readPosition_ = 0;
}

// ---- MemoryFile ----

MemoryFile::MemoryFile(const void* data, int32_t count) {
  // On a rejected input the buffer stays empty and every later read fails at once.
  if (!buffer_.Append(data, count)) SetFailed();
}

void MemoryFile::Clear() {
  buffer_.Clear();
  // The id table is cleared too, so ids start again at 1 and back-references from the previous
  // contents cannot resolve.
  ClearObjectTable();
  ClearFailed();
}

bool MemoryFile::DoWrite(const void* data, int32_t count) { return buffer_.Append(data, count); }

bool MemoryFile::DoRead(void* data, int32_t count) { return buffer_.ReadBytes(data, count); }

// ---- DiskFile ----

DiskFile::DiskFile(const char* name, int32_t mode) : mode_(mode) {
  if (!name || (mode != kRead && mode != kWrite)) {
    SetFailed();
    return;
  }
  // The platform opens it: only a regular file, and never an open that
  // waits on a pipe (a saved game's name comes from a script or a player).
  const SystemServices* system = GetSystemServices();
  if (system && system->openFile) file_ = system->openFile(name, mode == kWrite);
  if (!file_) {
    SetFailed();
    return;
  }
  if (mode == kRead) {
    // The size bounds every length a reader accepts; a stream whose size
    // cannot be told (one the platform's open handed out that cannot seek)
    // is checked against the maxima alone.
    size_ = -1;
    if (std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      // The file is rewound, so reading starts at byte 0 once the size is known.
      if (end >= 0 && std::fseek(file_, 0, SEEK_SET) == 0) size_ = end;
    }
  }
}

DiskFile::~DiskFile() { Close(); }

void DiskFile::Close() {
  if (!file_) return;
  bool ok = true;
  // Buffered bytes reach the file only on flush or close, so a failure of either is reported
  // through the stream's failure flag.
  if (mode_ == kWrite && std::fflush(file_) != 0) ok = false;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (!ok) SetFailed();
}

int64_t DiskFile::GetRemaining() const {
  // A closed stream or a writer reports 0 left, so File::Read fails any positive count before
  // reaching DoRead.
  if (!file_ || mode_ != kRead) return 0;
  if (size_ < 0) return -1;
  return size_ > position_ ? size_ - position_ : 0;
}

bool DiskFile::DoWrite(const void* data, int32_t count) {
  if (!file_ || mode_ != kWrite) return false;
  return std::fwrite(data, 1, static_cast<std::size_t>(count), file_) == static_cast<std::size_t>(count);
}

bool DiskFile::DoRead(void* data, int32_t count) {
  if (!file_ || mode_ != kRead) return false;
  const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(count), file_);
  // Bytes from a short read are still counted, which keeps position_ matched to the file's real
  // offset.
  position_ += static_cast<int64_t>(got);
  return got == static_cast<std::size_t>(count);
}

// ---- Helpers ----

File& operator<<(File& file, Object* object) {
  file.WriteObject(object);
  return file;
}

File& WriteLengthPrefixedString(File& file, const std::string& text) {
  file.WriteString(text);
  return file;
}

File& ReadLengthPrefixedString(File& file, std::string& text) {
  file.ReadString(text);
  return file;
}

}  // namespace Core
