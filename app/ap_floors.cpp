// The core's calls into the floors above it (see ap_floors.h).

#include "app/ap_floors.h"

namespace {
AP_FloorCalls g_floors{};
}  // namespace

// Hands out the live table: a slot written through the pointer takes effect at the next call, and
// the pointer stays good after AP_ClearFloorCalls, which empties the table in place.
AP_FloorCalls* AP_GetFloorCalls(void) {
  return &g_floors;
}

void AP_ClearFloorCalls(void) {
  g_floors = AP_FloorCalls{};
}

void AP_FloorInitPrompt(OB_Window* window) {
  if (g_floors.InitPrompt) g_floors.InitPrompt(window);
}

void AP_FloorFreePrompt(OB_Window* window) {
  if (g_floors.FreePrompt) g_floors.FreePrompt(window);
}

void AP_FloorRefreshPrompt(OB_Window* window) {
  if (g_floors.RefreshPrompt) g_floors.RefreshPrompt(window);
}

void AP_FloorTransformPrompt(OB_Window* window, const UT_Transform* inverse) {
  if (g_floors.TransformPrompt) g_floors.TransformPrompt(window, inverse);
}

void AP_FloorResetCanvas(OB_Window* window) {
  if (g_floors.ResetCanvas) g_floors.ResetCanvas(window);
}

int AP_FloorClearSelection(OB_Window* window) {
  return g_floors.ClearSelection ? g_floors.ClearSelection(window) : 0;
}

// With an empty slot the two points are left unwritten, so a caller may read them only after a
// result of 1.
int AP_FloorPromptBox(OB_Window* window, float ratio, UT_Point* first, UT_Point* second) {
  return g_floors.PromptBox ? g_floors.PromptBox(window, ratio, first, second) : 0;
}

void AP_FloorRefreshMenus(OB_Window* window) {
  if (g_floors.RefreshMenus) g_floors.RefreshMenus(window);
}

void AP_FloorReleaseMenus(OB_Window* window) {
  if (g_floors.ReleaseMenus) g_floors.ReleaseMenus(window);
}

// Answers 1 for an empty slot, unlike the other calls with a result, so that a missing script
// floor does not look like a failed start.
int AP_FloorStartScripts(const ZXCommandEntry* commands) {
  return g_floors.StartScripts ? g_floors.StartScripts(commands) : 1;
}

void AP_FloorStopScripts(void) {
  if (g_floors.StopScripts) g_floors.StopScripts();
}
