// Helpers shared by the network tests: event collectors behind plain
// handler functions, pumping a session's queue until something happened,
// raw loopback sockets for hostile peers, and a peer process driven over
// its standard input and output.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Core_Time.h"
#include "network/Network_Engine.h"
#include "platform/PAL_Socket.h"
#include "tests/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ZvNet {

// What a handler saw, copied out of the event.
struct Seen {
  int32_t kind = -1;
  int32_t key = -1;
  Network::Kel_Address endpoint;
  int32_t type = -1;
  std::vector<uint8_t> payload;
  bool flag = false;
  Network::Kel_Session* session = nullptr;
  std::thread::id thread;  // the one that handed it over
};

class Collector {
 public:
  void Add(const Network::Kel_Event& e) {
    Seen s;
    s.kind = e.kind;
    s.key = e.key;
    s.endpoint = e.endpoint;
    s.type = e.packetType;
    if (e.payload && e.payloadLength > 0) s.payload.assign(e.payload, e.payload + e.payloadLength);
    s.flag = e.flag;
    s.session = e.session;
    s.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(std::move(s));
  }
  std::vector<Seen> Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  std::vector<Seen> OfKind(int32_t kind) const {
    std::vector<Seen> out;
    for (const Seen& s : Snapshot())
      if (s.kind == kind) out.push_back(s);
    return out;
  }
  size_t Count(int32_t kind) const { return OfKind(kind).size(); }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Handlers have no user data: one collector per handler function.
inline Collector& CollectorFor(int n) {
  static Collector collectors[4];
  return collectors[n];
}
template <int N>
bool Handler(Network::Kel_Event* e) {
  CollectorFor(N).Add(*e);
  return true;
}

// Dispatches the session's events until `done` holds; false after the
// deadline (ms). Without a session it only waits, a millisecond at a time,
// leaving the processor to the threads it waits for.
inline bool PumpUntil(Network::Kel_Session* session, const std::function<bool()>& done, double deadlineMs = 5000) {
  const double start = Core::GetTime();
  while (!done()) {
    if (Core::GetTime() - start > deadlineMs) return false;
    if (session) session->DispatchEvents(5, 1);
    else PAL::ThreadManager::Sleep(1, nullptr);
  }
  return true;
}
// The same for two sessions at once.
inline bool PumpBoth(Network::Kel_Session* a, Network::Kel_Session* b, const std::function<bool()>& done,
                     double deadlineMs = 5000) {
  const double start = Core::GetTime();
  while (!done()) {
    if (Core::GetTime() - start > deadlineMs) return false;
    if (a) a->DispatchEvents(2, 1);
    if (b) b->DispatchEvents(2, 1);
  }
  return true;
}

inline Network::Kel_Address Loopback(int32_t port) {
  Network::Kel_Address a;
  Network::MakeAddress("127.0.0.1", port, a);
  return a;
}

inline std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
  return v;
}

inline std::vector<uint8_t> Frame(int32_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f(8 + payload.size());
  Network::WriteFrameInt(f.data(), type);
  Network::WriteFrameInt(f.data() + 4, static_cast<int32_t>(f.size()));
  if (!payload.empty()) std::memcpy(f.data() + 8, payload.data(), payload.size());
  return f;
}

// A raw loopback socket, closed with the object.
class RawSocket {
 public:
  explicit RawSocket(PAL::SocketKind kind) : handle_(PAL::SocketOpen(kind)) {}
  ~RawSocket() { Close(); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;
  void Close() {
    if (handle_ != PAL::kNoSocket) PAL::SocketClose(handle_);
    handle_ = PAL::kNoSocket;
  }
  PAL::SocketHandle Handle() const { return handle_; }
  bool Connect(const Network::Kel_Address& to) { return PAL::SocketConnect(handle_, to.address) == PAL::SocketError::kNone; }
  // Listens on 127.0.0.1, port chosen by the system; `at` gets the address.
  bool Listen(int32_t backlog, Network::Kel_Address& at) {
    return PAL::SocketBind(handle_, Loopback(0).address) && PAL::SocketListen(handle_, backlog) &&
           PAL::SocketGetLocalAddress(handle_, at.address);
  }
  // Speaks from this loopback address (127.x.y.z), port chosen by the system.
  bool BindTo(const char* ip) {
    Network::Kel_Address a;
    Network::MakeAddress(ip, 0, a);
    return PAL::SocketBind(handle_, a.address);
  }
  uint16_t LocalPort() const { return LocalAddress().GetPort(); }
  // The address and port it speaks from. Sockets bound to different
  // loopback addresses may be given the same port, so peers from several
  // addresses are told apart by both.
  Network::Kel_Address LocalAddress() const {
    Network::Kel_Address local;
    PAL::SocketGetLocalAddress(handle_, local.address);
    local.UpdateText();
    return local;
  }
  // Whether the peer ends the connection within the deadline; bytes it
  // sends on the way are read and dropped.
  bool ClosedByPeer(double deadlineMs = 3000) {
    uint8_t buf[4096];
    const double start = Core::GetTime();
    while (Core::GetTime() - start < deadlineMs) {
      PAL::PollEntry e;
      e.handle = handle_;
      e.wantRead = true;
      if (PAL::SocketPoll(&e, 1, 10) <= 0) continue;
      const int32_t n = PAL::SocketReceive(handle_, buf, sizeof buf);
      if (n == 0 || (n < 0 && PAL::GetLastSocketError() != PAL::SocketError::kWouldBlock)) return true;
    }
    return false;
  }
  // Sends every byte (waits while the socket is full); false on an error.
  bool SendAll(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    const double start = Core::GetTime();
    while (sent < bytes.size()) {
      const int32_t n = PAL::SocketSend(handle_, bytes.data() + sent, static_cast<int32_t>(bytes.size() - sent));
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (PAL::GetLastSocketError() != PAL::SocketError::kWouldBlock || Core::GetTime() - start > 5000) {
        return false;
      } else {
        PAL::PollEntry e;
        e.handle = handle_;
        e.wantWrite = true;
        PAL::SocketPoll(&e, 1, 10);
      }
    }
    return true;
  }
  // Keeps the system's receive buffer at its smallest (before connecting):
  // a peer that does not read then holds back all but a few kilobytes.
  bool ShrinkReceiveBuffer() {
    const int bytes = 1;  // raised to the system's least
    return setsockopt(handle_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
  }
  // Appends what has arrived (at most a few reads' worth), waiting at most
  // `waitMs` for the first byte; false once the peer has ended the
  // connection.
  bool ReadArrived(std::vector<uint8_t>& out, int32_t waitMs = 0) {
    uint8_t buf[65536];
    for (int i = 0; i < 64; ++i) {
      PAL::PollEntry e;
      e.handle = handle_;
      e.wantRead = true;
      if (PAL::SocketPoll(&e, 1, i == 0 ? waitMs : 0) <= 0) return true;
      const int32_t n = PAL::SocketReceive(handle_, buf, sizeof buf);
      if (n == 0) return false;
      if (n < 0) return PAL::GetLastSocketError() == PAL::SocketError::kWouldBlock;
      out.insert(out.end(), buf, buf + n);
    }
    return true;
  }
  // Reads exactly `size` bytes within the deadline.
  bool ReadExactly(std::vector<uint8_t>& out, size_t size, double deadlineMs = 5000) {
    out.clear();
    std::vector<uint8_t> buf(65536);
    const double start = Core::GetTime();
    while (out.size() < size) {
      if (Core::GetTime() - start > deadlineMs) return false;
      PAL::PollEntry e;
      e.handle = handle_;
      e.wantRead = true;
      if (PAL::SocketPoll(&e, 1, 10) <= 0) continue;
      const int32_t n = PAL::SocketReceive(handle_, buf.data(), static_cast<int32_t>(std::min(buf.size(), size - out.size())));
      if (n == 0) return false;
      if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return true;
  }

 private:
  PAL::SocketHandle handle_;
};

// Closes a connection with a reset, as a peer that drops it does: the
// other end's next send fails.
inline void CloseWithReset(PAL::SocketHandle handle) {
  const linger abort{1, 0};
  setsockopt(handle, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  PAL::SocketClose(handle);
}

// A free loopback UDP port for this test's discovery traffic.
inline int32_t FreeUdpPort() {
  RawSocket s(PAL::kSocketDatagram);
  PAL::SocketAddress any;
  PAL::SocketBind(s.Handle(), any);
  PAL::SocketAddress bound;
  PAL::SocketGetLocalAddress(s.Handle(), bound);
  return PAL::GetAddressPort(bound);
}

// A test peer process (zv_netpeer beside the test executable), talked to
// line by line.
class PeerProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  bool Send(const std::string& line);
  // The next line the peer printed, or false after the deadline.
  bool ReadLine(std::string& line, double deadlineMs = 5000);
  // Reads lines until one starts with `prefix` (kept in `line`).
  bool WaitFor(const std::string& prefix, std::string* line = nullptr, double deadlineMs = 5000);
  // Ends the peer: closes its input and waits; kills it after the deadline.
  int Finish(double deadlineMs = 5000);
  void Kill();

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffered_;
};

inline PeerProcess::PeerProcess(const std::vector<std::string>& args) {
  int toPeer[2], fromPeer[2];
  if (pipe2(toPeer, O_CLOEXEC) != 0) return;
  if (pipe2(fromPeer, O_CLOEXEC) != 0) {
    close(toPeer[0]);
    close(toPeer[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
  const std::string path = ZvTest::ExecutableDir() + "/zv_netpeer";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(toPeer[0]);
  close(fromPeer[1]);
  in_ = toPeer[1];
  out_ = fromPeer[0];
  pid_ = pid;
}

inline PeerProcess::~PeerProcess() {
  if (pid_ > 0) Kill();
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

inline bool PeerProcess::Send(const std::string& line) {
  if (in_ < 0) return false;
  const std::string text = line + "\n";
  return write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

inline bool PeerProcess::ReadLine(std::string& line, double deadlineMs) {
  const double start = Core::GetTime();
  for (;;) {
    const size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return true;
    }
    const double left = deadlineMs - (Core::GetTime() - start);
    if (left <= 0 || out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left) + 1) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

inline bool PeerProcess::WaitFor(const std::string& prefix, std::string* found, double deadlineMs) {
  const double start = Core::GetTime();
  std::string line;
  while (ReadLine(line, deadlineMs - (Core::GetTime() - start))) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      if (found) *found = line;
      return true;
    }
  }
  return false;
}

inline int PeerProcess::Finish(double deadlineMs) {
  if (in_ >= 0) close(in_);
  in_ = -1;
  const double start = Core::GetTime();
  while (pid_ > 0) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Core::GetTime() - start > deadlineMs) {
      Kill();
      return -1;
    }
    usleep(2000);
  }
  return -1;
}

inline void PeerProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace ZvNet
