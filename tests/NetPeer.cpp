// zv_netpeer: a small peer built from the engine that the network tests
// start as a second (or third) process on loopback. It reads commands from
// its standard input and prints what happens, one line each.
//
//   zv_netpeer echo <port>   connects to 127.0.0.1:<port> and sends every
//                            frame back with its type + 1000; type 999
//                            ends it.
//
// Only loopback is ever used: test mode is forced on at start.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Core_Initializer.h"
#include "network/Network_Engine.h"
#include "platform/PAL_Socket.h"

namespace {

bool g_connected = false;
bool g_closed = false;
bool g_done = false;
Network::Kel_Session* g_session = nullptr;

bool EchoHandler(Network::Kel_Event* e) {
  using namespace Network;
  switch (e->kind) {
    case ConnectResult:
      if (e->flag) {
        g_closed = true;
      } else {
        g_connected = true;
        std::printf("connected\n");
      }
      break;
    case DataReceived:
      if (e->packetType == 999) {
        g_done = true;
      } else {
        Kel_Address to;
        e->session->GetRemoteAddress(3, to);
        e->session->Send(3, e->packetType + 1000, e->payload, e->payloadLength, to);
      }
      break;
    case SocketClosed:
      if (e->key == 3) g_closed = true;
      break;
    default: break;
  }
  std::fflush(stdout);
  return true;
}

int RunEcho(int port) {
  Network::Kel_Network_Manager manager;
  manager.StartNetwork();
  g_session = manager.CreateSession("echo", "", false, &EchoHandler, 0, false, 0, 0, 1);
  if (!g_session) return 2;
  Network::Kel_Address any;
  Network::Kel_Address host;
  Network::MakeAddress("127.0.0.1", port, host);
  if (!g_session->OpenSocket(3, Network::SOCKET_STREAM, any, Network::STATE_WATCHED, Network::OPT_NONBLOCKING) ||
      !g_session->Connect(3, host))
    return 3;
  while (!g_done && !g_closed) g_session->DispatchEvents(5, 1);
  std::printf("bye\n");
  std::fflush(stdout);
  manager.DestroyAllSessions();
  return g_done ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv) {
  Core::Initializer core;
  if (!PAL::SetSocketTestMode("127.0.0.1")) return 1;
  if (argc >= 3 && std::strcmp(argv[1], "echo") == 0) return RunEcho(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: zv_netpeer echo <port>\n");
  return 1;
}
