// The structure view of a window: a tree of its sheets, their groups and,
// below both, per-kind object counts, kept by the application core and
// merged with the model after each change for a host that draws it. Nodes
// carry flags the host reads (new, changed, stale) and one it sets
// (selected); stale nodes stay until the host has taken the tree.
#pragma once

struct OB_Object;
struct OB_Window;
struct AP_StructureNode;
struct AP_StructureView;

// Event-mask bits that concern the structure view.
enum : unsigned { AP_STRUCTURE_VIEW_EVENTS = 0x2eb3db88u };

// Node kinds and flag bits.
enum : int {
  AP_NODE_SHEET = 0,
  AP_NODE_GROUP = 1,
  AP_NODE_COUNT = 3,
};
enum : unsigned {
  AP_NODE_SELECTED = 1,
  AP_NODE_NEW = 2,
  AP_NODE_STALE = 4,
  AP_NODE_CHANGED = 8,
};
// The host request code of the structure view.
enum : int { AP_STRUCTURE_VIEW_REQUEST = 17 };

struct AP_StructureNodeList {
  AP_StructureNode* head;
  AP_StructureNode* tail;
  int count;
};

struct AP_StructureNode {
  int kind;
  AP_StructureNodeList children;  // count nodes
  int slot;                       // count nodes: slot index, kinds, counts
  unsigned kindMask;
  int total;
  int selected;
  AP_StructureNodeList groups;  // sheet nodes: group nodes
  unsigned flags;
  void* object;  // sheet or group
  char* label;   // owned
  int icon;
  AP_StructureNode* next;
  AP_StructureNode* previous;
  AP_StructureNode* parent;
  int spare;
  AP_StructureView* view;
};

typedef int (*AP_StructureAction)(AP_StructureView* view);
typedef int (*AP_StructureTest)(AP_StructureNode** nodes, int count, int* disabled);
struct AP_StructurePopupItem {
  char* label;  // owned
  AP_StructureAction action;
  AP_StructureTest test;
};

struct AP_StructureView {
  OB_Window* window;
  AP_StructureNodeList sheets;
  AP_StructurePopupItem* popup;  // owned, popupCount entries
  int popupCount;
  int requestKind;  // 1 rebuild, 0 refresh
  int shown;
  int busy;  // while 1, refreshes are deferred
  OB_Object* lastObject;
};

// Change hook: 0 while Quiet, for masks without a structure-view event, for
// a window without a shown view, and for masks with a bit of 0x0c000000 on a
// hosted window. Mask 128 shows and rebuilds the view, others refresh it.
int AP_StructureViewNotify(OB_Window* window, OB_Object* object, unsigned mask);

// Gives the window a structure view (hidden, empty); the window's record
// owns it. Null without a record or memory; an existing view is returned.
AP_StructureView* AP_CreateStructureView(OB_Window* window);
AP_StructureView* AP_GetStructureView(OB_Window* window);
// Show: rebuilds the tree and sends the host request 17; hide: sends the
// refresh request with value 1. Both set DisplayStructureView. 1 ok.
int AP_ShowStructureView(OB_Window* window, int show);
// Merges the tree with the model and sends the refresh request with value
// 0; 0 (and the window marked for a refresh after the script) while a
// script captures replies or the view is busy, 0 when it is not shown.
int AP_RefreshStructureView(AP_StructureView* view);
// After a script: forgets the last notified object and refreshes a shown
// view.
void AP_RunDeferredStructureRefresh(OB_Window* window);
int AP_IsStructureViewShown(OB_Window* window);
void AP_SetStructureViewShown(OB_Window* window, int value);
int AP_IsStructureViewBusy(OB_Window* window);

// Pop-up menu: "Delete", "Make Target", "Properties...".
int AP_StructureDeleteGroups(AP_StructureView* view);
int AP_StructureMakeTarget(AP_StructureView* view);
int AP_StructureProperties(AP_StructureView* view);
int AP_StructureTestDelete(AP_StructureNode** nodes, int count, int* disabled);
int AP_StructureTestMakeTarget(AP_StructureNode** nodes, int count, int* disabled);
int AP_StructureTestProperties(AP_StructureNode** nodes, int count, int* disabled);

// The tree as records for a host, one per node in tree order, each
// "DEPTH KIND FLAGS ICON LABEL" ended by a NUL byte; a new block (free()) and
// its length. 0 without memory.
int AP_FormatStructureView(const AP_StructureView* view, char** text, int* length);
// The host has taken the tree: stale nodes go, new and changed flags clear.
void AP_AcceptStructureView(AP_StructureView* view);
void AP_FreeStructureView(AP_StructureView* view);

// Sets the clip box of the window's drawing context from its sheets' metafile
// clip rectangles; nothing for a window without an application-core record.
void AP_UpdateWindowClipBox(OB_Window* window);

// Gives the window-system hook functions the state and notices they consult.
// Called once at start-up.
void AP_InstallWindowSystemServices(void);
