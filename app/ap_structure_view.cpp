/*
 * Keeps a tree of a window's sheets, their groups and their object counts per kind, and tells the
 * host when it changes. A model change enters through AP_StructureViewNotify, which rebuilds the
 * tree or merges it with the current model, then sends a request carrying the view. Merging flags
 * nodes as new, changed or stale and frees none; AP_FormatStructureView writes the nodes out with
 * their flags, and AP_AcceptStructureView then drops stale nodes and clears the marks. While the
 * busy flag is set, a refresh is put off through the window data. The pop-up tests and actions
 * work on selected nodes of this same tree.
 */
#include "app/ap_structure_view.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_dialogs.h"
#include "app/ap_group.h"
#include "app/ap_markup.h"
#include "app/ap_object_edit.h"
#include "app/ap_picklist.h"
#include "app/ap_records.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "foundation/ut_error.h"
#include "foundation/ut_list.h"
#include "foundation/wsys.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Masks that pass the change hook, and those a hosted window ignores.
constexpr unsigned kHostedIgnored = 0x0c000000u;
// Compared with the whole mask, so this bit together with another one leads to a merge, not a
// rebuild.
constexpr unsigned kSheetListChanged = 128;

// Row 3 holds 0x82, that is 0x2 | 0x80: cell arrays and tile arrays share one count node, and an
// object of either kind matches it in a mask test.
struct CountSlot {
  int icon;
  unsigned kinds;
};
// Kind bits: callout 0x1, cell array 0x2, arc 0x4, polygon 0x8, polyline
// 0x10, polymarker 0x20, text 0x40, tile array 0x80, symbol 0x200, Bezier
// 0x400. The rows follow the order of OB_ObjectCounts.
constexpr CountSlot kSlots[9] = {{2, 0x4},  {3, 0x1},   {7, 0x400},  {16, 0x82}, {29, 0x20},
                                 {32, 0x8}, {33, 0x10}, {38, 0x200}, {44, 0x40}};

// The pop-up items' enable words; nothing in this system turns them off.
struct Enables {
  int del = 1, target = 1, properties = 1;
};
Enables g_enables;

const OB_KindCount& Slot(const OB_ObjectCounts& c, int slot) {
  // The index is the row number in kSlots. Both arrays must be reordered together, or a count
  // would appear under another kind's icon and mask.
  const OB_KindCount* all[9] = {&c.arc,     &c.callout,  &c.bezier,   &c.image, &c.polymarker,
                                &c.polygon, &c.polyline, &c.instance, &c.text};
  return *all[slot];
}

AP_StructureView* ViewOf(OB_Window* window) {
  // A null window, a window without data and a window without a view all give null, so callers
  // need to test just the result.
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  return data ? static_cast<AP_StructureView*>(data->StructureView) : nullptr;
}

// ---- node lists ----

using NodeLinks =
    UT_InPlaceList<AP_StructureNode, &AP_StructureNode::next, &AP_StructureNode::previous>;

// A node has a single pair of sibling links and can be in one list at a time. These helpers also
// keep the list's count, which linking a node directly would leave wrong.
void Append(AP_StructureNodeList* list, AP_StructureNode* node) {
  NodeLinks::Append(list->head, list->tail, node);
  ++list->count;
}

// Before `at`, or at the end for null.
void InsertBefore(AP_StructureNodeList* list, AP_StructureNode* at, AP_StructureNode* node) {
  NodeLinks::InsertBefore(list->head, list->tail, at, node);
  ++list->count;
}

void Unlink(AP_StructureNodeList* list, AP_StructureNode* node) {
  NodeLinks::Unlink(list->head, list->tail, node);
  --list->count;
}

// Declared ahead because FreeList and FreeNode call each other down the tree.
void FreeNode(AP_StructureNode* node);
void FreeList(AP_StructureNodeList* list) {
  while (AP_StructureNode* n = list->head) {
    // Unlinking first moves head on to the next node, so the loop never reads a freed one.
    Unlink(list, n);
    FreeNode(n);
  }
}
void FreeNode(AP_StructureNode* node) {
  // The caller must have unlinked the node already, as neither its siblings nor the list head are
  // touched here. The model object is left alone; the node merely points at it.
  FreeList(&node->children);
  FreeList(&node->groups);
  std::free(node->label);
  std::free(node);
}

AP_StructureNode* NewNode(AP_StructureView* view, int kind, void* object,
                          AP_StructureNode* parent) {
  // Zeroed memory gives empty child lists and a null label. The parent pointer alone does not put
  // the node in the tree; the caller must still insert it.
  auto* n = static_cast<AP_StructureNode*>(std::calloc(1, sizeof(AP_StructureNode)));
  if (!n) return nullptr;
  n->kind = kind;
  n->object = object;
  n->parent = parent;
  n->view = view;
  n->flags = AP_NODE_NEW;
  return n;
}

// A copy with copies of its children, all marked new.
AP_StructureNode* CopyNode(const AP_StructureNode* from, AP_StructureNode* parent) {
  auto* n = static_cast<AP_StructureNode*>(std::calloc(1, sizeof(AP_StructureNode)));
  if (!n) return nullptr;
  *n = *from;
  // The assignment copied the source's list heads, links and label pointer. They are replaced
  // before anything is appended, since two nodes owning the same children or label would free them
  // twice.
  n->children = {};
  n->groups = {};
  n->next = n->previous = nullptr;
  n->parent = parent;
  // Selection survives a move to another place; the other flags of the source are dropped in
  // favour of the new mark.
  n->flags = (from->flags & AP_NODE_SELECTED) | AP_NODE_NEW;
  n->label = from->label ? strdup(from->label) : nullptr;
  for (AP_StructureNode* c = from->children.head; c; c = c->next)
    if (AP_StructureNode* copy = CopyNode(c, n)) Append(&n->children, copy);
  for (AP_StructureNode* g = from->groups.head; g; g = g->next)
    if (AP_StructureNode* copy = CopyNode(g, n)) Append(&n->groups, copy);
  return n;
}

// ---- labels and icons ----

void Describe(OB_Window* window, int kind, void* object, std::string* label, int* icon) {
  // The target sheet decides the icon for both kinds. A group gets 39 only as the target group of
  // the target sheet; the target group of another sheet keeps 13. The "(R) " prefix goes on sheets
  // that are not writable, never on groups, so a group's label is its plain name.
  OB_Sheet* target = AP_GetTargetSheet(window);
  if (kind == AP_NODE_SHEET) {
    auto* sheet = static_cast<OB_Sheet*>(object);
    const char* name = sheet->properties.name ? sheet->properties.name : "";
    *label = (AP_IsSheetWritable(sheet) ? std::string() : std::string("(R) ")) + name;
    *icon = sheet == target ? 40 : 36;
  } else {
    auto* group = static_cast<OB_Group*>(object);
    *label = group->properties.name ? group->properties.name : "";
    *icon = target && group->sheet == target && AP_GetTargetGroup(target) == group ? 39 : 13;
  }
}

std::string CountLabel(int total, int selected) {
  // With 12 objects of which 3 are selected the label reads "(12, 3)".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "(%d, %d)", total, selected);
  return buffer;
}

void SetLabel(AP_StructureNode* node, const std::string& label) {
  std::free(node->label);
  node->label = strdup(label.c_str());
}

AP_StructureNode* NewCountNode(AP_StructureView* view, AP_StructureNode* parent, int slot,
                               const OB_KindCount& count) {
  AP_StructureNode* n = NewNode(view, AP_NODE_COUNT, nullptr, parent);
  if (!n) return nullptr;
  n->slot = slot;
  n->kindMask = kSlots[slot].kinds;
  n->icon = kSlots[slot].icon;
  n->total = count.total;
  n->selected = count.selected;
  SetLabel(n, CountLabel(count.total, count.selected));
  return n;
}

// Brings the count nodes of a sheet or group node up to the counts.
void MergeCounts(AP_StructureView* view, AP_StructureNode* owner, const OB_ObjectCounts& counts) {
  for (int slot = 0; slot < 9; ++slot) {
    // A kind has a live node only while its total is above zero. A node that turned stale is not
    // revived: if the kind comes back before the tree is accepted, it gets a fresh node.
    const OB_KindCount& c = Slot(counts, slot);
    AP_StructureNode* have = nullptr;
    for (AP_StructureNode* n = owner->children.head; n; n = n->next)
      if (!(n->flags & AP_NODE_STALE) && n->kindMask == kSlots[slot].kinds) have = n;
    if (c.total == 0) {
      if (have) have->flags |= AP_NODE_STALE;
      continue;
    }
    if (have) {
      if (have->total != c.total || have->selected != c.selected) {
        have->total = c.total;
        have->selected = c.selected;
        have->flags |= AP_NODE_CHANGED;
        SetLabel(have, CountLabel(c.total, c.selected));
      }
      continue;
    }
    // Keeps the rows in slot order. With children in slots 0 and 8, a new slot 3 goes before the
    // node of slot 8; with no higher slot, before stays null and the node is appended.
    AP_StructureNode* before = nullptr;
    for (AP_StructureNode* n = owner->children.head; n && !before; n = n->next)
      if (n->slot > slot) before = n;
    if (AP_StructureNode* made = NewCountNode(view, owner, slot, c))
      InsertBefore(&owner->children, before, made);
  }
}

// Merges a list of sheet or group nodes with the current objects in model
// order: nodes of vanished objects and moved nodes turn stale, moved ones
// are copied to their new place, new objects get new nodes; labels and
// icons are brought up to date.
void MergeNodes(AP_StructureView* view, AP_StructureNodeList* list, AP_StructureNode* parent,
                int kind, const std::vector<void*>& objects) {
  // Nodes are matched by object address alone, so a vanished object is never read through its old
  // node.
  const std::unordered_set<void*> current(objects.begin(), objects.end());
  std::vector<AP_StructureNode*> collected;
  for (AP_StructureNode* n = list->head; n; n = n->next) {
    if (n->flags & AP_NODE_STALE) continue;
    if (current.count(n->object))
      collected.push_back(n);
    else
      n->flags |= AP_NODE_STALE;
  }
  // An object's node is the last collected one of that object not yet
  // stale: each object leads to its last collected node, each node to the
  // one of the same object before it. Nodes only ever turn stale here, so
  // a stale node passed once is left out of its object's chain for good.
  std::unordered_map<void*, size_t> lastOf;
  // SIZE_MAX ends a chain, as index 0 is a valid node.
  std::vector<size_t> before(collected.size(), SIZE_MAX);
  for (size_t k = 0; k < collected.size(); ++k) {
    auto [at, added] = lastOf.try_emplace(collected[k]->object, k);
    if (!added) {
      before[k] = at->second;
      at->second = k;
    }
  }
  auto existingOf = [&](void* object) -> AP_StructureNode* {
    const auto last = lastOf.find(object);
    if (last == lastOf.end()) return nullptr;
    // Storing the result back shortens the chain, so repeated lookups of one object do not walk
    // the same stale nodes again.
    size_t k = last->second;
    while (k != SIZE_MAX && (collected[k]->flags & AP_NODE_STALE)) k = before[k];
    last->second = k;
    return k != SIZE_MAX ? collected[k] : nullptr;
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    AP_StructureNode* existing = existingOf(objects[i]);
    // Position i is compared with the nodes collected at the start, not with the growing list.
    // Nodes A, B and objects A, X, B: A stays, X goes in before B, and B, now past the end, is
    // copied to the end while its old node turns stale. The result is A, X, stale B, new B. Stale
    // nodes stay linked, so they still serve as insertion points.
    AP_StructureNode* at = i < collected.size() ? collected[i] : nullptr;
    std::string label;
    int icon = 0;
    Describe(view->window, kind, objects[i], &label, &icon);
    if (existing && existing == at) {
      // A node still marked new gets no changed mark on top; its label and icon are updated all
      // the same.
      if (!(existing->flags & AP_NODE_NEW) &&
          (icon != existing->icon || !existing->label || label != existing->label))
        existing->flags |= AP_NODE_CHANGED;
      SetLabel(existing, label);
      existing->icon = icon;
      continue;
    }
    AP_StructureNode* made =
        existing ? CopyNode(existing, parent) : NewNode(view, kind, objects[i], parent);
    if (!made) continue;
    // Set after the copy succeeded. If memory runs out, the old node stays live in its old place.
    if (existing) existing->flags |= AP_NODE_STALE;
    SetLabel(made, label);
    made->icon = icon;
    InsertBefore(list, at, made);
  }
}

std::vector<void*> ListedSheets(OB_Window* window) {
  std::vector<void*> out;
  OB_Sheet** sheets = nullptr;
  int count = 0;
  // The array is freed here, but the sheets in it belong to the model. A failed listing gives an
  // empty vector, and merging with that turns all sheet nodes stale.
  if (OB_ListWindowSheets(window, &sheets, &count) == 0) {
    for (int i = 0; i < count; ++i) out.push_back(sheets[i]);
    std::free(sheets);
  }
  return out;
}

void MergeTree(AP_StructureView* view) {
  MergeNodes(view, &view->sheets, nullptr, AP_NODE_SHEET, ListedSheets(view->window));
  for (AP_StructureNode* s = view->sheets.head; s; s = s->next) {
    // A stale sheet node may point at a sheet that is gone, so its object must not be passed to
    // the model.
    if (s->flags & AP_NODE_STALE) continue;
    auto* sheet = static_cast<OB_Sheet*>(s->object);
    OB_ObjectCounts totals{};
    OB_GroupCountRow* rows = nullptr;
    int rowCount = 0;
    OB_CountObjectsByKind(sheet, &totals, &rows, &rowCount);
    std::vector<void*> groups;
    for (int i = 0; i < rowCount; ++i) groups.push_back(rows[i].group);
    MergeNodes(view, &s->groups, s, AP_NODE_GROUP, groups);
    MergeCounts(view, s, totals);
    // Each group's rows in order (a group listed twice has two): its first
    // row, and from each row the next of the same group.
    std::unordered_map<void*, int> firstRow;
    std::vector<int> nextRow(static_cast<size_t>(rowCount), -1);
    // Running backwards makes each chain ascend. Rows G, H, G give firstRow G = 0 and nextRow[0] =
    // 2, with -1 ending the chain.
    for (int i = rowCount - 1; i >= 0; --i) {
      auto [at, added] = firstRow.try_emplace(rows[i].group, i);
      if (!added) {
        nextRow[i] = at->second;
        at->second = i;
      }
    }
    for (AP_StructureNode* g = s->groups.head; g; g = g->next) {
      if (g->flags & AP_NODE_STALE) continue;
      const auto first = firstRow.find(g->object);
      for (int i = first != firstRow.end() ? first->second : -1; i >= 0; i = nextRow[i])
        MergeCounts(view, g, rows[i].counts);
    }
    std::free(rows);
  }
}

void Rebuild(AP_StructureView* view) {
  // Unlike a merge, this frees all nodes at once: node pointers held by a caller become invalid,
  // the selection is lost and everything comes back marked new.
  FreeList(&view->sheets);
  MergeTree(view);
}

int SendRequest(AP_StructureView* view, int refresh, int value) {
  WSYS_HostRequestRecord request{view->window, AP_STRUCTURE_VIEW_REQUEST, value, view};
  // The host may call back into this code during the request. With busy set, a refresh from there
  // is deferred instead of merging the tree and sending a second request inside the first.
  view->busy = 1;
  const int result = refresh ? WSYS_HostRefreshRequest(&request) : WSYS_HostRequest(&request);
  view->busy = 0;
  return result;
}

void AddPopupItem(AP_StructureView* view, const char* label, AP_StructureAction action,
                  AP_StructureTest test) {
  // The array has room for three items and is not checked here. If the label cannot be copied the
  // count stays, so the next item reuses the slot.
  AP_StructurePopupItem& item = view->popup[view->popupCount];
  item.label = strdup(label);
  item.action = action;
  item.test = test;
  if (item.label) ++view->popupCount;
}

// The selected nodes in tree order.
std::vector<AP_StructureNode*> Selected(AP_StructureView* view) {
  std::vector<AP_StructureNode*> out;
  auto visit = [&](AP_StructureNodeList& list, auto& self) -> void {
    for (AP_StructureNode* n = list.head; n; n = n->next) {
      // Skips the whole subtree of a stale node. Each node comes before its descendants and count
      // nodes before groups, an order AP_StructureTestProperties depends on.
      if (n->flags & AP_NODE_STALE) continue;
      if (n->flags & AP_NODE_SELECTED) out.push_back(n);
      self(n->children, self);
      self(n->groups, self);
    }
  };
  visit(view->sheets, visit);
  return out;
}

OB_Sheet* NodeSheet(const AP_StructureNode* n) {
  while (n && n->kind != AP_NODE_SHEET) n = n->parent;
  return n ? static_cast<OB_Sheet*>(n->object) : nullptr;
}

}  // namespace

int AP_StructureViewNotify(OB_Window* window, OB_Object* object, unsigned mask) {
  if (AP_GetQuiet() == 1) return 0;
  if ((mask & AP_STRUCTURE_VIEW_EVENTS) == 0) return 0;
  AP_StructureView* view = ViewOf(window);
  if (!view || !view->shown) return 0;
  AP_WindowData* data = AP_GetWindowData(window);
  if ((mask & kHostedIgnored) && data->Hosted) return 0;
  // Stored before the request goes out, because the request hands the view to the host.
  view->lastObject = object;
  if (mask == kSheetListChanged) return AP_ShowStructureView(window, 1);
  return AP_RefreshStructureView(view);
}

AP_StructureView* AP_CreateStructureView(OB_Window* window) {
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data) return nullptr;
  // Calling it again returns the same view. A new one starts hidden, so notifications do nothing
  // until it is shown.
  if (data->StructureView) return static_cast<AP_StructureView*>(data->StructureView);
  auto* view = static_cast<AP_StructureView*>(std::calloc(1, sizeof(AP_StructureView)));
  if (!view) return nullptr;
  view->window = window;
  // If this allocation fails the view is still made, with popupCount 0 and no menu items.
  view->popup = static_cast<AP_StructurePopupItem*>(std::calloc(3, sizeof(AP_StructurePopupItem)));
  if (view->popup) {
    AddPopupItem(view, "Delete", AP_StructureDeleteGroups, AP_StructureTestDelete);
    AddPopupItem(view, "Make Target", AP_StructureMakeTarget, AP_StructureTestMakeTarget);
    AddPopupItem(view, "Properties...", AP_StructureProperties, AP_StructureTestProperties);
  }
  data->StructureView = view;
  return view;
}

AP_StructureView* AP_GetStructureView(OB_Window* window) {
  return ViewOf(window);
}

int AP_ShowStructureView(OB_Window* window, int show) {
  AP_StructureView* view = ViewOf(window);
  if (!view) return 0;
  AP_SetDisplayStructureView(show ? 1 : 0);
  view->shown = show ? 1 : 0;
  if (show) {
    // Showing always starts from a fresh tree, even when the view is already visible. requestKind
    // is set before the request that carries the view. Hiding keeps the tree and just informs the
    // host.
    view->requestKind = 1;
    view->busy = 1;
    Rebuild(view);
    view->busy = 0;
    SendRequest(view, 0, 0);
  } else {
    view->requestKind = 0;
    SendRequest(view, 1, 1);
  }
  return 1;
}

int AP_RefreshStructureView(AP_StructureView* view) {
  if (!view) return 0;
  AP_WindowData* data = AP_GetWindowData(view->window);
  // Tested before the deferral, so a hidden view leaves no deferred refresh behind.
  if (!view->shown) return 0;
  if (AP_GetScriptCapture() || view->busy) {
    if (data) data->DeferredStructureView = 1;
    return 0;
  }
  view->requestKind = 0;
  view->busy = 1;
  MergeTree(view);
  view->busy = 0;
  SendRequest(view, 1, 0);
  return 1;
}

void AP_RunDeferredStructureRefresh(OB_Window* window) {
  AP_StructureView* view = ViewOf(window);
  if (!view) return;
  // A deferred pass can stand for several changes, so the object of the latest one no longer
  // describes it.
  view->lastObject = nullptr;
  if (view->shown) AP_RefreshStructureView(view);
}

int AP_IsStructureViewShown(OB_Window* window) {
  AP_StructureView* view = ViewOf(window);
  return view ? view->shown : 0;
}

void AP_SetStructureViewShown(OB_Window* window, int value) {
  // Sets the flag alone: no rebuild and no request, unlike AP_ShowStructureView.
  if (AP_StructureView* view = ViewOf(window)) view->shown = value;
}

int AP_IsStructureViewBusy(OB_Window* window) {
  AP_StructureView* view = ViewOf(window);
  return view ? view->busy : 0;
}

// ---- pop-up menu ----

int AP_StructureTestDelete(AP_StructureNode** nodes, int count, int* disabled) {
  // The three tests share one contract: the result says whether the item applies to these nodes,
  // and the optional disabled flag says whether it is greyed out. An action needs a result of 1
  // and disabled 0.
  if (disabled) *disabled = 0;
  if (!nodes || count <= 0) return 0;
  for (int i = 0; i < count; ++i)
    if (!nodes[i] || nodes[i]->kind != AP_NODE_GROUP) return 0;
  if (disabled) *disabled = g_enables.del == 0;
  return 1;
}

int AP_StructureTestMakeTarget(AP_StructureNode** nodes, int count, int* disabled) {
  if (disabled) *disabled = 0;
  if (!nodes || count != 1 || !nodes[0]) return 0;
  AP_StructureNode* n = nodes[0];
  if (n->kind != AP_NODE_SHEET && n->kind != AP_NODE_GROUP) return 0;
  OB_Window* window = n->view ? n->view->window : nullptr;
  OB_Sheet* target = window ? AP_GetTargetSheet(window) : nullptr;
  int off = 0;
  if (n->kind == AP_NODE_SHEET)
    off = n->object == target;
  else
    off = (target && AP_GetTargetGroup(target) == n->object) || g_enables.target == 0;
  if (disabled) *disabled = off;
  return 1;
}

int AP_StructureTestProperties(AP_StructureNode** nodes, int count, int* disabled) {
  if (disabled) *disabled = 1;
  if (!nodes || count <= 0) return 0;
  for (int i = 0; i < count; ++i)
    if (!nodes[i] || nodes[i]->kind == AP_NODE_SHEET) return 0;
  bool enabled = false;
  if (count == 1 && nodes[0]->kind == AP_NODE_GROUP) {
    enabled = true;
  } else {
    // A count node with selected objects must come before any group node.
    for (int i = 0; i < count; ++i) {
      if (nodes[i]->kind == AP_NODE_GROUP) break;
      if (nodes[i]->kind == AP_NODE_COUNT && nodes[i]->selected > 0) {
        enabled = true;
        break;
      }
    }
  }
  if (disabled) *disabled = !enabled || g_enables.properties == 0;
  return 1;
}

int AP_StructureDeleteGroups(AP_StructureView* view) {
  if (!view) return 0;
  std::vector<AP_StructureNode*> nodes = Selected(view);
  int disabled = 0;
  // An empty selection is turned down by the test itself, which checks the count before reading
  // any node.
  if (!AP_StructureTestDelete(nodes.data(), static_cast<int>(nodes.size()), &disabled) || disabled)
    return 0;
  // The names are taken first: deleting refreshes the tree under us.
  std::vector<std::pair<OB_Sheet*, std::string>> targets;
  for (AP_StructureNode* n : nodes) {
    auto* group = static_cast<OB_Group*>(n->object);
    // The label serves as the group name, as it was at the last merge. Sheet and name are enough
    // for the deletion, so no node is read after this loop.
    targets.emplace_back(NodeSheet(n), n->label ? n->label : "");
    (void)group;
  }
  for (auto& [sheet, name] : targets) {
    // Stops at the first failure; groups deleted before it stay deleted.
    if (AP_DeleteGroup(sheet, name.c_str())) continue;
    const char* text = "An error occurred trying to delete this group.";
    if (UT_LastError == 12004)
      text =
          "This group does not exist.  The structure view\nis out of date and should be refreshed.";
    else if (UT_LastError == 12050)
      text = "The target group cannot be deleted.";
    AP_ShowMessage(view->window, text, "Delete Group", 1);
    return 0;
  }
  return 1;
}

int AP_StructureMakeTarget(AP_StructureView* view) {
  if (!view) return 0;
  std::vector<AP_StructureNode*> nodes = Selected(view);
  int disabled = 0;
  if (!AP_StructureTestMakeTarget(nodes.data(), static_cast<int>(nodes.size()), &disabled) ||
      disabled)
    return 0;
  // The test passes only for exactly one node, so index 0 exists.
  AP_StructureNode* n = nodes[0];
  OB_Sheet* sheet = NodeSheet(n);
  if (sheet != AP_GetTargetSheet(view->window)) return 1;
  const int refresh = AP_WindowAllowsAuthoring(view->window);
  if (n->kind == AP_NODE_GROUP) {
    auto* group = static_cast<OB_Group*>(n->object);
    return AP_SetTargetGroup(view->window, group->properties.name, refresh);
  }
  char* name = nullptr;
  AP_GetTargetGroupName(sheet, &name);
  const int ok = AP_SetTargetGroup(view->window, name, refresh);
  std::free(name);
  return ok;
}

int AP_StructureProperties(AP_StructureView* view) {
  if (!view) return 0;
  std::vector<AP_StructureNode*> nodes = Selected(view);
  int disabled = 0;
  if (!AP_StructureTestProperties(nodes.data(), static_cast<int>(nodes.size()), &disabled) ||
      disabled)
    return 0;
  if (nodes.size() == 1 && nodes[0]->kind == AP_NODE_GROUP) return 1;
  // Per owner (a sheet for objects in no group, else the group), the kinds
  // of its selected count nodes.
  std::vector<std::pair<AP_StructureNode*, unsigned>> owners;
  for (AP_StructureNode* n : nodes) {
    // Selected group nodes among the count nodes are passed over. The counts for arcs (0x4) and
    // text (0x40) under one sheet become a single owner entry with mask 0x44.
    if (n->kind != AP_NODE_COUNT || !n->parent) continue;
    bool merged = false;
    for (auto& [owner, mask] : owners)
      if (owner == n->parent) {
        mask |= n->kindMask;
        merged = true;
      }
    if (!merged) owners.emplace_back(n->parent, n->kindMask);
  }
  OB_Object** selected = nullptr;
  const int count = AP_GetSelectedObjects(view->window, 2, &selected);
  std::vector<OB_Object*> chosen;
  for (int i = 0; i < count; ++i) {
    OB_Object* o = selected[i];
    OB_Group* group = OB_ObjectGroup(o);
    OB_Sheet* sheet = OB_OwnerSheetOfRecord(o);
    // Translates the object's kind into the bits of kSlots. A kind not listed gives 0, which
    // matches no mask and leaves the object out.
    const unsigned bit = o->kind == 4    ? 0x1
                         : o->kind == 5  ? 0x2
                         : o->kind == 6  ? 0x4
                         : o->kind == 14 ? 0x8
                         : o->kind == 7  ? 0x10
                         : o->kind == 8  ? 0x20
                         : o->kind == 9  ? 0x40
                         : o->kind == 10 ? 0x80
                         : o->kind == 15 ? 0x200
                         : o->kind == 16 ? 0x400
                                         : 0;
    for (auto& [owner, mask] : owners) {
      // A group owner takes its own members. A sheet owner takes only objects on it that are in no
      // group, so a sheet's count node does not pull in grouped objects.
      const bool match =
          owner->kind == AP_NODE_GROUP ? owner->object == group : !group && owner->object == sheet;
      if (match && (mask & bit)) chosen.push_back(o);
    }
  }
  std::free(selected);
  if (chosen.empty()) return 1;
  auto* record = static_cast<AP_ChangeObjectRecord*>(std::calloc(1, sizeof(AP_ChangeObjectRecord)));
  if (!record) return 0;
  const int changed =
      AP_ChangeObjects(view->window, static_cast<int>(chosen.size()), chosen.data(), 0, record);
  std::free(record);
  return changed > 0 ? 1 : 0;
}

// ---- the tree for a host ----

int AP_FormatStructureView(const AP_StructureView* view, char** text, int* length) {
  // On success the caller owns the block and must free it; on failure text and length are left
  // untouched.
  if (!view || !text || !length) return 0;
  std::string out;
  auto visit = [&](const AP_StructureNodeList& list, int depth, auto& self) -> void {
    for (const AP_StructureNode* n = list.head; n; n = n->next) {
      char head[64];
      // Each entry is depth, kind, flags, icon and label, closed by a zero byte. Labels may
      // contain spaces, so a reader takes four numbers and then everything up to the zero. Stale
      // nodes are written too, with their flag showing that they are to go.
      std::snprintf(head, sizeof head, "%d %d %u %d ", depth, n->kind, n->flags, n->icon);
      out += head;
      out += n->label ? n->label : "";
      out += '\0';
      self(n->children, depth + 1, self);
      self(n->groups, depth + 1, self);
    }
  };
  visit(view->sheets, 0, visit);
  // One extra byte closes the block and is not counted in the length. An empty tree therefore
  // gives length 0 and a valid block.
  char* block = static_cast<char*>(std::malloc(out.size() + 1));
  if (!block) return 0;
  std::memcpy(block, out.data(), out.size());
  block[out.size()] = '\0';
  *text = block;
  *length = static_cast<int>(out.size());
  return 1;
}

void AP_AcceptStructureView(AP_StructureView* view) {
  if (!view) return;
  auto sweep = [](AP_StructureNodeList& list, auto& self) -> void {
    for (AP_StructureNode* n = list.head; n;) {
      // Read before the node may be freed. Freeing a stale node takes its whole subtree along, so
      // there is no descent into it.
      AP_StructureNode* next = n->next;
      if (n->flags & AP_NODE_STALE) {
        Unlink(&list, n);
        FreeNode(n);
      } else {
        // The selected flag is kept; only the marks of past merges are cleared, so the next merge
        // reports just what is new since then.
        n->flags &= ~(AP_NODE_NEW | AP_NODE_CHANGED);
        self(n->children, self);
        self(n->groups, self);
      }
      n = next;
    }
  };
  sweep(view->sheets, sweep);
}

void AP_FreeStructureView(AP_StructureView* view) {
  if (!view) return;
  FreeList(&view->sheets);
  // Only counted slots own a label; with no popup array the count is 0 and the loop does not run.
  for (int i = 0; i < view->popupCount; ++i) std::free(view->popup[i].label);
  std::free(view->popup);
  std::free(view);
}

void AP_UpdateWindowClipBox(OB_Window* window) {
  // Without an application-core record a window has no drawing context
  // whose clip box could change.
  (void)window;
}

void AP_InstallWindowSystemServices(void) {
  // The values are matched to the record's fields by position, so their order must follow its
  // declaration. This hands the window system AP_StructureViewNotify as its change hook.
  const WSYS_AppServices services{AP_GetBatch, AP_GetDisplayModifications, AP_SetModalDialogName,
                                  AP_StructureViewNotify, AP_UpdateWindowClipBox};
  WSYS_SetAppServices(&services);
}
