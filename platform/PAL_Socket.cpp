// IPv4 sockets over POSIX: socket, bind, listen, accept4, connect, send
// with MSG_DONTWAIT | MSG_NOSIGNAL, poll, getaddrinfo and inet_ntop; wake
// handles over eventfd.
#include "platform/PAL_Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PAL {

namespace {

// Each thread keeps its own last error. Every call below sets it through Fail or Succeed, so
// GetLastSocketError reports the outcome of the caller's own latest call, whatever other threads
// do meanwhile.
thread_local SocketError t_lastError = SocketError::kNone;

// Test mode: the loopback address that stands for this host (network
// order, packed as bytes into a uint32), 0 when off.
std::atomic<uint32_t> g_testAddress{0};
// The exchange lets only the first reader consult the environment. SetSocketTestMode also marks it
// read, so an explicit setting made before the first query is never overridden by the variable
// afterwards.
std::atomic<bool> g_envRead{false};

// EWOULDBLOCK gets its own label only where it differs from EAGAIN, since duplicate case labels
// would not compile. Any value not listed, such as EINVAL or EBADF, becomes kOther.
SocketError MapErrno(int e) {
  switch (e) {
    case 0: return SocketError::kNone;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return SocketError::kWouldBlock;
    case EINPROGRESS:
    case EALREADY: return SocketError::kInProgress;
    case ECONNRESET:
    case EPIPE: return SocketError::kConnectionReset;
    case ECONNABORTED: return SocketError::kConnectionAborted;
    case ECONNREFUSED: return SocketError::kRefused;
    default: return SocketError::kOther;
  }
}

// Returns -1 so that handle- and count-returning calls can end with `return Fail(errno)`.
// Bool-returning calls use the comma form `Fail(e), false`.
int Fail(int e) {
  t_lastError = MapErrno(e);
  return -1;
}

void Succeed() { t_lastError = SocketError::kNone; }

// Bytes 2..3 and 4..7 already hold network order, so they copy straight into sin_port and
// sin_addr. The stored family bytes are ignored and AF_INET is set instead.
sockaddr_in ToSystem(const SocketAddress& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  std::memcpy(&s.sin_port, a.bytes + 2, 2);
  std::memcpy(&s.sin_addr, a.bytes + 4, 4);
  return s;
}

void FromSystem(const sockaddr_in& s, SocketAddress& a) {
  // Clearing all 16 bytes first keeps the 8 trailing bytes zero, as the wire form requires.
  std::memset(a.bytes, 0, sizeof a.bytes);
  a.bytes[0] = 2;  // IPv4, int16 little-endian
  std::memcpy(a.bytes + 2, &s.sin_port, 2);
  std::memcpy(a.bytes + 4, &s.sin_addr, 4);
}

uint32_t Pack(const uint8_t ip[4]) {
  uint32_t v;
  std::memcpy(&v, ip, 4);
  return v;
}

void ReadEnvironmentOnce() {
  if (g_envRead.exchange(true)) return;
  // An empty variable counts as unset. A value SetSocketTestMode refuses leaves test mode off.
  if (const char* env = std::getenv("ZORVANE_NET_TEST_ADDRESS"); env && *env) SetSocketTestMode(env);
}

bool IsLoopback(const uint8_t ip[4]) { return ip[0] == 127; }

}  // namespace

// Stores the port big-endian. For 8080 (0x1F90), bytes[2] becomes 0x1F and bytes[3] becomes 0x90;
// GetAddressPort computes (0x1F << 8) | 0x90 = 8080.
void SetAddressPort(SocketAddress& a, uint16_t port) {
  a.bytes[2] = static_cast<uint8_t>(port >> 8);
  a.bytes[3] = static_cast<uint8_t>(port & 0xFF);
}

uint16_t GetAddressPort(const SocketAddress& a) { return static_cast<uint16_t>((a.bytes[2] << 8) | a.bytes[3]); }

void SetAddressIPv4(SocketAddress& a, const uint8_t ip[4]) { std::memcpy(a.bytes + 4, ip, 4); }
void GetAddressIPv4(const SocketAddress& a, uint8_t ip[4]) { std::memcpy(ip, a.bytes + 4, 4); }

// inet_pton accepts only four dotted decimal parts, so a host name fails here and ip is left
// untouched.
bool ParseIPv4(const char* text, uint8_t ip[4]) {
  in_addr a{};
  if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
  std::memcpy(ip, &a, 4);
  return true;
}

std::string FormatIPv4(const uint8_t ip[4]) {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{};
  std::memcpy(&a, ip, 4);
  if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) return std::string();
  return buf;
}

// A literal address is returned without any lookup. Otherwise getaddrinfo is asked for IPv4
// results only and the first AF_INET entry wins; the list is freed whether or not one was found.
bool ResolveIPv4(const char* host, uint8_t ip[4]) {
  if (!host || !*host) return false;
  if (ParseIPv4(host, ip)) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo* p = list; p; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addr) {
      std::memcpy(ip, &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr, 4);
      found = true;
      break;
    }
  }
  freeaddrinfo(list);
  return found;
}

// In test mode the loopback test address stands for the host and no lookup is made.
bool GetLocalHostIPv4(uint8_t ip[4]) {
  ReadEnvironmentOnce();
  if (uint32_t test = g_testAddress.load()) {
    std::memcpy(ip, &test, 4);
    return true;
  }
  char name[256] = {};
  // Only 255 of the 256 zeroed bytes are offered, so the last byte keeps the name terminated even
  // if gethostname truncates it.
  if (gethostname(name, sizeof name - 1) != 0) return false;
  return ResolveIPv4(name, ip);
}

bool SetSocketTestMode(const char* localAddress) {
  g_envRead = true;  // an explicit setting wins over the environment
  if (!localAddress) {
    g_testAddress = 0;
    return true;
  }
  uint8_t ip[4];
  if (!ParseIPv4(localAddress, ip) || !IsLoopback(ip)) return false;
  g_testAddress = Pack(ip);
  return true;
}

bool IsSocketTestMode() {
  ReadEnvironmentOnce();
  return g_testAddress.load() != 0;
}

bool IsAllowedDestination(const SocketAddress& a) {
  if (!IsSocketTestMode()) return true;
  // Byte 4 is the first address byte, so only 127.x.y.z destinations pass.
  return a.bytes[4] == 127;
}

SocketHandle SocketOpen(SocketKind kind) {
  // Any kind other than the two listed becomes -1 and fails as EINVAL, reported as kOther.
  // SOCK_CLOEXEC keeps the descriptor out of executed child programs.
  const int type = kind == kSocketStream ? SOCK_STREAM : kind == kSocketDatagram ? SOCK_DGRAM : -1;
  if (type < 0) return Fail(EINVAL);
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(errno);
  Succeed();
  return fd;
}

bool SocketClose(SocketHandle h) {
  if (h < 0) return Fail(EBADF), false;
  // POSIX leaves the descriptor closed even when close reports EINTR.
  if (close(h) != 0 && errno != EINTR) return Fail(errno), false;
  Succeed();
  return true;
}

bool SocketBind(SocketHandle h, const SocketAddress& a) {
  if (h < 0) return Fail(EBADF), false;
  const sockaddr_in s = ToSystem(a);
  if (bind(h, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0) return Fail(errno), false;
  Succeed();
  return true;
}

bool SocketListen(SocketHandle h, int32_t backlog) {
  if (h < 0) return Fail(EBADF), false;
  if (listen(h, backlog) != 0) return Fail(errno), false;
  Succeed();
  return true;
}

SocketHandle SocketAccept(SocketHandle listener, SocketAddress& peer) {
  if (listener < 0) return Fail(EBADF);
  sockaddr_in s{};
  socklen_t len = sizeof s;
  // accept4 sets non-blocking and close-on-exec on the new descriptor in the same call, whatever
  // the listener's own mode is.
  const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&s), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return Fail(errno);
  FromSystem(s, peer);
  Succeed();
  return fd;
}

SocketError SocketConnect(SocketHandle h, const SocketAddress& a) {
  if (h < 0) return Fail(EBADF), t_lastError;
  // The test-mode check comes before any system call, so a refused destination is never contacted.
  if (!IsAllowedDestination(a)) {
    t_lastError = SocketError::kForbidden;
    return t_lastError;
  }
  const sockaddr_in s = ToSystem(a);
  int r;
  do r = connect(h, reinterpret_cast<const sockaddr*>(&s), sizeof s);
  while (r != 0 && errno == EINTR);
  if (r != 0) return Fail(errno), t_lastError;
  Succeed();
  return SocketError::kNone;
}

// Reads and clears the socket's pending error through SO_ERROR. It leaves the thread's last error
// untouched.
SocketError SocketConnectResult(SocketHandle h) {
  int err = 0;
  socklen_t len = sizeof err;
  if (h < 0 || getsockopt(h, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return SocketError::kOther;
  return err == 0 ? SocketError::kNone : (err == EINPROGRESS ? SocketError::kInProgress : MapErrno(err));
}

int32_t SocketSend(SocketHandle h, const void* data, int32_t length) {
  // A zero length is refused as EINVAL. MSG_DONTWAIT makes this send non-blocking even on a
  // blocking socket, and MSG_NOSIGNAL turns a closed peer into EPIPE (kConnectionReset) rather
  // than SIGPIPE.
  if (h < 0 || !data || length <= 0) return Fail(EINVAL);
  ssize_t n;
  do n = send(h, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno);
  Succeed();
  return static_cast<int32_t>(n);
}

int32_t SocketReceive(SocketHandle h, void* buffer, int32_t size) {
  if (h < 0 || !buffer || size <= 0) return Fail(EINVAL);
  ssize_t n;
  do n = recv(h, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno);
  Succeed();
  return static_cast<int32_t>(n);
}

int32_t SocketSendTo(SocketHandle h, const void* data, int32_t length, const SocketAddress& to) {
  // Unlike SocketSend, a length of 0 passes, which sends an empty datagram.
  if (h < 0 || !data || length < 0) return Fail(EINVAL);
  if (!IsAllowedDestination(to)) {
    t_lastError = SocketError::kForbidden;
    return -1;
  }
  const sockaddr_in s = ToSystem(to);
  ssize_t n;
  do n = sendto(h, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s),
                sizeof s);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno);
  Succeed();
  return static_cast<int32_t>(n);
}

int32_t SocketReceiveFrom(SocketHandle h, void* buffer, int32_t size, SocketAddress& from) {
  if (h < 0 || !buffer || size <= 0) return Fail(EINVAL);
  sockaddr_in s{};
  socklen_t len = sizeof s;
  ssize_t n;
  do n = recvfrom(h, buffer, static_cast<size_t>(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&s), &len);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno);
  // The sender's address is filled in only when a datagram was read.
  FromSystem(s, from);
  Succeed();
  return static_cast<int32_t>(n);
}

bool SocketSetOption(SocketHandle h, SocketOption option, int32_t value) {
  if (h < 0) return Fail(EBADF), false;
  int v = value;
  int r;
  switch (option) {
    case SocketOption::kBroadcast: r = setsockopt(h, SOL_SOCKET, SO_BROADCAST, &v, sizeof v); break;
    case SocketOption::kDebug: r = setsockopt(h, SOL_SOCKET, SO_DEBUG, &v, sizeof v); break;
    case SocketOption::kDontRoute: r = setsockopt(h, SOL_SOCKET, SO_DONTROUTE, &v, sizeof v); break;
    case SocketOption::kKeepAlive: r = setsockopt(h, SOL_SOCKET, SO_KEEPALIVE, &v, sizeof v); break;
    case SocketOption::kReuseAddress: r = setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v); break;
    case SocketOption::kNoDelay: r = setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v); break;
    case SocketOption::kLinger: {
      // value = linger time in seconds; lingering on.
      linger l{1, v};
      r = setsockopt(h, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      break;
    }
    default: return Fail(EINVAL), false;
  }
  if (r != 0) return Fail(errno), false;
  Succeed();
  return true;
}

bool SocketSetNonBlocking(SocketHandle h, bool nonBlocking) {
  if (h < 0) return Fail(EBADF), false;
  const int flags = fcntl(h, F_GETFL, 0);
  if (flags < 0) return Fail(errno), false;
  // The flags are read first and written back only when O_NONBLOCK actually changes, so the other
  // file status flags survive.
  const int want = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (want != flags && fcntl(h, F_SETFL, want) != 0) return Fail(errno), false;
  Succeed();
  return true;
}

int32_t SocketBytesAvailable(SocketHandle h) {
  if (h < 0) return Fail(EBADF);
  int n = 0;
  if (ioctl(h, FIONREAD, &n) != 0) return Fail(errno);
  Succeed();
  return n;
}

bool SocketGetLocalAddress(SocketHandle h, SocketAddress& a) {
  if (h < 0) return Fail(EBADF), false;
  sockaddr_in s{};
  socklen_t len = sizeof s;
  if (getsockname(h, reinterpret_cast<sockaddr*>(&s), &len) != 0) return Fail(errno), false;
  FromSystem(s, a);
  Succeed();
  return true;
}

bool SocketIsListening(SocketHandle h) {
  int v = 0;
  socklen_t len = sizeof v;
  // Any failure, including a handle of -1, reads as "not listening" without touching the last
  // error.
  if (h < 0 || getsockopt(h, SOL_SOCKET, SO_ACCEPTCONN, &v, &len) != 0) return false;
  return v != 0;
}

SocketError GetLastSocketError() { return t_lastError; }

int32_t SocketPoll(PollEntry* entries, int32_t count, int32_t timeoutMs) {
  // A count of 0 with null entries is allowed and gives a plain timed wait.
  if (count < 0 || (count > 0 && !entries)) return Fail(EINVAL);
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    fds[i].fd = entries[i].handle;  // a negative fd is skipped by poll
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  int r;
  do r = poll(fds.data(), static_cast<nfds_t>(count), timeoutMs);
  while (r < 0 && errno == EINTR);
  if (r < 0) return Fail(errno);
  for (int32_t i = 0; i < count; ++i) {
    const short re = fds[i].revents;
    PollEntry& e = entries[i];
    // An error or hang-up also sets whichever of readable or writable was asked for, so a waiter
    // learns the cause from its next call. For example, POLLHUP with only wantRead gives failed
    // and readable true, writable false.
    e.failed = (re & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    e.readable = (re & POLLIN) != 0 || (e.wantRead && e.failed);
    e.writable = (re & POLLOUT) != 0 || (e.wantWrite && e.failed);
  }
  Succeed();
  return r;
}

SocketHandle WakeOpen() {
  // The counter starts at 0. poll reports the descriptor readable while the counter is above 0,
  // that is, from the first WakeSignal until WakeClear.
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return Fail(errno);
  Succeed();
  return fd;
}

bool WakeSignal(SocketHandle wake) {
  if (wake < 0) return Fail(EBADF), false;
  const uint64_t one = 1;
  // A counter already at its limit still reads as signalled.
  if (write(wake, &one, sizeof one) != static_cast<ssize_t>(sizeof one) && errno != EAGAIN) return Fail(errno), false;
  Succeed();
  return true;
}

// One read returns the whole counter and resets it to 0, so any number of signals clear at once.
// On an unsignalled handle the read fails with EAGAIN, recorded as kWouldBlock; a successful clear
// leaves the last error as it was.
void WakeClear(SocketHandle wake) {
  uint64_t count = 0;
  if (wake >= 0 && read(wake, &count, sizeof count) < 0) Fail(errno);
}

}  // namespace PAL
