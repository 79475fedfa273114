// The user tip: one small pop-up box of text lines near a point, drawn in
// the built-in glyphs into its back buffer so that every backend shows it.
// It stays while the pointer moves: its owner erases it (a hovered group's
// exit, a pop-up menu, a new tip) or its timeout ends it.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

constexpr char kTipClass[] = "pw user tip";
constexpr uintptr_t kTipTimer = 1;
constexpr size_t kMaxTipLines = 30;
constexpr int kLineHeight = kGlyphHeight + 2;
constexpr uint32_t kTipFill = 0xFFFFDF, kTipInk = 0x000000;

struct Tip {
  HWND window = nullptr;
  std::vector<std::string> lines;
};

Tip& TheTip() {
  static Tip t;
  return t;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size() && lines.size() <= kMaxTipLines; ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  if (lines.size() > kMaxTipLines) lines.resize(kMaxTipLines);
  return lines;
}

LRESULT TipProc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      if (BeginPaint(h, &paint) == nullptr) return 0;
      Window* w = Find(h);
      if (w != nullptr && w->back_buffer != nullptr) {
        gdi::Bitmap& b = *w->back_buffer;
        FillBox(b, 0, 0, w->width, w->height, kTipFill);
        FrameBox(b, 0, 0, w->width, w->height, kTipInk);
        const auto& lines = TheTip().lines;
        for (size_t i = 0; i < lines.size(); ++i) {
          DrawGlyphText(b, 2, 2 + static_cast<int>(i) * kLineHeight, lines[i], kTipInk);
        }
      }
      EndPaint(h, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wparam == kTipTimer) DestroyWindow(h);
      return 0;
    case WM_NCDESTROY:
      if (TheTip().window == h) TheTip() = Tip();
      return 0;
    default:
      return DefWindowProcA(h, message, wparam, lparam);
  }
}

}  // namespace

HWND WinShowUserTip(HWND owner, const char* text, int screen_x, int screen_y, UINT timeout_ms) {
  WinEraseUserTip();
  if (text == nullptr || (owner != nullptr && Find(owner) == nullptr)) return nullptr;
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TipProc;
    wc.lpszClassName = kTipClass;
    registered = RegisterClassA(&wc) != 0;
  }
  std::vector<std::string> lines = SplitLines(text);
  size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  int width = static_cast<int>(widest) * kGlyphAdvance - 1 + 5;
  int height = static_cast<int>(lines.size()) * kLineHeight + 5;
  int x = std::max(0, std::min(screen_x, GetSystemMetrics(SM_CXSCREEN) - width));
  int y = std::max(0, screen_y - 1 - height);
  // A top-level window of its own, as dialogs are, so that every backend
  // shows it at its screen place.
  HWND h = CreateWindowExA(0, kTipClass, "", WS_POPUP, x, y, width, height, nullptr, nullptr,
                           nullptr, nullptr);
  if (h == nullptr) return nullptr;
  Tip& t = TheTip();
  t.window = h;
  t.lines = std::move(lines);
  if (timeout_ms > 0) SetTimer(h, kTipTimer, timeout_ms, nullptr);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  return h;
}

HWND WinUserTip() {
  return TheTip().window;
}

BOOL WinEraseUserTip() {
  if (TheTip().window != nullptr) DestroyWindow(TheTip().window);
  TheTip() = Tip();
  return TRUE;
}
