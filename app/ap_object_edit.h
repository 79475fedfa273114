// The application core's object edits used by the command layer: the
// changeobject argument record, changing symbol instances with undo,
// deleting objects with undo, the target container test, and describing one
// object for the queryobject command.
#pragma once

#include <cstdint>

#include "model/ob_attr.h"
#include "model/ob_kinds.h"

struct OB_Group;
struct OB_Object;
struct OB_Window;

// A value block of the change record: given (bit 8 of the flags) with its
// value and the range it must lie in.
enum { AP_CHANGE_GIVEN = 0x100 };
struct AP_ChangeValue {
  int flags;
  float value, minimum, maximum;
};

struct AP_ImageChange {
  int flags;  // AP_CHANGE_GIVEN
  int value;
};

struct AP_ChangeObjectRecord {
  // Text, edge and fill parts.
  OB_TextAttributes text;
  uint32_t textMask;
  char newText[1024];  // empty: unchanged
  OB_LineAttributes line;
  uint32_t lineMask;
  char lineEndSymbol[256];  // line-end symbol name, loaded when applied
  int endsFromSelection;
  OB_FillAttributes fill;
  uint32_t fillMask;
  char textColor[256], lineColor[256], fillColor[256], fontName[256], patternName[256];
  // Symbol parts.
  int symbolGiven;  // any symbol option given
  AP_ChangeValue x, y, xScale, yScale, rotation;
  int propertyFlags;
  char propertyName[256];  // binds the instance's library to a group property
  int colorFlags;
  char colorName[256];
  int rgbFlags;
  unsigned char rgb[3];
  // Image parts: compression, height, width, transparency, transparent colour.
  AP_ImageChange compression, transparency;
  AP_ChangeValue imageHeight, imageWidth;
  int transColorFlags;
  unsigned char transColor[3];
  // The new object name; empty: unchanged.
  char name[256];
};

void AP_InitChangeObjectRecord(AP_ChangeObjectRecord* record);
// Moves, scales, turns and recolours the instances as the record says, with
// an undo step when `undo` is 1; repaints what changed. 1 ok.
int AP_ApplySymbolChange(OB_Window* window, AP_ChangeObjectRecord* record, OB_Object** instances,
                         int count, int undo);
// Deletes |count| objects, unselecting each first for a positive count, in
// one undo step (the first entry with `undoMode`); repaints. 1.
int AP_DeleteObjects(OB_Window* window, int count, OB_Object** objects, int undoMode);
// Clears the object's entries in its sheet's object list, then deletes it; 1 ok.
int AP_DeleteObject(OB_Object* object);
int AP_HasTargetContainer(OB_Window* window);

// Object classes of the description.
enum {
  AP_CLASS_NONE = 0,
  AP_CLASS_ARC = 1,
  AP_CLASS_BEZIER = 2,
  AP_CLASS_CALLOUT = 3,
  AP_CLASS_CELL_ARRAY = 4,
  AP_CLASS_POLYGON = 5,
  AP_CLASS_POLYLINE = 6,
  AP_CLASS_POLYMARKER = 7,
  AP_CLASS_SYMBOL = 8,
  AP_CLASS_TEXT = 9,
  AP_CLASS_TILE_ARRAY = 10,
};

// One object described: its class, group and attribute bundles with the
// masks of what it has. The bundles are shallow copies of the object's own,
// valid while the object is unchanged.
struct AP_ObjectDescription {
  int objectClass;
  OB_Group* group;
  OB_LineAttributes line;
  uint32_t lineMask;
  OB_FillAttributes fill;
  uint32_t fillMask;
  OB_TextAttributes text;
  uint32_t textMask;
  OB_CalloutAttributes callout;
  uint32_t calloutMask;
  OB_SymbolAttributes symbol;
  uint32_t symbolMask;
  const OB_ArcGeometry* arc;
  uint32_t arcMask;
  const OB_PolylineGeometry* polyline;  // polyline points, or a callout's leader
  uint32_t polylineMask;
  const OB_TextContent* content;
  uint32_t contentMask;
  const HV_SymbolInstanceObject* instance;
  uint32_t instanceMask;
  const HV_CellArrayObject* cells;
  char name[256];
};

struct AP_QueryObjectRequest {
  OB_Object* object;
  float* boxMin;  // two floats each, window coordinates
  float* boxMax;
  AP_ObjectDescription* description;
};
// 1 for the eleven drawable kinds, else 0 (class 0).
int AP_QueryObjectProperties(const AP_QueryObjectRequest* request);
