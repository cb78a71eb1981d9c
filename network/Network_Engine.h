// The socket engine: TCP and UDP sockets of LAN sessions, worked by one
// network thread per session and reported to the application as events
// that it dispatches on its own thread.
//
// Design note.
// - A session keeps its sockets in a table by small integer keys. Callers
//   open, close, connect and send by key; the network thread (one poll over
//   every socket) accepts, reads, completes connects, flushes queued bytes
//   and carries out close, connect and queued-send requests. Everything it
//   sees becomes a Kel_Event in the session's queue; the application hands
//   them to its handler with DispatchEvents, once per frame.
// - Wire: every message is one frame {int32 type, int32 total length =
//   payload + 8, payload}, little-endian, identical on TCP and UDP. A frame
//   whose length lies outside 8..kMaxFrameLength closes its connection (a
//   datagram is used only when its length field equals the bytes received);
//   nothing from the network is trusted.
// - Streams never lose part of a frame: every frame for a connection goes
//   into that connection's outgoing queue, whole, and is flushed as the
//   socket takes it (at once when it can, else when poll says writable). A
//   connection whose queue passes kMaxOutgoingBytes is closed: a peer that
//   stops reading cannot stall or starve the others.
// - Bounds: the event queue takes at most kMaxQueuedEvents events. Of
//   those, connections' accepts and closes take at most
//   kMaxQueuedConnectionEvents, and the rest is left to data and results:
//   however many addresses reconnect while dispatch stalls, a member's
//   message finds room. That part counts the accepts and closes queued and
//   one place for each connection announced and not closed yet, admitted
//   players included: its close, kept from its accept on. Why: a close is
//   never refused for room (the application hears the end of every
//   connection it was told of), so it is counted before it comes, and the
//   part never holds more than its bound. Data takes at most
//   kMaxQueuedBytes of packets, and one source's (a stream, a datagram's
//   sender, a remote address's connections, counted as in that part) at most
//   kMaxQueuedEventsPerSource events and kMaxQueuedBytesPerSource. A
//   stream's bytes are cut into frames only as the queue takes them: a
//   frame that finds no room waits on its record, and the stream is not
//   read again until it has gone, so its peer waits in TCP and nothing read
//   from a stream is ever dropped. The thread then waits in its poll on a
//   wake handle that dispatch signals once it has taken events out; it
//   never spins. Waiting streams take turns, a few frames each, so that a
//   flooding peer fills only its own share: other members' messages and
//   join requests go ahead of the rest of its flood. Datagrams that find
//   no room are dropped. A connection that finds no room, in its address's
//   share or in the connections' part of the queue, is closed at accept,
//   unannounced, until room comes back: as dispatch takes accepts and closes
//   out, and, for the place an open connection holds, once that connection
//   has closed and its close has been dispatched.
// - Admission. This is the one statement of the rule; the code that keeps
//   it points here. Accepted connections wait to be admitted by the
//   application (AdmitAcceptedConnection, a joined peer); one not admitted
//   within the pending time-out is closed. At most kMaxPendingConnections of
//   them are kept, and kMaxPendingPerAddress of one remote address. A
//   newcomer that needs room closes the oldest one of the address that holds
//   the most (its own when it is at its share or ties for the most), passing
//   over one whose join request waits for its answer while another of that
//   address may go. Why: turning every newcomer away would let a peer that
//   keeps the places full (reopening each connection as it is closed) shut
//   every player out; closing by age alone would let it close a player who
//   has just connected; sparing connections by what they have sent would let
//   it hold places by sending that. So what a connection says buys it no
//   place: only the number of connections an address holds decides, a peer
//   can only churn its own connections, and a player's single connection is
//   taken only by a newcomer from an address that holds none, once every
//   address holds one. The grace for a request awaiting its answer keeps a
//   player who shares an address with a churning peer in place for the
//   moment its request takes; no one keeps a place by asking, since every
//   request is answered by admission or by a close.
// - With a join request type set (SetJoinRequestType), a connection not
//   admitted yet may send nothing but join requests (anything else closes
//   it), and hands over one at a time: the next waits, its peer in TCP,
//   until the application has answered, by admitting it or by refusing it
//   (CloseAcceptedConnectionAfterSend: closed once the refusal has gone,
//   queued sends included, or after kRefusedLingerMs when the peer does not
//   read).
// - Closes keep their time whatever the poll time-out: the thread's poll
//   waits no longer than the nearest deadline (a pending time-out, a
//   refusal's linger), not at all when its own cycle has just asked for a
//   close, and a millisecond at most while a close waits for a caller to
//   let go of its record. A blocking synchronous Receive, which would
//   hold its record for as long as its peer stays silent, is told to give
//   up by the close (or Shutdown), through a wake handle of its own that it
//   waits on besides its socket (a listener's receive looks every
//   millisecond), and lets go at once. A blocking Connect, which would
//   hold its record until the system's connect time-out, gives up the
//   same way.
// - Records live in node-stable lists and are removed only by the network
//   thread (and by Shutdown once it has ended). A caller that works on a
//   record outside the session lock holds its use count; the thread and
//   Shutdown close a descriptor only when that count is 0, and a record's
//   reassembly state goes with it, so a descriptor number that the system
//   reuses starts clean.
// - Shut-down against other threads' calls: once Shutdown has begun, no
//   caller's search finds a record and no socket opens, so every call from
//   then on fails as it would on a key that is not open. Shutdown looks
//   for a record still held and removes them all under one hold of the
//   write lock, so no call can take one in between. The session's locks
//   outlive Shutdown and go with the session object: a call that comes
//   during or after it still finds them. A handler may shut its session
//   down, never destroy it: the call that runs the handler goes on with
//   the session.
// - Locks, in order: session lock, then a record's send or receive mutex,
//   then the queue mutex. Handlers run with no lock held, so they may send,
//   connect and close.
// - Waits. Shutdown waits for a handler only once it has ended every wait
//   of the session's own that a handler can be in, so it never waits on a
//   thread that waits on it; and it hands every event it owes over on its
//   own thread before it returns. As it begins, blocking calls are told to
//   give up (6), and every call from then on fails at once: no record is
//   found, no socket opens, and Init and Shutdown are refused until it has
//   ended. Each wait, and what ends it:
//   1. Shutdown, for the network and broadcast threads' ends, once it has
//      asked both to stop and woken the thread's poll. Neither runs a
//      handler, and the locks they take are held for moments only: the
//      session lock and a send mutex by calls that never wait under them,
//      the queue mutex and the broadcast's own by no one who waits. The
//      thread takes a receive mutex only for a watched socket that poll
//      found readable (or a stream whose frames it holds); a synchronous
//      receive holds one in a wait only on a key made watched meanwhile,
//      and then the same bytes end that wait.
//   2. Shutdown, with threaded dispatch, for the dispatch thread to finish
//      the handler it runs (workers, a bounded while). Before it, in one
//      hold of the session lock, every close still waited for is marked
//      done and the session stops running (5), so whatever that handler
//      calls on the session returns. It must not shut its session down
//      itself, since Shutdown would wait for its own thread, nor wait for
//      the thread that does. From here the queue hands nothing over but to
//      Shutdown: a thread pumping DispatchEvents is not waited for, and is
//      handed nothing more (what it took before, it hands over itself).
//   3. Shutdown, until no caller holds a record and no other thread's
//      SocketOpened handler runs: that event goes to the handler on the
//      opening thread, outside the queue, and the socket's SocketClosed
//      must come after it. Holders run no handler and let go within
//      moments (a blocking Receive or Connect was told to give up; every
//      other call works without blocking). A SocketOpened handler was let
//      go as the dispatch thread's was at 2, and ends when it returns or
//      throws. One on Shutdown's own thread (a handler that shuts its
//      session down) has had its event: it was taken out of the count
//      before 2, and its OpenSocket returns null and leaves the session
//      alone. Ending the count is the last thing an OpenSocket does to its
//      session, so a session shut down and destroyed at once is never
//      touched again. In the same hold of the lock as the look, the records
//      go and their closes are posted, and the close, connect and send
//      requests go with them: a holder may have asked for a close until it
//      let go (a send that failed), and a run started again must not carry
//      out a request of this one. Nothing asks for one afterwards: no call
//      finds a record and the thread has ended. Shutdown then drains the
//      queue, hands SessionShutDown over and returns.
//   4. None in Init or a second Shutdown: each is refused while a Shutdown
//      runs.
//   5. A close waited for (CloseSocket or CloseAcceptedConnection with
//      wait, so StopHosting and StopListeningForSessions too), until the
//      thread has removed the record or Shutdown marks it done, before it
//      waits for any handler (2). Its done flag lives on the caller's
//      stack: the thread and Shutdown set it under the session lock, and
//      the session stops running only after every flag due is set, so
//      nothing writes it once it is let go (Shutdown takes the flag out of
//      the request as it sets it; the request itself goes at 3).
//   6. A blocking Receive or Connect, until its bytes, its connect's answer
//      or its time-out, or until a close of its key or Shutdown tells it to
//      give up through its wake handle. A second blocking Connect on a key
//      whose connect is under way does not wait: it fails at once, as the
//      system's connect does, so each answer goes to the call that waited
//      for it.
//   7. The network thread's poll, until its time-out (the nearest deadline
//      at most) or its wake handle, which a caller's request, room made by
//      dispatch and the stop request signal. DispatchEvents' pause is
//      bounded by its budget, and Post never waits: it refuses.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_Time.h"
#include "platform/PAL_Socket.h"
#include "platform/PAL_ThreadManager.h"

namespace Network {

class Kel_Session;
struct Kel_Event;
class Kel_Socket;

using Kel_Handler = bool (*)(Kel_Event* event);

// ---- Limits ----
constexpr int32_t kFrameHeaderSize = 8;
constexpr int32_t kMaxFrameLength = 1 << 20;  // whole frame, header included
constexpr int32_t kMaxOutgoingBytes = 4 << 20;
constexpr int32_t kMaxQueuedEvents = 4096;
constexpr int64_t kMaxQueuedBytes = 32 << 20;
// One source's share of the queue: what a flooding peer can put ahead of
// everyone else's messages.
constexpr int32_t kMaxQueuedEventsPerSource = 256;
constexpr int64_t kMaxQueuedBytesPerSource = 4 << 20;
// The part of the queue that connections' accepts and closes may take:
// however many addresses reconnect, the other half is left to data. It
// counts the accepts and closes queued and the close kept for each
// connection announced and not closed yet, admitted players included (the
// design note says why), and an address's share counts its own the same
// way. It holds eight addresses' shares, so that fewer than eight addresses
// churning as fast as they can leave at least one share of it to the
// others: a player from another address finds room to connect as long as
// the other addresses' connections, open or queued, leave two places of it
// free (its accept and its close).
constexpr int32_t kMaxQueuedConnectionEvents = kMaxQueuedEvents / 2;
constexpr int32_t kMaxPendingConnections = 32;
constexpr int32_t kMaxPendingPerAddress = 8;
constexpr int32_t kPendingConnectionTimeoutMs = 5000;
// A refused connection goes once its answer has been sent, or after this
// when its peer does not read it.
constexpr int32_t kRefusedLingerMs = 1000;
constexpr int32_t kMinListenBacklog = 256;  // connects the system queues before accept
constexpr int32_t kMaxDatagramSize = 65536;

// ---- Bits and kinds ----
enum SocketKind : int32_t { SOCKET_STREAM = 1, SOCKET_DATAGRAM = 2 };
enum StateBits : int32_t { STATE_WATCHED = 1, STATE_QUEUED_SEND = 2 };
enum OptionBits : int32_t {
  OPT_BROADCAST = 1,
  OPT_DEBUG = 2,
  OPT_DONTROUTE = 4,
  OPT_KEEPALIVE = 8,
  OPT_REUSEADDR = 16,
  OPT_NODELAY = 32,
  OPT_NONBLOCKING = 64,
  OPT_LINGER = 128,
};
enum EventKind : int32_t {
  SessionCreated = 0,
  ConnectionAccepted = 1,
  ConnectResult = 2,
  DataReceived = 3,
  SendResult = 4,
  SocketOpened = 5,
  SocketClosed = 6,
  AcceptedClosed = 7,
  SessionShutDown = 8,
  ConnectRequest = 9,
  SendRequest = 10,
  CloseRequest = 11,
};
// Keys the engine itself fixes.
enum FixedKeys : int32_t { KEY_BROADCAST = 0, KEY_DISCOVERY = 1, KEY_LISTENER = 2 };

// ---- Frames ----
// Little-endian int32 at p.
int32_t ReadFrameInt(const uint8_t* p);
void WriteFrameInt(uint8_t* p, int32_t value);
// A new packet {type, length + 8, data} from the global allocation; null
// for a negative length or one past the frame limit.
uint8_t* MakePacket(int32_t type, const void* data, int32_t length);
void FreePacket(uint8_t* packet);

// ---- Endpoint ----
class Kel_Address {
 public:
  Kel_Address();
  Kel_Address(const char* host, int32_t port);

  // The host text becomes the dotted form of the address.
  void UpdateText();
  const PAL::SocketAddress& GetSockAddr() const { return address; }
  // Ports and IPv4 addresses equal; family and texts are not compared.
  bool IsSameEndpoint(const Kel_Address& other) const;
  uint16_t GetPort() const { return PAL::GetAddressPort(address); }

  PAL::SocketAddress address;
  std::string text;
};

// Clears the endpoint to IPv4, any address, port 0; takes the port when it
// lies in 1..65535 (else 0) and, when a host is given, its text and its
// address (a dotted address or the first address of a name; any when it
// does not resolve).
void MakeAddress(const char* host, int32_t port, Kel_Address& out);

// ---- Reassembly of frames from a byte stream ----
// Collects bytes and cuts them into whole frames. Used by the network
// thread and by the synchronous Receive; guarded by the socket's receive
// mutex. Its buffer never holds more than one frame plus one read.
class Kel_Stream_State {
 public:
  enum class Head { kNone, kFrame, kBroken };

  ~Kel_Stream_State();
  // Appends bytes and moves every complete frame to `packets` (new packets
  // the caller owns). False when a frame length lies outside
  // 8..kMaxFrameLength: the stream can no longer be trusted and must close.
  bool Append(const uint8_t* data, int32_t count, std::vector<uint8_t*>& packets);
  // Cuts every whole frame held; when there was none, reads what the
  // socket has (at most one chunk) and cuts every frame. Returns true when
  // the connection is finished: closed, reset or aborted by the peer, or a
  // bad frame.
  bool Read(PAL::SocketHandle handle, std::vector<uint8_t*>& packets);
  // Cuts every whole frame held, reading nothing; false for a bad frame.
  bool Cut(std::vector<uint8_t*>& packets);
  // The network thread's form: reads at most one chunk and cuts nothing, so
  // that frames are cut only as fast as they can be queued. True when the
  // connection is finished. Called only while no whole frame waits.
  bool Receive(PAL::SocketHandle handle);
  // What waits at the head: a whole frame, a bad length, or not enough yet.
  Head Peek(int32_t* type = nullptr) const;
  // Moves the whole frame at the head into a new packet (kFrame); kBroken
  // for a bad length or a packet that could not be made.
  Head Take(uint8_t*& packet);
  // Bytes held that are not cut yet.
  int32_t GetBufferedBytes() const { return write_ - start_; }
  void Clear();

  static constexpr int32_t kReadChunk = 64 * 1024;

 private:
  bool CutAll(std::vector<uint8_t*>& packets);
  bool Reserve(int32_t more);

  uint8_t* buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t start_ = 0;  // first byte not cut yet
  int32_t write_ = 0;  // end of the bytes held
  bool broken_ = false;
};

// ---- Socket record ----
class Kel_Socket {
 public:
  Kel_Socket() = default;
  Kel_Socket(const Kel_Socket&) = delete;
  Kel_Socket& operator=(const Kel_Socket&) = delete;
  ~Kel_Socket();

  // Opens and binds a socket of the kind (true at once when it has one).
  bool Create(int32_t socketKind, const Kel_Address& endpoint, int32_t optionBits = 0);
  // Applies the option bits to the open socket.
  bool ApplyOptions();
  // Replaces the socket by a fresh one bound the same way (after a failed
  // connect, which leaves a stream socket unusable).
  bool Renew();
  // Grows the receive (0) or send (1) buffer to at least size bytes.
  bool EnsureBuffer(int32_t size, int32_t which);
  void Acquire() { useCount.fetch_add(1); }
  void Release() { useCount.fetch_sub(1); }
  int32_t ReceiveRaw(void* buffer, int32_t size);
  int32_t SendRawTo(const void* data, int32_t length, const Kel_Address& to);
  const Kel_Address& RefreshLocalAddress();
  bool IsListener() const { return kind == SOCKET_STREAM && !connected && !accepted; }

  PAL::SocketHandle handle = PAL::kNoSocket;
  int32_t kind = -1;
  std::vector<uint8_t> receiveBuffer;
  std::vector<uint8_t> sendBuffer;
  void* receiveMutex = nullptr;
  void* sendMutex = nullptr;
  int32_t key = -1;
  std::atomic<int32_t> state{0};
  int32_t options = 0;
  Kel_Address local;
  std::atomic<int32_t> useCount{0};
  bool accepted = false;
  bool connecting = false;
  bool connected = false;
  bool closing = false;
  bool connectFailed = false;
  // A blocking Connect waits on the socket (session lock).
  bool connectWaiting = false;
  Kel_Address remote;
  Kel_Address bindEndpoint;  // as given at opening

  // Reassembly of the stream (receive mutex); framesWaiting (network
  // thread only): a whole frame is held that the queue has no room for, and
  // the stream is not read until it has gone.
  Kel_Stream_State stream;
  bool framesWaiting = false;
  // Whole frames not yet taken by the system (send mutex); outgoingBytes
  // mirrors its size for the network thread's poll set.
  std::vector<uint8_t> outgoing;
  size_t outgoingSent = 0;
  std::atomic<int32_t> outgoingBytes{0};
  std::atomic<bool> broken{false};  // a send failed: the thread closes it
  // Accepted connections: when accepted, and whether the application has
  // admitted it (a joined peer); those not admitted are bounded and timed.
  double acceptedAt = 0.0;
  bool admitted = false;
  // Not admitted yet, it has handed over a join request (network thread,
  // session lock): its next frames wait for the application's answer.
  bool askedToJoin = false;
  // Refused (session lock): closed once `outgoing` and the queued sends
  // made before the refusal (`sendsDue` of them) have gone, or at
  // `closeBy`; no longer pending, found or read.
  bool closeAfterSend = false;
  double closeBy = 0.0;
  int32_t sendsDue = 0;
  // Names this record's events in the queue, which bounds them per source.
  uint64_t source = 0;
  // A frame cut from the stream that the queue had no room for; it goes
  // before anything else (receive mutex).
  uint8_t* heldPacket = nullptr;
};

// ---- Events ----
struct Kel_Event {
  Kel_Event() = default;
  Kel_Event(int32_t kind, Kel_Session* session, Kel_Handler handler, int32_t key, Kel_Socket* socket,
            const Kel_Address& endpoint, uint8_t* packet, bool flag);

  Kel_Handler handler = nullptr;
  uint8_t* packet = nullptr;
  int32_t packetLength = 0;
  int32_t kind = -1;
  Kel_Session* session = nullptr;
  int32_t key = -1;
  Kel_Socket* socket = nullptr;
  Kel_Address endpoint;
  int32_t packetType = -1;
  uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
  // SendRequest: set when its connection was refused after it was queued;
  // it still goes there, ahead of the close.
  bool flag = false;
  // CloseRequest: the requester's done flag, or null.
  std::atomic<bool>* done = nullptr;
  // Where it came from, 0 for none: for DataReceived a stream record or a
  // datagram's sender, for ConnectionAccepted and AcceptedClosed the
  // remote address. The queue bounds what each source holds.
  uint64_t source = 0;
};

using Kel_Event_List = std::list<Kel_Event>;

// Hands one event to its handler; a DataReceived packet is freed when the
// handler returns true or there is none.
void DispatchEvent(Kel_Event* event);

class Kel_Event_Queue {
 public:
  using DispatchFunction = void (*)(Kel_Event* event);

  Kel_Event_Queue();
  ~Kel_Event_Queue();
  Kel_Event_Queue(const Kel_Event_Queue&) = delete;
  Kel_Event_Queue& operator=(const Kel_Event_Queue&) = delete;

  bool Setup(DispatchFunction dispatch, bool threaded, int32_t maximumWorkers, int32_t threadPriority,
             int32_t pollInterval);
  // Appends a copy. False when stopped, when the posting thread is null or
  // stopping (neither unless `force`: a close that must not be lost, which
  // the session's own shut-down drains), for a DataReceived event when the
  // data's part of the queue is full, for a ConnectionAccepted event when
  // the connections' part is, and for either when its source holds its share;
  // the caller keeps the packet then. Every event with a source counts in
  // that source's share, and every accept and close in the connections'
  // part, and so does the close to come of each connection announced: an
  // AcceptedClosed event is never refused for room, and accepts and closes
  // never hold more than their part, nor an address's more than its share.
  bool Post(const Kel_Event& event, PAL::Thread* postingThread, bool force = false);
  // Whether a connection from `source` would find room to be announced,
  // in its share and in the connections' part.
  bool HasRoomForConnection(uint64_t source);
  // The poster waits for room on `wake` (a PAL wake handle, or none):
  // RequestWake has it signalled once dispatch has taken kWakeBatch events
  // out, or the queue is empty.
  void SetWakeHandle(PAL::SocketHandle wake);
  void RequestWake();
  // Signals the wake handle now.
  void Wake();
  static constexpr int32_t kWakeBatch = 64;
  // Nothing once the queue is stopped.
  void DispatchEvents(int32_t budgetMs, int32_t idleMs, int32_t& dispatched, int32_t& remaining);
  // Takes no more events but forced posts, and hands none over but through
  // Drain; ends the dispatch thread, waiting for the handler it runs.
  void Stop();
  // Every queued event, oldest first, to the dispatch function (Shutdown).
  // A dispatch that throws ends it: what is left is dropped, since nothing
  // hands a stopped queue's events over but this, and the exception goes on.
  void Drain();
  // Frees what is still queued and the locks (destruction).
  void Destroy();

  int32_t GetQueuedCount() const { return queuedCount_.load(); }
  PAL::ThreadManager& GetThreadManager() { return threadManager_; }
  int32_t GetMode() const { return mode_; }

 private:
  static void DispatchThread(PAL::Thread* thread);
  static void SpawnerThread(PAL::Thread* thread);
  static void WorkerThread(PAL::Thread* thread);
  static void WorkerExit(PAL::Thread* thread);
  // Takes the oldest event out under the queue mutex; none from a stopped
  // queue but when `draining`.
  bool PopOldest(Kel_Event& event, int32_t* remaining, bool draining = false);
  // Drain's end: the shares that connections held are gone with them.
  void ForgetConnections();
  // All four under the queue mutex. Room for `events` more.
  bool ShareHasRoom(uint64_t source, int32_t events) const;
  // Room for a ConnectionAccepted event (and the close it reserves).
  bool ConnectionHasRoom(uint64_t source, bool opens) const;
  void NoteRemoved(const Kel_Event& event);
  void ForgetShare(const Kel_Event& event);
  void DispatcherEnded();

  std::list<Kel_Event> events_;
  Core::Timer budgetTimer_;
  int32_t mode_ = 0;
  std::atomic<bool> stopped_{false};
  PAL::ThreadManager threadManager_;
  void* queueMutex_ = nullptr;
  void* stopMutex_ = nullptr;
  void* stopCondition_ = nullptr;
  bool dispatcherExited_ = false;  // stop mutex
  PAL::Thread* dispatchThread_ = nullptr;
  DispatchFunction dispatch_ = nullptr;
  int32_t activeWorkers_ = 0;  // queue mutex
  int32_t maximumWorkers_ = 0;
  int32_t pollInterval_ = 0;
  std::atomic<int32_t> queuedCount_{0};
  std::atomic<int64_t> queuedBytes_{0};
  // Queue mutex: each source's queued data, and the pending wake.
  struct Share {
    int32_t events = 0;
    int64_t bytes = 0;
    int32_t open = 0;  // connections announced and not yet closed
  };
  std::unordered_map<uint64_t, Share> shares_;
  // The connections' part: accepts and closes queued, and the connections
  // announced and not yet closed (whose closes are reserved).
  int32_t connectionEvents_ = 0;
  int32_t connectionsOpen_ = 0;
  PAL::SocketHandle wake_ = PAL::kNoSocket;
  int32_t wakeAfter_ = 0;  // removals until the wake; 0 when none was asked
};

// ---- Discovery broadcast ----
class Kel_Broadcast_Data : public Core::Object {
 public:
  ~Kel_Broadcast_Data() override = default;
  const char* GetClassName() const override { return "Network::Kel_Broadcast_Data"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  Kel_Socket* socket = nullptr;
  Kel_Session* session = nullptr;
  void* mutex = nullptr;
  std::vector<uint8_t> packet;  // the whole frame
  int32_t interval = 0;
};

// ---- Session ----
class Kel_Session : public Core::Object {
 public:
  Kel_Session();
  ~Kel_Session() override;
  const char* GetClassName() const override { return "Network::Kel_Session"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  // False, changing nothing, while the session runs or a Shutdown is still
  // under way.
  bool Init(const std::string& name, const std::string& password, bool hasPassword, Kel_Handler handler,
            int32_t threadPriority, bool threadedDispatch, int32_t maximumWorkers, int32_t pollInterval,
            int32_t selectTimeout);
  // A handler that throws while Shutdown hands the last events over ends
  // the hand-over: the exception comes out of Shutdown, what was left is
  // dropped and the session is down, so Init may start it again.
  bool Shutdown();
  bool IsInitialised() const { return life_.load() == Life::kUp; }

  bool ResolveLocalHost();
  const std::string& GetLocalIPText() const { return localIPText_; }
  const Kel_Address& GetLocalHostAddress() const { return localAddress_; }
  bool HasPassword() const { return hasPassword_; }
  const std::string& GetPassword() const { return password_; }
  const std::string& GetName() const { return name_; }

  // ---- Sockets by key ----
  // Null also when the session shut down while SocketOpened's handler ran:
  // the record went with it.
  Kel_Socket* OpenSocket(int32_t key, int32_t socketKind, const Kel_Address& endpoint, int32_t stateWord,
                         int32_t optionBits);
  bool CloseSocket(int32_t key, bool wait);
  bool CloseAcceptedConnection(int32_t key, const Kel_Address& peer, bool wait);
  // A blocking connect gives up, false, once its key is being closed or
  // the session shuts down, as a blocking Receive does; on a key whose
  // blocking connect is under way it fails at once.
  bool Connect(int32_t key, const Kel_Address& endpoint);
  bool Listen(int32_t key, int32_t backlog);
  bool GetLocalAddress(int32_t key, Kel_Address& out);
  bool GetRemoteAddress(int32_t key, Kel_Address& out);
  bool SetSocketState(int32_t key, int32_t stateWord);
  // The caller holds the session lock. A refused connection is found only
  // for the sends queued before its refusal (`refusedToo`); none is found
  // once Shutdown has begun.
  Kel_Socket* FindAcceptedConnection(int32_t key, const Kel_Address& peer, bool refusedToo = false);
  bool ListenForSessions(int32_t port);
  bool StopListeningForSessions(bool wait);
  bool StartHosting(const Kel_Address& endpoint, int32_t backlog);
  bool StopHosting(bool wait);
  bool IsHosting() const { return hosting_.load(); }

  // Admission, refusal and the join request type: the admission rule of
  // the design note. An admitted connection (a joined peer) is kept until it
  // closes.
  bool AdmitAcceptedConnection(int32_t key, const Kel_Address& peer);
  void SetPendingConnectionTimeout(int32_t milliseconds);
  // The application's answer to a connection it refuses: the connection
  // is closed once what was sent to it has gone (queued sends too), or
  // kRefusedLingerMs later at most. From now on it is no longer found,
  // admitted or read.
  bool CloseAcceptedConnectionAfterSend(int32_t key, const Kel_Address& peer);
  // The packet type of the application's join request, or -1 for none
  // (what a connection not admitted yet may send: the design note).
  void SetJoinRequestType(int32_t type) { joinRequestType_.store(type); }
  // Cycles the network thread has run.
  uint64_t GetNetworkCycleCount() const { return cycles_.load(); }
  // Accepted connections that are not being closed.
  int32_t GetAcceptedConnectionCount();
  // Close, connect and send requests not carried out yet (for tests: a
  // session shut down leaves none to the next run).
  size_t GetRequestCount();

  // ---- Frames ----
  bool Send(int32_t key, int32_t type, const void* data, int32_t length, const Kel_Address& endpoint,
            int32_t* sent = nullptr);
  // Synchronous read on a key that the thread does not watch. A negative
  // time-out waits until something arrives (a blocking socket). A wait
  // gives up, false, once the key (or a connection of it that a listener's
  // receive reads) is being closed or the session shuts down: the close
  // waits for the receive to let go of the record, and must not wait for a
  // peer that may never send.
  bool Receive(int32_t key, Kel_Event_List& list, int32_t timeoutMs = -1);
  static void DispatchEventList(Kel_Event_List& list);
  static void FreeEventList(Kel_Event_List& list);

  // ---- Events ----
  void DispatchEvents(int32_t budgetMs, int32_t idleMs, int32_t& dispatched, int32_t& remaining);
  void DispatchEvents(int32_t budgetMs, int32_t idleMs);
  Kel_Event_Queue& GetEventQueue() { return queue_; }

  // ---- Discovery broadcast ----
  bool StartBroadcast(int32_t port, int32_t scope, int32_t intervalMs, int32_t packetType, const void* payload,
                      int32_t payloadLength, int32_t threadPriority);
  bool UpdateBroadcastData(const void* payload, int32_t payloadLength);
  // The destination of the scope rule for a local address.
  static Kel_Address BroadcastAddress(const Kel_Address& local, int32_t port, int32_t scope);

  static void NetworkThread(PAL::Thread* thread);
  static void BroadcastThread(PAL::Thread* thread);

 private:
  // The caller's search by key (session lock held): none once Shutdown
  // has begun. The network thread's own searches go on through its last
  // cycle, as they always have.
  Kel_Socket* FindLocked(int32_t key) { return shuttingDown_ ? nullptr : FindOpenLocked(key); }
  Kel_Socket* FindOpenLocked(int32_t key);
  Kel_Socket* FindOpenAcceptedLocked(int32_t key, const Kel_Address& peer, bool refusedToo);
  // Close request for a record (session lock held for writing).
  void RequestCloseLocked(Kel_Socket* record, std::atomic<bool>* done);
  // Cuts the network thread's poll short, so that a caller's request or
  // answer is carried out at once rather than after the poll's time-out.
  void WakeNetworkThread();
  void WaitDone(std::atomic<bool>& done);
  // The end of an opening's announcement (`counted`: no Shutdown on this
  // thread took it out): true while the session runs. It ends the count,
  // and the caller touches the session no more.
  bool EndAnnouncement(bool counted);
  void PostThread(const Kel_Event& event, PAL::Thread* thread);
  Kel_Event MakeEvent(int32_t kind, int32_t key, Kel_Socket* socket, const Kel_Address& endpoint, uint8_t* packet,
                      bool flag) const;
  void RemoveRecordLocked(std::list<Kel_Socket>& table, std::list<Kel_Socket>::iterator it);
  // Forgets every close, connect and send request, freeing the sends'
  // packets (session lock held for writing, or the session going).
  void DropRequestsLocked();

  // Stream sending through the outgoing queue (record held by use count).
  enum class QueueResult { kQueued, kFailed, kOverflow };
  QueueResult QueueFrame(Kel_Socket& record, int32_t type, const void* data, int32_t length);
  QueueResult QueuePacket(Kel_Socket& record, const uint8_t* packet, int32_t length);
  static bool FlushLocked(Kel_Socket& record);
  bool SendOnStream(Kel_Socket& record, int32_t type, const void* data, int32_t length);

  // Blocking calls. A blocking receive or connect registers while it may
  // wait; RequestCloseLocked and Shutdown tell it to give up (session lock).
  struct CallWaiter;
  bool RegisterWaitLocked(CallWaiter& waiter);
  // The same, taking the session lock for it.
  bool RegisterWait(CallWaiter& waiter);
  void UnregisterWait(CallWaiter& waiter);
  // Tells the calls that work on `record` (every one when null) to give up.
  void EndWaitsLocked(const Kel_Socket* record);
  // Waits until the record's socket is readable (or writable); false at
  // the time-out, on an error, or once the call must give up.
  bool WaitReady(Kel_Socket& record, bool write, int32_t timeoutMs, double start, CallWaiter& waiter);
  // The blocking connect, started without blocking and waited for as above.
  bool ConnectWaiting(Kel_Socket& record, const Kel_Address& endpoint, CallWaiter& waiter);
  // Whether a caller holds any record (session lock held).
  bool AnyRecordHeldLocked() const;
  void AddDataEvent(Kel_Event_List& list, int32_t key, Kel_Socket* record, const Kel_Address& from, uint8_t* packet);
  // The frames the thread held for a stream that is no longer watched
  // (receive mutex held); false when none was held.
  bool TakeHeldFrames(Kel_Socket& record, int32_t key, Kel_Event_List& list);

  // The network thread's cycle.
  void RunNetworkThread(PAL::Thread* thread);
  void ProcessCloseRequests(PAL::Thread* thread);
  void ProcessConnectRequests(PAL::Thread* thread);
  void ProcessSendRequests(PAL::Thread* thread);
  // Closes connections past the pending time-out and refused ones whose
  // answer has gone or whose linger has passed.
  void ExpirePendingConnections();
  // The poll's time-out: the select time-out, or less to the nearest of
  // those deadlines.
  int32_t PollWait() const;
  // A connection not admitted yet that is not leaving: it holds a place.
  static bool IsPending(const Kel_Socket& r) { return r.accepted && !r.admitted && !r.closing && !r.closeAfterSend; }
  // It has handed over a join request and waits for the answer.
  bool AwaitsAnswer(const Kel_Socket& r) const;
  // Frames cut from waiting streams, in turns, as far as the queue takes
  // them; true when some still wait for room.
  bool DeliverWaitingFrames(PAL::Thread* thread);
  // Up to `most` frames of one stream; the number queued.
  int32_t DeliverFrames(Kel_Socket& record, int32_t most, PAL::Thread* thread);
  // Makes room for a connection from `peer` among those not admitted yet
  // (the admission rule of the design note).
  void MakeRoomForNewcomer(const Kel_Address& peer);
  void HandleReadable(Kel_Socket* record, PAL::Thread* thread);
  void AcceptConnections(Kel_Socket* listener, PAL::Thread* thread);
  void HandleWritable(Kel_Socket* record, PAL::Thread* thread);
  void ThreadEnded(bool network);

  Kel_Event_Queue queue_;
  PAL::ThreadManager* threadManager_ = nullptr;
  // Init and Shutdown take turns: Init starts only from kDown, Shutdown only
  // from kUp, and a shut-down holds kEnding until it has handed everything
  // over, so neither starts while the other runs.
  enum class Life : int32_t { kDown, kStarting, kUp, kEnding };
  std::atomic<Life> life_{Life::kDown};
  bool hasPassword_ = false;
  std::atomic<bool> hosting_{false};
  std::string localIPText_;
  Kel_Address localAddress_;
  std::string name_;
  std::string password_;
  std::list<Kel_Socket> sockets_;
  std::list<Kel_Socket> accepted_;
  Kel_Event_List closeRequests_;
  Kel_Event_List connectRequests_;
  Kel_Event_List sendRequests_;
  PAL::Thread* networkThread_ = nullptr;
  PAL::Thread* broadcastThread_ = nullptr;
  Kel_Broadcast_Data* broadcastData_ = nullptr;  // one reference, freed by Shutdown
  // Made by the first Init, destroyed with the session (never by
  // Shutdown: a call on another thread may still take the lock).
  void* sessionLock_ = nullptr;
  void* sessionMutex_ = nullptr;
  void* sessionCondition_ = nullptr;
  // Set by the threads as their last act (session mutex).
  bool networkExited_ = false;
  bool broadcastExited_ = true;
  std::atomic<bool> networkRunning_{false};
  int32_t selectTimeout_ = 0;
  std::atomic<int32_t> pendingTimeoutMs_{kPendingConnectionTimeoutMs};
  std::atomic<int32_t> joinRequestType_{-1};
  Kel_Handler handler_ = nullptr;
  // Session lock: the blocking calls that may be waiting, and whether
  // Shutdown has begun (no search finds a record and no call waits from
  // then on).
  std::vector<CallWaiter*> waiters_;
  bool shuttingDown_ = false;
  // OpenSocket calls whose SocketOpened handler has not returned; raised
  // under the session lock, and only while the session runs. Shutdown
  // removes no record until it is 0 (the design note's waits).
  std::atomic<int32_t> announcing_{0};
  // The network thread's own: the poll's wake handle (signalled by the
  // queue), the streams waiting for room, the turn, the cycles run.
  PAL::SocketHandle wake_ = PAL::kNoSocket;
  std::vector<Kel_Socket*> waiting_;
  size_t turn_ = 0;
  std::atomic<uint64_t> cycles_{0};
  uint64_t lastSource_ = 0;  // session lock
};

// ---- Manager ----
class Kel_Network_Manager : public Core::Object {
 public:
  Kel_Network_Manager() = default;
  ~Kel_Network_Manager() override;
  const char* GetClassName() const override { return "Network::Kel_Network_Manager"; }
  uint32_t GetSize() const override { return sizeof(*this); }

  bool StartNetwork();
  Kel_Session* CreateSession(const std::string& name, const std::string& password, bool hasPassword,
                             Kel_Handler handler, int32_t threadPriority, bool threadedDispatch,
                             int32_t maximumWorkers, int32_t pollInterval, int32_t selectTimeout);
  bool DestroySession(Kel_Session* session);
  void DestroyAllSessions();
  bool IsStarted() const { return started_; }
  const std::list<Kel_Session*>& GetSessions() const { return sessions_; }

 private:
  bool started_ = false;
  std::list<Kel_Session*> sessions_;
};

}  // namespace Network
