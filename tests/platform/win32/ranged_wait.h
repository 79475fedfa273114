// A wait for one message while a timer the wait leaves out is long due:
// the message is a socket notice that a second thread brings about after a
// delay. Shared by the tests of the headless and GTK backends, whose waits
// must sleep through it rather than spin.
#pragma once

#include <sys/socket.h>
#include <time.h>

#include <thread>

#include "platform/win32/user_api.h"
#include "platform/win32/win_sockets.h"

namespace pwtest {

struct RangedWait {
  double cpu_seconds;  // processor time of the whole process while waiting
  DWORD waited_ms;
  UINT message;  // what the wait took
};

inline double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Waits on `window` for kNotice only, with GetMessageA (or, with `peek`,
// PeekMessageA over that range and WaitMessage between), while the window's
// timer has been due for a while; the notice comes after `delay_ms`.
inline RangedWait WaitPastADueTimer(HWND window, bool peek, int delay_ms) {
  namespace ws = winsock;
  constexpr UINT kNotice = WM_USER + 7;
  RangedWait result{0, 0, 0};
  ws::WSADATA data;
  if (ws::WSAStartup(MAKEWORD(1, 1), &data) != 0) return result;
  SOCKET server = ws::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
  ws::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t len = sizeof address;
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &len);
  ws::listen(server, 1);
  SOCKET client = ws::socket(AF_INET, SOCK_STREAM, 0);
  ws::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  SOCKET served = ws::accept(server, nullptr, nullptr);
  if (served != INVALID_SOCKET && ws::WSAAsyncSelect(served, window, kNotice, FD_READ) == 0) {
    SetTimer(window, 77, 10, nullptr);
    Sleep(50);
    // The writer uses the plain descriptor: the layer is the waiting
    // thread's alone.
    std::thread writer([client, delay_ms] {
      Sleep(static_cast<DWORD>(delay_ms));
      ::send(client, "x", 1, 0);
    });
    DWORD start = GetTickCount();
    double cpu = ProcessCpuSeconds();
    MSG m{};
    if (peek) {
      while (!PeekMessageA(&m, window, kNotice, kNotice, PM_REMOVE)) WaitMessage();
    } else {
      GetMessageA(&m, window, kNotice, kNotice);
    }
    result = RangedWait{ProcessCpuSeconds() - cpu, GetTickCount() - start, m.message};
    writer.join();
    KillTimer(window, 77);
  }
  for (SOCKET s : {served, client, server}) {
    if (s != INVALID_SOCKET) ws::closesocket(s);
  }
  ws::WSACleanup();
  return result;
}

}  // namespace pwtest
