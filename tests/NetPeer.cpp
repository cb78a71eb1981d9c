// zv_netpeer: a small peer built from the engine that the network tests
// start as a second (or third) process on loopback. It reads commands from
// its standard input and prints what happens, one line each.
//
//   zv_netpeer echo <port>   connects to 127.0.0.1:<port> and sends every
//                            frame back with its type + 1000; type 999
//                            ends it.
//   zv_netpeer game          a small game around the network object (see
//                            NetGamePeer.h), driven by commands:
//     host <session> <player> <password|-> <max players> <discovery port>
//     client <discovery port>
//     join <player> <password|->     joins the first session heard
//     text <reliable 0|1> <notify 0|1> <text>
//     players | objects | level | shutdown | quit
//   It prints the network object's messages and the answers, a line each.
//
// Only loopback is ever used: test mode is forced on at start.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Core_Initializer.h"
#include "network/Network_Engine.h"
#include "platform/PAL_Socket.h"
#include "tests/NetGamePeer.h"

#include <poll.h>
#include <unistd.h>

#include <sstream>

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

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string Password(const std::string& word) { return word == "-" ? std::string() : word; }

void RunCommand(ZvNetGame::GamePeer& peer, const std::string& line, bool& quit) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  Tandrel::KelNet& net = peer.net;
  if (command == "host") {
    std::string session, player, password;
    int max = 0, port = 0;
    in >> session >> player >> password >> max >> port;
    const bool ok = net.Start(true, &ZvNetGame::GamePeer::Callback, session, Password(password), 5, 1, 60,
                              static_cast<uint16_t>(port), 0) &&
                    net.HostSession(player, max, 3, 0.25f);
    Say(ok ? "host ok" : "host fail");
  } else if (command == "client") {
    int port = 0;
    in >> port;
    const bool ok = net.Start(false, &ZvNetGame::GamePeer::Callback, "", "", 5, 1, 60, static_cast<uint16_t>(port), 0);
    Say(ok ? "client ok" : "client fail");
  } else if (command == "join") {
    std::string player, password;
    in >> player >> password;
    const double start = Core::GetTime();
    while (net.GetSessions().empty() && Core::GetTime() - start < 5000) peer.FrameReal();
    const bool ok = !net.GetSessions().empty() &&
                    net.JoinSession(player, net.GetSessions()[0].GetAddress(), Password(password));
    Say(ok ? "join ok" : "join fail");
  } else if (command == "text") {
    int reliable = 1, notify = 0;
    in >> reliable >> notify;
    std::string text;
    std::getline(in >> std::ws, text);
    Say(net.SendTextMessage(reliable != 0, text, notify != 0) ? "sent" : "send fail");
  } else if (command == "players") {
    std::string ids;
    for (Tandrel::KelPlayer* p : net.GetPlayers()) ids += (ids.empty() ? "" : ",") + std::to_string(p->GetPlayerID());
    Say("players " + ids);
  } else if (command == "objects") {
    std::ostringstream out;
    const auto objects = peer.Objects(1);
    out << "objects " << objects.size();
    for (Tandrel::GameObject* o : objects) out << " " << o->GetPosition().x << "," << o->GetPosition().y;
    Say(out.str());
  } else if (command == "level") {
    Say(std::string("level ") + peer.world.level->GetName().c_str());
  } else if (command == "shutdown") {
    Say(net.Shutdown() ? "down" : "not running");
  } else if (command == "quit") {
    quit = true;
  }
}

int RunGame() {
  ZvNetGame::GamePeer peer;
  peer.echo = true;
  std::string pending;
  bool quit = false;
  while (!quit) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      char buf[1024];
      const ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0) break;  // the test went away
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      while (!quit && (nl = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        RunCommand(peer, line, quit);
      }
    }
    peer.FrameReal();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Core::Initializer core;
  if (!PAL::SetSocketTestMode("127.0.0.1")) return 1;
  if (argc >= 3 && std::strcmp(argv[1], "echo") == 0) return RunEcho(std::atoi(argv[2]));
  if (argc >= 2 && std::strcmp(argv[1], "game") == 0) return RunGame();
  std::fprintf(stderr, "usage: zv_netpeer echo <port> | game\n");
  return 1;
}
