// The window event toolkit: one record per native window that events are
// read from, window messages translated into toolkit events, handlers by
// event mask, and the modal loop that waits for the next wanted event while
// every other message is dispatched as usual.
#pragma once

#include <cstdint>

struct EVT_Window;
struct EVT_Event;

// Event types.
enum {
  EVT_NONE = 0,
  EVT_CANCEL = 1,
  EVT_MOTION = 3,
  EVT_BUTTON_PRESS = 4,
  EVT_BUTTON_RELEASE = 5,
  EVT_KEY_PRESS = 6,
  EVT_KEY_RELEASE = 7,
  EVT_ENTER = 8,
  EVT_LEAVE = 9,
  EVT_CLOSE = 10,
  EVT_DOUBLE_CLICK = 12,
  EVT_FILTER_END = 13,
  EVT_WHEEL_BACKWARD = 14,
  EVT_WHEEL_FORWARD = 15,
  EVT_MIDDLE_PRESS = 16,
  EVT_MIDDLE_RELEASE = 17,
};

// Mask bit of merged motion: with it a mask takes motion events and queued
// mouse moves are merged into the newest.
constexpr unsigned EVT_MOTION_COMPRESS = 0x800;

// Private messages a window can post to its running loop.
constexpr unsigned EVT_MSG_CANCEL = 3024;
constexpr unsigned EVT_MSG_CROSSING = 3025;

// What a read operation answers to turn its event into a cancel.
constexpr int EVT_READ_CANCELLED = -1234;

struct EVT_Event {
  int type;
  int state;   // 1 a button held, 2 caps lock, 12 shift, 16 control
  int button;  // 1 left, 2 middle, 3 right
  int x, y;    // client pixels of the loop's window
  int time;
  EVT_Window* window;
  void* nativeWindow;
  int message;
  unsigned char character;
  int key;
  int aborted;
};

typedef int (*EVT_Handler)(EVT_Window* window, EVT_Event* event, void* data);
typedef int (*EVT_Filter)(EVT_Window* window, EVT_Event* event, void* data);

struct EVT_Operations {
  int (*read)(EVT_Window* window, unsigned mask, unsigned otherMask, unsigned dispatchMask,
              EVT_Event* event);
  void (*destroy)(EVT_Window* window);
  void* (*eventWindow)(EVT_Window* window, EVT_Event* event);
  int (*modifierState)(EVT_Window* window);
  void (*peek)(EVT_Window* window, EVT_Event* event, int wait);
  void (*requestExit)(EVT_Window* window);
};

struct EVT_HandlerNode {
  EVT_HandlerNode* next;
  EVT_HandlerNode* previous;
  unsigned mask;
  EVT_Handler handler;
  void* data;
};

struct EVT_HandlerList {
  EVT_HandlerNode* head;
  EVT_HandlerNode* tail;
  int count;
};

struct EVT_Window {
  EVT_Window* next;
  EVT_Window* previous;
  const EVT_Operations* operations;
  void** nativeHolder;  // owned cell holding the native window
  EVT_HandlerList handlers;
  EVT_HandlerList running;
  void* eventFilterData;
  EVT_Filter eventFilter;
  void* dispatchFilterData;
  EVT_Filter dispatchFilter;
  int loopRunning;  // 1 while the modal loop runs for this record
  int exitRequest;  // 1 when the running loop is asked to return
  // Loops and handler walks still using the record; a record destroyed
  // meanwhile is only marked and freed when the last of them unwinds.
  int users;
  int destroyed;
};

struct EVT_WindowList {
  EVT_Window* head;
  EVT_Window* tail;
  int count;
  int initialised;
};

// 0 with a zero-filled record linked at the end of the list, 1 without memory.
int EVT_NewWindow(EVT_Window** out);
// 0 with a record of the native window and the window-system operations,
// 1 without memory (the output cleared).
int EVT_CreateWindow(void* nativeWindow, EVT_Window** out);
// Unlinks the record, frees its handlers, lets go of its native window and
// frees it; a record whose loop or handlers still run is freed when they
// return, and its loop is asked to return. Never posts anything to the
// native window, which may outlive the record.
void EVT_DestroyWindow(EVT_Window* window);
void EVT_LinkWindow(EVT_Window* window);
void EVT_UnlinkWindow(EVT_Window* window);
EVT_WindowList* EVT_GetWindowList(void);
// The native window of a record; null once the record is destroyed.
void* EVT_GetNativeWindow(const EVT_Window* window);

// 0, 1 without memory; appended at the end.
int EVT_AddHandler(EVT_Window* window, unsigned mask, EVT_Handler handler, void* data);
EVT_Window* EVT_SetEventFilter(EVT_Window* window, EVT_Filter filter, void* data,
                               EVT_Filter* previous, void** previousData);
EVT_Window* EVT_SetDispatchFilter(EVT_Window* window, EVT_Filter filter, void* data,
                                  EVT_Filter* previous, void** previousData);

// Waits for the next wanted event of the window; 0.
int EVT_ReadEvent(EVT_Window* window, unsigned mask, unsigned otherMask, unsigned dispatchMask,
                  EVT_Event* event);
int EVT_RunModalLoop(EVT_Window* window, unsigned mask, unsigned otherMask, unsigned dispatchMask,
                     EVT_Event* event);
// The waiting message as an event of the window it belongs to (type 0 with
// nothing waiting); with wait, first waits for one.
void EVT_PeekEvent(EVT_Window* window, EVT_Event* event, int wait);
// 1 when the message is no toolkit event (or ends the loop), 0 for an event.
// `nativeHolder` holds the loop window's native window (the reference of
// positions and of key characters).
struct MSG;
int EVT_TranslateMessage(void* const* nativeHolder, const MSG* message, EVT_Event* event);
// 1 when at least one handler ran.
int EVT_DispatchToHandlers(EVT_Window* window, EVT_Event* event);

void EVT_RequestExit(EVT_Window* window);
void* EVT_GetEventWindow(EVT_Window* window, EVT_Event* event);
int EVT_GetModifierState(EVT_Window* window);

int EVT_GetInterruptible(void);
void EVT_SetInterruptible(int flag);
int EVT_GetInterruptRequest(void);
void EVT_SetInterruptRequest(int flag);
// Forgets the remembered key character and the pointer-inside flag (tests,
// restarts).
void EVT_ResetInputState(void);

// Waits on the queue at most `milliseconds` for input: 1 as soon as a key
// or mouse message, a close or a quit request is waiting (left in the
// queue), 0 when the time ran out. Every other message is dispatched while
// it waits, so windows keep painting.
int EVT_WaitForInput(int milliseconds);
