// The interactive zoom tool: a wire frame of the drawing's outlines that
// zoom steps scale about the anchor and pointer motion pushes towards the
// pointer, applied to the view as it goes and repainted at the end.
#pragma once

struct OB_Window;

enum {
  AP_ZOOM_TOOL_START_OR_FINISH = 0,
  AP_ZOOM_TOOL_IGNORED = 1,
  AP_ZOOM_TOOL_IN = 2,
  AP_ZOOM_TOOL_OUT = 3,
  AP_ZOOM_TOOL_MOTION = 4,
};

// One event of the tool at a device point; 1 handled, 0 when the window has
// no record or view.
int AP_InteractiveZoomEvent(OB_Window* window, int code, int x, int y, int spare);
// Motion passes run by the last motion event (tests and read-outs).
int AP_GetZoomMotionPasses(void);
