// IPv4 sockets for the network engine: the one place that speaks to the
// system's socket calls.
//
// Port contract:
// - An endpoint is the 16-byte IPv4 socket address as the wire carries it:
//   int16 family 2 (little-endian), uint16 port and 4-byte address in
//   network byte order, 8 zero bytes. The port converts it to and from the
//   system's own form, so callers never see a system header.
// - Handles are small integers; -1 means none. Every call on -1 fails
//   without a system call.
// - Sends never block and never raise a signal: SocketSend and SocketSendTo
//   hand over what the system takes at once and report the count (a stream
//   may take less than asked); a full buffer reports kWouldBlock.
// - Accepted sockets are non-blocking whatever the listener was; option
//   values are given as int, the way the system wants them.
// - Test mode (SetSocketTestMode, or the environment variable
//   ZORVANE_NET_TEST_ADDRESS holding a 127.x.y.z address) replaces the
//   host's own address by the given loopback address and refuses, with
//   kForbidden, every connect and send to an address outside 127.0.0.0/8.
//   Tests run with it on, so no test ever reaches another machine.
// - All calls are safe from any thread; the last error is kept per thread.
#pragma once
#include <cstdint>
#include <string>

namespace PAL {

using SocketHandle = int32_t;
constexpr SocketHandle kNoSocket = -1;

enum SocketKind : int32_t { kSocketStream = 1, kSocketDatagram = 2 };

enum class SocketError : int32_t {
  kNone = 0,
  kWouldBlock,         // nothing could be done now; try when ready
  kInProgress,         // a non-blocking connect has started
  kConnectionReset,    // the peer reset the connection (or a port-unreachable report)
  kConnectionAborted,  // the connection was aborted locally
  kRefused,            // nobody listens there
  kForbidden,          // test mode: destination outside 127.0.0.0/8
  kOther,
};

// The 16-byte endpoint (see the contract).
struct SocketAddress {
  uint8_t bytes[16] = {2, 0};
};

// Builders and readers of the endpoint bytes.
void SetAddressPort(SocketAddress& address, uint16_t port);
uint16_t GetAddressPort(const SocketAddress& address);
void SetAddressIPv4(SocketAddress& address, const uint8_t ip[4]);
void GetAddressIPv4(const SocketAddress& address, uint8_t ip[4]);

// Dotted text <-> 4 address bytes (network order). Parsing accepts only a
// dotted IPv4 address.
bool ParseIPv4(const char* text, uint8_t ip[4]);
std::string FormatIPv4(const uint8_t ip[4]);
// A dotted address or a host name (first IPv4 address of the name).
bool ResolveIPv4(const char* host, uint8_t ip[4]);
// The host's first IPv4 address (the test address in test mode).
bool GetLocalHostIPv4(uint8_t ip[4]);

// Test mode: `localAddress` must be a 127.x.y.z address; null turns the
// mode off. Returns false (and changes nothing) for another address.
bool SetSocketTestMode(const char* localAddress);
bool IsSocketTestMode();
// True when the address may be a destination now (always outside test mode).
bool IsAllowedDestination(const SocketAddress& address);

SocketHandle SocketOpen(SocketKind kind);
bool SocketClose(SocketHandle handle);
bool SocketBind(SocketHandle handle, const SocketAddress& address);
bool SocketListen(SocketHandle handle, int32_t backlog);
// A new non-blocking socket, or -1 (kWouldBlock when nobody waits).
SocketHandle SocketAccept(SocketHandle listener, SocketAddress& peer);
// kNone when connected, kInProgress for a non-blocking socket that started.
SocketError SocketConnect(SocketHandle handle, const SocketAddress& address);
// The outcome of a connect that poll reported (kNone: connected).
SocketError SocketConnectResult(SocketHandle handle);

// Byte counts, or -1 with the error in GetLastSocketError(). A receive of 0
// on a stream means the peer closed; on a datagram socket, an empty datagram.
int32_t SocketSend(SocketHandle handle, const void* data, int32_t length);
int32_t SocketReceive(SocketHandle handle, void* buffer, int32_t size);
int32_t SocketSendTo(SocketHandle handle, const void* data, int32_t length, const SocketAddress& to);
int32_t SocketReceiveFrom(SocketHandle handle, void* buffer, int32_t size, SocketAddress& from);

enum class SocketOption : int32_t { kBroadcast, kDebug, kDontRoute, kKeepAlive, kReuseAddress, kNoDelay, kLinger };
bool SocketSetOption(SocketHandle handle, SocketOption option, int32_t value);
bool SocketSetNonBlocking(SocketHandle handle, bool nonBlocking);
// Bytes waiting to be read (a stream's bytes, or the next datagram's size
// rounded by the system); -1 on error.
int32_t SocketBytesAvailable(SocketHandle handle);
bool SocketGetLocalAddress(SocketHandle handle, SocketAddress& address);
bool SocketIsListening(SocketHandle handle);

SocketError GetLastSocketError();

// One poll over many sockets. Returns the number of ready entries, 0 on
// time-out, -1 on error. Error and hang-up reports count as readable (the
// read then tells what happened) and, for a connecting socket, writable.
struct PollEntry {
  SocketHandle handle = kNoSocket;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
  bool failed = false;  // error or hang-up reported
};
int32_t SocketPoll(PollEntry* entries, int32_t count, int32_t timeoutMs);

// A wake handle lets one thread cut another's poll short: poll reports it
// readable from WakeSignal until WakeClear. Closed with SocketClose; -1
// when none could be made.
SocketHandle WakeOpen();
bool WakeSignal(SocketHandle wake);
void WakeClear(SocketHandle wake);

}  // namespace PAL
