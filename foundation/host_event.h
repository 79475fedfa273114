// An event for the page that embeds the drawing: hotspot and group pointer
// events and cursor moves, built by the application core and handed to the
// window system's host-event operation (WSYS_PostHotspotEvent), which owns
// it only during the call.
#pragma once

struct OB_Window;

// Event ids: 0 cursor enter, 1 button-1 release, 2 cursor exit, 3 mouse
// move (data: two floats {x, y} in page units), 4 button-1 press, 5 group
// enter, 6 group exit, 7 group button-1 press, 8 group button-1 release,
// 9 group button-2 press, 10 group button-2 release.
struct HostEvent {
  int id;
  void* data;          // id 3: float[2]; other ids: the first text
  const char* second;  // or null
  const char* third;   // or null
  OB_Window* window;   // the window the event belongs to
};
