// Frames, endpoints, the stream reassembly and the socket record.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/Core_Memory.h"
#include "network/Network_Engine.h"

namespace Network {

// ---- Frames ----

int32_t ReadFrameInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void WriteFrameInt(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Packets, buffers and states come from the global allocation with this
// unit's name; a failed allocation gives null.
static uint8_t* AllocateBytes(int32_t size, int line) {
  try {
    return new ("Network_Socket", line) uint8_t[static_cast<size_t>(size > 0 ? size : 1)];
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint8_t* MakePacket(int32_t type, const void* data, int32_t length) {
  if (length < 0 || length > kMaxFrameLength - kFrameHeaderSize || (length > 0 && !data)) return nullptr;
  uint8_t* packet = AllocateBytes(length + kFrameHeaderSize, __LINE__);
  if (!packet) return nullptr;
  WriteFrameInt(packet, type);
  WriteFrameInt(packet + 4, length + kFrameHeaderSize);
  if (length > 0) std::memcpy(packet + kFrameHeaderSize, data, static_cast<size_t>(length));
  return packet;
}

void FreePacket(uint8_t* packet) { delete[] packet; }

namespace {

// A packet holding a copy of one whole frame of `length` bytes.
uint8_t* CopyFrame(const uint8_t* frame, int32_t length) {
  uint8_t* packet = AllocateBytes(length, __LINE__);
  if (!packet) return nullptr;
  std::memcpy(packet, frame, static_cast<size_t>(length));
  return packet;
}

bool ValidLength(int32_t length) { return length >= kFrameHeaderSize && length <= kMaxFrameLength; }

}  // namespace

// ---- Endpoint ----

Kel_Address::Kel_Address() { MakeAddress(nullptr, 0, *this); }
Kel_Address::Kel_Address(const char* host, int32_t port) { MakeAddress(host, port, *this); }

void Kel_Address::UpdateText() {
  uint8_t ip[4];
  PAL::GetAddressIPv4(address, ip);
  text = PAL::FormatIPv4(ip);
}

bool Kel_Address::IsSameEndpoint(const Kel_Address& other) const {
  return std::memcmp(address.bytes + 2, other.address.bytes + 2, 6) == 0;
}

void MakeAddress(const char* host, int32_t port, Kel_Address& out) {
  out.address = PAL::SocketAddress{};
  out.text.clear();
  // The whole port range works; anything outside it means "any port".
  PAL::SetAddressPort(out.address, port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : 0);
  if (!host) return;
  out.text = host;
  uint8_t ip[4] = {0, 0, 0, 0};
  if (!PAL::ResolveIPv4(host, ip)) std::memset(ip, 0, sizeof ip);
  PAL::SetAddressIPv4(out.address, ip);
}

// ---- Stream reassembly ----

Kel_Stream_State::~Kel_Stream_State() { Clear(); }

void Kel_Stream_State::Clear() {
  delete[] buffer_;
  buffer_ = nullptr;
  capacity_ = start_ = write_ = 0;
  broken_ = false;
}

bool Kel_Stream_State::Reserve(int32_t more) {
  // The bytes already cut go first.
  if (start_ > 0) {
    std::memmove(buffer_, buffer_ + start_, static_cast<size_t>(write_ - start_));
    write_ -= start_;
    start_ = 0;
  }
  const int64_t need = static_cast<int64_t>(write_) + more;
  if (need <= capacity_) return true;
  // Never more than one frame and one read chunk.
  if (need > static_cast<int64_t>(kMaxFrameLength) + kReadChunk) return false;
  int64_t size = capacity_ > 0 ? capacity_ : 256;
  while (size < need) size *= 2;
  size = std::min<int64_t>(size, static_cast<int64_t>(kMaxFrameLength) + kReadChunk);
  uint8_t* grown = AllocateBytes(static_cast<int32_t>(size), __LINE__);
  if (!grown) return false;
  if (write_ > 0) std::memcpy(grown, buffer_, static_cast<size_t>(write_));
  delete[] buffer_;
  buffer_ = grown;
  capacity_ = static_cast<int32_t>(size);
  return true;
}

Kel_Stream_State::Head Kel_Stream_State::Peek(int32_t* type) const {
  if (broken_) return Head::kBroken;
  if (write_ - start_ < kFrameHeaderSize) return Head::kNone;
  const int32_t length = ReadFrameInt(buffer_ + start_ + 4);
  if (!ValidLength(length)) return Head::kBroken;
  if (write_ - start_ < length) return Head::kNone;
  if (type) *type = ReadFrameInt(buffer_ + start_);
  return Head::kFrame;
}

Kel_Stream_State::Head Kel_Stream_State::Take(uint8_t*& packet) {
  packet = nullptr;
  const Head head = Peek();
  if (head == Head::kBroken) broken_ = true;
  if (head != Head::kFrame) return head;
  const int32_t length = ReadFrameInt(buffer_ + start_ + 4);
  packet = CopyFrame(buffer_ + start_, length);
  if (!packet) {
    broken_ = true;  // out of memory: a lost frame would corrupt the stream
    return Head::kBroken;
  }
  start_ += length;
  if (start_ == write_) start_ = write_ = 0;
  return Head::kFrame;
}

bool Kel_Stream_State::CutAll(std::vector<uint8_t*>& packets) {
  for (;;) {
    uint8_t* packet = nullptr;
    const Head head = Take(packet);
    if (head == Head::kFrame) {
      packets.push_back(packet);
      continue;
    }
    return head != Head::kBroken;
  }
}

bool Kel_Stream_State::Append(const uint8_t* data, int32_t count, std::vector<uint8_t*>& packets) {
  if (broken_) return false;
  while (count > 0) {
    // Feed at most one chunk at a time so that the buffer stays bounded.
    const int32_t step = std::min(count, kReadChunk);
    if (!Reserve(step)) return broken_ = true, false;
    std::memcpy(buffer_ + write_, data, static_cast<size_t>(step));
    write_ += step;
    data += step;
    count -= step;
    if (!CutAll(packets)) return false;
  }
  return true;
}

bool Kel_Stream_State::Receive(PAL::SocketHandle handle) {
  if (broken_) return true;
  if (!Reserve(kReadChunk)) return true;
  const int32_t n = PAL::SocketReceive(handle, buffer_ + write_, kReadChunk);
  if (n == 0) return true;  // the peer closed
  if (n < 0) {
    const PAL::SocketError e = PAL::GetLastSocketError();
    if (e == PAL::SocketError::kWouldBlock) return false;
    // Reset, aborted, or a descriptor that no longer works: finished.
    return e == PAL::SocketError::kConnectionReset || e == PAL::SocketError::kConnectionAborted ||
           e == PAL::SocketError::kOther;
  }
  write_ += n;
  return false;
}

bool Kel_Stream_State::Cut(std::vector<uint8_t*>& packets) { return CutAll(packets); }

bool Kel_Stream_State::Read(PAL::SocketHandle handle, std::vector<uint8_t*>& packets) {
  // Whatever whole frames are already held go first, without waiting on a
  // blocking socket for more.
  if (!CutAll(packets)) return true;
  if (!packets.empty()) return false;
  if (Receive(handle)) return true;
  return !CutAll(packets);
}

// ---- Socket record ----

Kel_Socket::~Kel_Socket() {
  if (handle != PAL::kNoSocket) PAL::SocketClose(handle);
  FreePacket(heldPacket);
}

namespace {

// A socket of the kind bound to the endpoint. Reuse of the address must be
// asked for before binding, or a second listener on a discovery port is
// refused.
PAL::SocketHandle OpenBound(int32_t socketKind, const Kel_Address& endpoint, int32_t optionBits) {
  const PAL::SocketHandle h = PAL::SocketOpen(static_cast<PAL::SocketKind>(socketKind));
  if (h == PAL::kNoSocket) return h;
  if (((optionBits & OPT_REUSEADDR) && !PAL::SocketSetOption(h, PAL::SocketOption::kReuseAddress, 1)) ||
      !PAL::SocketBind(h, endpoint.address)) {
    PAL::SocketClose(h);
    return PAL::kNoSocket;
  }
  return h;
}

}  // namespace

bool Kel_Socket::Create(int32_t socketKind, const Kel_Address& endpoint, int32_t optionBits) {
  if (handle != PAL::kNoSocket) return true;
  const PAL::SocketHandle h = OpenBound(socketKind, endpoint, optionBits);
  if (h == PAL::kNoSocket) return false;
  PAL::SocketGetLocalAddress(h, local.address);
  local.UpdateText();
  handle = h;
  kind = socketKind;
  bindEndpoint = endpoint;
  return true;
}

bool Kel_Socket::ApplyOptions() {
  using Opt = PAL::SocketOption;
  struct Applied {
    int32_t bit;
    Opt option;
  };
  static const Applied kOptions[] = {{OPT_BROADCAST, Opt::kBroadcast},    {OPT_DEBUG, Opt::kDebug},
                                     {OPT_DONTROUTE, Opt::kDontRoute},    {OPT_KEEPALIVE, Opt::kKeepAlive},
                                     {OPT_REUSEADDR, Opt::kReuseAddress}, {OPT_NODELAY, Opt::kNoDelay}};
  for (const Applied& a : kOptions)
    if ((options & a.bit) && !PAL::SocketSetOption(handle, a.option, 1)) return false;
  if ((options & OPT_NONBLOCKING) && !PAL::SocketSetNonBlocking(handle, true)) return false;
  // Lingering on with no linger time: a close does not wait for unsent
  // data. Datagram sockets have nothing to linger for.
  if ((options & OPT_LINGER) && kind == SOCKET_STREAM && !PAL::SocketSetOption(handle, Opt::kLinger, 0)) return false;
  return true;
}

bool Kel_Socket::Renew() {
  // A stream socket whose connect failed cannot connect again on this
  // system: a fresh one takes its place, bound and set up the same way.
  const PAL::SocketHandle h = OpenBound(kind, bindEndpoint, options);
  if (h == PAL::kNoSocket) return false;
  PAL::SocketClose(handle);
  handle = h;
  connectFailed = false;
  if (!ApplyOptions()) return false;
  RefreshLocalAddress();
  return true;
}

bool Kel_Socket::EnsureBuffer(int32_t size, int32_t which) {
  if (size < 0) return false;
  std::vector<uint8_t>& buffer = which == 0 ? receiveBuffer : sendBuffer;
  if (static_cast<int32_t>(buffer.size()) >= size) return true;
  try {
    buffer.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int32_t Kel_Socket::ReceiveRaw(void* buffer, int32_t size) {
  if (handle == PAL::kNoSocket || !buffer || size <= 0) return -1;
  return PAL::SocketReceive(handle, buffer, size);
}

int32_t Kel_Socket::SendRawTo(const void* data, int32_t length, const Kel_Address& to) {
  if (handle == PAL::kNoSocket || !data) return -1;
  return PAL::SocketSendTo(handle, data, length, to.address);
}

const Kel_Address& Kel_Socket::RefreshLocalAddress() {
  if (handle != PAL::kNoSocket && PAL::SocketGetLocalAddress(handle, local.address)) local.UpdateText();
  return local;
}

}  // namespace Network
