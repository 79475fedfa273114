// What the tests of the GTK backend share: an X server of their own on a
// free display number, stopped when the object goes; the toolkit's leak
// suppressions; a bounded message loop; the drawing area of a top-level
// window and the pixels it shows on the display.
#pragma once

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/user_api.h"
#include "platform/win32/win_gtk.h"

extern char** environ;

namespace pwtest {

// The toolkit and its libraries keep allocations until the process ends; a
// test executable that starts GTK hands this list to the leak checker from
// its __lsan_default_suppressions.
inline constexpr const char* kGtkLeakSuppressions = kWinGtkLeakSuppressions;

class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,          "-screen",
                                     "0",    "640x480x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (pid_ != 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ != 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::string name_;
};

// Dispatches messages until the condition holds or five seconds pass.
template <typename Condition>
inline bool RunUntil(Condition done) {
  DWORD start = GetTickCount();
  HWND timer_window = nullptr;
  uintptr_t timer = SetTimer(timer_window, 0, 20, nullptr);
  MSG m;
  bool ok = done();
  while (!ok && GetTickCount() - start < 5000) {
    if (GetMessageA(&m, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ok = done();
  }
  KillTimer(timer_window, timer);
  return ok;
}

inline uint32_t ScreenPixel(GtkWidget* area, int x, int y) {
  GdkWindow* window = gtk_widget_get_window(area);
  if (window == nullptr) return 0xFF000000u;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(window, x, y, 1, 1);
  if (shot == nullptr) return 0xFF000000u;
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  uint32_t rgb = (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(shot);
  return rgb;
}

inline GtkWidget* DrawingArea(HWND h) {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* area = nullptr;
  for (GList* l = tops; l != nullptr; l = l->next) {
    auto* top = static_cast<GtkWidget*>(l->data);
    if (g_object_get_data(G_OBJECT(top), "pw-hwnd") != h) continue;
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(top));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    for (GList* c = children; c != nullptr; c = c->next) {
      if (GTK_IS_DRAWING_AREA(c->data)) area = static_cast<GtkWidget*>(c->data);
    }
    g_list_free(children);
  }
  g_list_free(tops);
  return area;
}

}  // namespace pwtest
