// Scroll bars of the USER subset: range, page and position of a window's
// horizontal and vertical bars, their visibility and arrow states.
#include <algorithm>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_user_internal.h"

using namespace user;

namespace {

// SB_CTL addresses a scroll-bar control's own bar, kept as the vertical one.
ScrollBar* Bar(HWND h, int bar) {
  Window* w = Find(h);
  // SB_BOTH lies above SB_CTL and gives null: callers of this function work on one bar at a time.
  if (w == nullptr || bar < SB_HORZ || bar > SB_CTL) return nullptr;
  return &w->bars[bar == SB_HORZ ? 0 : 1];
}

void Clamp(ScrollBar& b) {
  // The last position still shows a full page: the range 0 to 99 with a page of 10 ends at 90. The
  // sum is done in 64 bits because the limits may span the whole int range.
  int64_t top = int64_t{b.max} - (b.page > 0 ? int64_t{b.page} - 1 : 0);
  // A page larger than the range would put the top below the minimum, and std::clamp needs ordered
  // bounds.
  top = std::max<int64_t>(top, b.min);
  b.pos = static_cast<int>(std::clamp<int64_t>(b.pos, b.min, top));
}

void Changed(HWND h, BOOL redraw) {
  if (redraw && Backend().changed != nullptr) Backend().changed(h);
}

}  // namespace

int SetScrollInfo(HWND h, int bar, const SCROLLINFO* info, BOOL redraw) {
  ScrollBar* b = Bar(h, bar);
  if (b == nullptr || info == nullptr) return 0;
  // The order matters: the page is limited by the new range, and the position by both. A reversed
  // range shrinks to its minimum.
  if (info->fMask & SIF_RANGE) {
    b->min = info->nMin;
    b->max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) {
    // Both ends count, so 0 to 99 spans 100 and a page of 150 is stored as 100.
    int64_t span = int64_t{b->max} - b->min + 1;
    b->page = static_cast<int>(std::min<int64_t>(info->nPage, span));
  }
  if (info->fMask & SIF_POS) b->pos = info->nPos;
  // Runs whatever the mask says, since a new range or page alone can push the old position out of
  // bounds.
  Clamp(*b);
  Changed(h, redraw);
  return b->pos;
}

BOOL GetScrollInfo(HWND h, int bar, SCROLLINFO* info) {
  ScrollBar* b = Bar(h, bar);
  if (b == nullptr || info == nullptr) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(b->page);
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  // No separate drag position is kept, so the current one is reported.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->pos;
  return TRUE;
}

int SetScrollPos(HWND h, int bar, int position, BOOL redraw) {
  ScrollBar* b = Bar(h, bar);
  if (b == nullptr) return 0;
  // The old position is returned, unlike SetScrollInfo, which returns the new one after clamping.
  int previous = b->pos;
  b->pos = position;
  Clamp(*b);
  Changed(h, redraw);
  return previous;
}

int GetScrollPos(HWND h, int bar) {
  ScrollBar* b = Bar(h, bar);
  return b != nullptr ? b->pos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
  if (Bar(h, bar) == nullptr) return FALSE;
  // Goes through SetScrollInfo so that the position is clamped to the new range as well.
  SetScrollInfo(h, bar, &info, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND h, int bar, int* min, int* max) {
  ScrollBar* b = Bar(h, bar);
  if (b == nullptr || min == nullptr || max == nullptr) return FALSE;
  *min = b->min;
  *max = b->max;
  return TRUE;
}

BOOL ShowScrollBar(HWND h, int bar, BOOL show) {
  Window* w = Find(h);
  if (w == nullptr) return FALSE;
  // Handles the bars directly because SB_BOTH, which Bar refuses, is valid here.
  if (bar == SB_HORZ || bar == SB_BOTH) w->bars[0].shown = show != FALSE;
  if (bar == SB_VERT || bar == SB_BOTH || bar == SB_CTL) w->bars[1].shown = show != FALSE;
  Changed(h, TRUE);
  return TRUE;
}

BOOL EnableScrollBar(HWND h, UINT bar, UINT arrows) {
  Window* w = Find(h);
  // The bar is unsigned, so a negative number turns into a large one and fails this single test.
  if (w == nullptr || bar > SB_BOTH) return FALSE;
  if (bar == SB_HORZ || bar == SB_BOTH) w->bars[0].arrows = arrows & ESB_DISABLE_BOTH;
  // Covers SB_VERT, SB_CTL and SB_BOTH. The mask keeps just the two disable bits, and zero enables
  // both arrows.
  if (bar != SB_HORZ) w->bars[1].arrows = arrows & ESB_DISABLE_BOTH;
  Changed(h, TRUE);
  return TRUE;
}
