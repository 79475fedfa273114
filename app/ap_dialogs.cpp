/*
 * Shows message boxes, holds the table of named cursors and runs the single highlight timer, all
 * on top of the window system layer. The cursor table is a linked list that owns its cursors,
 * while the slots only borrow handles from it; loading rebuilds both, and freeing clears both
 * together. The timer code remembers the last armed request, so that a paused timer can be armed
 * again. Cursors, slots and the timer request are program-wide, not per window.
 */
#include "app/ap_dialogs.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_resource.h"
#include "app/ap_state.h"
#include "cgmrt/rti/rti.h"
#include "foundation/ut_file.h"
#include "foundation/wsys.h"

namespace {

// Owns both the name copy and the cursor; AP_FreeCursors releases them.
struct CursorEntry {
  char* name;
  void* cursor;
  CursorEntry* next;
};

CursorEntry* g_cursors = nullptr;
// Appending at the tail keeps load order, on which the slot assignment in AP_LoadCursors depends.
CursorEntry* g_cursorsTail = nullptr;

// Both handles belong to the cursor list, so a slot must not outlive it. The default is kept apart
// so that "default" can undo an earlier AP_SetSlotCursor.
struct Slot {
  void* defaultCursor;
  void* currentCursor;
};
Slot g_slots[AP_CURSOR_SLOTS];

// The position in this array is the number passed to WSYS_LoadCursor, so the order must match the
// window system's numbering.
constexpr const char* kBuiltIn[] = {"arrow", "cross", "erase", "filter", "fleur",  "hand",
                                    "ibeam", "none",  "paint", "hand2",  "pencil", "watch"};

struct SlotName {
  const char* name;
  int slots[3];
};
// Slots filled by each cursor name, with -1 for an unused place: loading "hand" sets slots 2, 10
// and 14.
constexpr SlotName kSlotNames[] = {
    {"pencil", {0, -1, -1}}, {"watch", {1, -1, -1}},  {"hand", {2, 10, 14}},
    {"arrow", {3, 7, 9}},    {"erase", {4, -1, -1}},  {"filter", {5, -1, -1}},
    {"none", {6, 8, -1}},    {"paint", {11, -1, -1}}, {"hand2", {12, -1, -1}},
    {"ibeam", {15, -1, -1}}, {"cross", {16, -1, -1}},
};

// Takes over the cursor in every case: when the name is null or memory runs out, it is destroyed
// here, so callers must not use or free it afterwards.
void AddCursor(const char* name, void* cursor) {
  auto* e = static_cast<CursorEntry*>(std::calloc(1, sizeof(CursorEntry)));
  char* copy = name ? strdup(name) : nullptr;
  if (e == nullptr || copy == nullptr) {
    std::free(e);
    std::free(copy);
    WSYS_DestroyCursor(cursor);
    return;
  }
  e->name = copy;
  e->cursor = cursor;
  if (g_cursorsTail)
    g_cursorsTail->next = e;
  else
    g_cursors = e;
  g_cursorsTail = e;
}

WSYS_TimerSpec g_timer{};

}  // namespace

int AP_ShowMessage(OB_Window* window, const char* text, const char* title, int kind) {
  return WSYS_MessageBox(window, text, title, kind);
}

int AP_AskQuestion(OB_Window* window, const char* text, const char* title, int withCancel) {
  return WSYS_AskYesNo(window, text, title, withCancel);
}

void AP_ShowMessageLines(OB_Window* window, const char* const* lines, const char* title, int kind) {
  if (lines == nullptr) return;
  // The lines "a" and "b" give "a\nb", without a trailing newline. A list holding only the null
  // end still shows a box, with empty text.
  std::string text;
  for (int i = 0; lines[i] != nullptr; ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  AP_ShowMessage(window, text.c_str(), title, kind);
}

void AP_AddDialogError(const char* text) {
  if (text == nullptr || *text == '\0') return;
  RTI_AddError(text, 2, "ap_dialogs.cpp", 67);
}

void AP_ShowErrorList(const char* title) {
  RTI_ErrorEntry* entries = nullptr;
  int count = 0;
  if (RTI_GetErrorList(&entries, &count) != 0 || entries == nullptr || count <= 0) return;
  std::string text;
  for (int i = 0; i < count && i < 30; ++i) {
    if (i > 0) text += '\n';
    // An entry without a message leaves a blank line and still counts toward the 30.
    if (entries[i].message) text += entries[i].message;
  }
  AP_ShowMessage(nullptr, text.c_str(), title, 2);
}

int AP_LoadCursors(void) {
  // Releases the previous table first, so loading again neither leaks cursors nor leaves slots
  // pointing at old ones.
  AP_FreeCursors();
  for (int i = 0; i < static_cast<int>(sizeof kBuiltIn / sizeof kBuiltIn[0]); ++i) {
    void* cursor = nullptr;
    if (WSYS_LoadCursor(i, &cursor) && cursor != nullptr) AddCursor(kBuiltIn[i], cursor);
  }
  char dir[AP_RESOURCE_PATH_SIZE];
  UT_DirListing listing{};
  // Without a readable cursor directory the built-in cursors alone fill the table.
  if (AP_ResolveResourcePath(nullptr, 5, dir, sizeof dir) == 0 && UT_ListDirectory(dir, &listing)) {
    for (UT_DirEntry* e = listing.first; e != nullptr; e = e->next) {
      if (e->name == nullptr) continue;
      // The entry's own name opens the file: a lower-cased path would miss
      // files and folders named with capitals.
      std::string path = std::string(dir) + e->name;
      void* cursor = nullptr;
      if (!WSYS_LoadCursorFile(path.c_str(), &cursor) || cursor == nullptr) continue;
      char* base = nullptr;
      // The table name is the base name. When it can't be split off, no entry takes the cursor
      // over, so it is destroyed here.
      if (UT_SplitPath(e->name, nullptr, &base, nullptr) && base != nullptr) {
        AddCursor(base, cursor);
      } else {
        WSYS_DestroyCursor(cursor);
      }
      std::free(base);
    }
    UT_FreeDirectoryListing(&listing);
  }
  // Later entries of a name (files) replace earlier ones (built-ins).
  for (CursorEntry* e = g_cursors; e != nullptr; e = e->next) {
    for (const SlotName& s : kSlotNames) {
      if (strcasecmp(s.name, e->name) != 0) continue;
      for (int slot : s.slots) {
        if (slot < 0) continue;
        g_slots[slot].defaultCursor = g_slots[slot].currentCursor = e->cursor;
      }
    }
  }
  return 1;
}

void AP_FreeCursors(void) {
  for (CursorEntry* e = g_cursors; e != nullptr;) {
    CursorEntry* next = e->next;
    WSYS_DestroyCursor(e->cursor);
    std::free(e->name);
    std::free(e);
    e = next;
  }
  g_cursors = g_cursorsTail = nullptr;
  // The slots held handles just destroyed above; clearing them makes AP_GetSlotCursor give null
  // rather than a dead handle.
  for (Slot& s : g_slots) s = Slot{};
}

void AP_GetSlotCursor(int slot, void** cursor) {
  if (cursor == nullptr) return;
  *cursor = slot >= 0 && slot < AP_CURSOR_SLOTS ? g_slots[slot].currentCursor : nullptr;
}

int AP_SetSlotCursor(int slot, const char* name) {
  if (slot < 0 || slot >= AP_CURSOR_SLOTS || name == nullptr) return 0;
  // This word is matched with case and before the list is searched, so a cursor named "default"
  // can't be chosen by that spelling.
  if (std::strcmp(name, "default") == 0) {
    g_slots[slot].currentCursor = g_slots[slot].defaultCursor;
    return 1;
  }
  for (CursorEntry* e = g_cursors; e != nullptr; e = e->next) {
    if (strcasecmp(e->name, name) == 0) {
      g_slots[slot].currentCursor = e->cursor;
      return 1;
    }
  }
  return 0;
}

// Phases 0 and 1 take their length from the preferences and ignore `milliseconds`; other phases
// use it as given. `elapsed` is the part already spent: a duration of 1.5 s with 400 elapsed gives
// a period of 1100.
int AP_StartHighlightTimer(int milliseconds, int phase, int elapsed, void* data) {
  int period = milliseconds;
  if (phase == 0 || phase == 1) {
    const double seconds = phase == 0 ? AP_GetNativeDuration() : AP_GetFlashDuration();
    const double ms = seconds * 1000.0;
    // The range test comes before the cast because converting a NaN or a value too large for an
    // int is undefined.
    const int whole = std::isfinite(ms) && ms > 0 && ms < 2147483647.0 ? static_cast<int>(ms) : 0;
    period = whole > elapsed ? whole - elapsed : 0;
  }
  // A phase already used up, or a duration of 0, would give no usable period, so the timer runs
  // for 100 ms instead.
  if (period <= 0) period = 100;
  WSYS_TimerSpec request{};
  request.phase = phase;
  request.data = data;
  request.period = period;
  // The window system refuses to arm a second timer while one runs: the
  // running one goes first, so that a new request always replaces it.
  WSYS_KillTimer(0);
  if (WSYS_SetTimer(&request)) {
    g_timer = request;
  } else {
    g_timer = WSYS_TimerSpec{};
    // The cleared request has period 0, which makes AP_ResumeHighlightTimer do nothing after a
    // failed start.
    g_timer.phase = 2;
  }
  return 0;
}

int AP_StopHighlightTimer(void) {
  WSYS_KillTimer(0);
  return 1;
}

int AP_PauseHighlightTimer(void) {
  // The stored request is left untouched, since AP_ResumeHighlightTimer arms the timer from it.
  WSYS_KillTimer(0);
  return 1;
}

int AP_ResumeHighlightTimer(void) {
  if (g_timer.period > 0) {
    // The full period starts again; time that ran before the pause is not subtracted.
    WSYS_TimerSpec request = g_timer;
    WSYS_KillTimer(0);
    if (!WSYS_SetTimer(&request)) {
      g_timer = WSYS_TimerSpec{};
      g_timer.phase = 2;
    }
  }
  return 0;
}

const WSYS_TimerSpec* AP_GetHighlightTimerRequest(void) {
  // Points at the live request, so its contents change with the next start or a failed resume.
  return &g_timer;
}
