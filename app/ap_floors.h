// Calls of the application core into the floors above it. The core keeps a
// window's prompt context, its menu bar and the script engine alive with
// the window and the application, but the code for them lives higher up:
// the interaction floor (prompts and rubber bands), the menu-bar floor and
// the script floor. Each of those fills its slots of this table with its
// install function, which the application's start-up calls (AP_InstallFloors,
// winui/wui_startup.h). An empty slot does nothing, as for a core without
// those floors (batch use, tests of the core).
#pragma once

struct OB_Window;
struct UT_Point;
struct UT_Transform;
struct ZXCommandEntry;

struct AP_FloorCalls {
  // Interaction: the window's prompt context, made after its record and
  // freed before it.
  void (*InitPrompt)(OB_Window* window);
  void (*FreePrompt)(OB_Window* window);
  // A running prompt's entered points and anchor after the view moved, and
  // its rubber band drawn again at its world points under the new view
  // (inverse: the change of view undone).
  void (*RefreshPrompt)(OB_Window* window);
  void (*TransformPrompt)(OB_Window* window, const UT_Transform* inverse);
  // The prompt's canvas made the window's whole client area again.
  void (*ResetCanvas)(OB_Window* window);
  // Selection: every selected object of the window's target sheet
  // deselected, with its group's members as the selection policy says.
  int (*ClearSelection)(OB_Window* window);
  // The two-corner prompt whose box keeps height ÷ width = ratio: the
  // user's two corners in world coordinates; 1 when both were given.
  int (*PromptBox)(OB_Window* window, float ratio, UT_Point* first, UT_Point* second);
  // Menu bars: every menu and tool-bar entry of the window refreshed; the
  // window is being destroyed (walks over it stop, its bar is freed).
  void (*RefreshMenus)(OB_Window* window);
  void (*ReleaseMenus)(OB_Window* window);
  // Scripts: the engine started with the command table (1), and stopped.
  int (*StartScripts)(const ZXCommandEntry* commands);
  void (*StopScripts)(void);
};

// The process-wide table, all slots empty at start.
AP_FloorCalls* AP_GetFloorCalls(void);
// Empties every slot.
void AP_ClearFloorCalls(void);

// The table's calls; an empty slot does nothing (StartScripts answers 1: the
// application runs without scripts; ClearSelection and PromptBox 0).
void AP_FloorInitPrompt(OB_Window* window);
void AP_FloorFreePrompt(OB_Window* window);
void AP_FloorRefreshPrompt(OB_Window* window);
void AP_FloorTransformPrompt(OB_Window* window, const UT_Transform* inverse);
void AP_FloorResetCanvas(OB_Window* window);
int AP_FloorClearSelection(OB_Window* window);
int AP_FloorPromptBox(OB_Window* window, float ratio, UT_Point* first, UT_Point* second);
void AP_FloorRefreshMenus(OB_Window* window);
void AP_FloorReleaseMenus(OB_Window* window);
int AP_FloorStartScripts(const ZXCommandEntry* commands);
void AP_FloorStopScripts(void);
