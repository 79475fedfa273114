// Change notices of a window's structure view and the window's metafile clip
// box, as the window-system notices pass them on.
#pragma once

struct OB_Object;
struct OB_Window;

// Event-mask bits that concern the structure view.
enum : unsigned { AP_STRUCTURE_VIEW_EVENTS = 0x2eb3db88u };

// Change hook of the structure view: 1 at once while Quiet is set; 0 when the
// mask holds no structure-view event or the window has no structure view.
int AP_StructureViewNotify(OB_Window* window, OB_Object* object, unsigned mask);

// Sets the clip box of the window's drawing context from its sheets' metafile
// clip rectangles; nothing for a window without an application-core record.
void AP_UpdateWindowClipBox(OB_Window* window);

// Gives the window-system hook functions the state and notices they consult.
// Called once at start-up.
void AP_InstallWindowSystemServices(void);
