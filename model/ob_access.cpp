// Text and callout accessors, callout placement, polygon rotation snapping,
// hotspot properties and the application-level accessors.
#include "model/ob_access.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fonts/font_list.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_extent.h"
#include "model/ob_group.h"
#include "model/ob_hotspot.h"
#include "model/ob_metafile.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Distance of a callout's text from its leader end, in text heights.
constexpr float kTextGap = 0.3f;

// Anchors a callout takes when it is not centred: the left half, or the
// right half for a text that lies left of its leader.
int SideAnchor(int anchor) {
  // Anchors 6 to 8 map to 7 and every other value to 1, so a centred 4 also ends up in the left
  // half.
  return anchor >= 6 && anchor <= 8 ? 7 : 1;
}

// Sets the anchor and derives both alignments from it in one step, because the three fields
// describe one position and must not drift apart.
void SetAnchor(OB_TextAttributes& text, int anchor) {
  text.anchor = anchor;
  OB_AnchorToAlignment(anchor, &text.hAlign, &text.vAlign);
}

bool Finite(const UT_Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// The text attributes of a text or callout object; null for other kinds.
OB_TextAttributes* TextBundleOf(OB_Object* o) {
  // A text keeps its attributes inside the object record, while a callout keeps them in a separate
  // block behind record.heap. A callout without that block therefore yields null, which callers
  // have to test.
  if (o->kind == OB_KIND_TEXT) return &o->record.text.attributes;
  if (o->kind == OB_KIND_CALLOUT && o->record.heap)
    return &static_cast<HV_CalloutObject*>(o->record.heap)->text;
  return nullptr;
}

// The centre-text property of the window showing the sheet; off without one.
int CentreText(OB_Sheet* sheet) {
  return sheet && sheet->window && sheet->window->properties.centerText ? 1 : 0;
}

}  // namespace

// ---- callout placement -----------------------------------------------------

void OB_PlaceCalloutTextAtLeaderEnd(HV_CalloutObject* c) {
  // The last two leader points give the direction in which the text is pushed, so a leader with
  // fewer than two points is left as it is.
  if (!c || !c->leader.points || c->leader.npoints < 2) return;
  const OB_Point* pts = c->leader.points;
  const int n = c->leader.npoints;
  // The null last argument means no anchor is handed back, so the attributes keep theirs. The
  // extent is not recomputed here; the caller does that.
  OB_PlaceCalloutText(&pts[n - 2], &pts[n - 1], kTextGap * c->text.height, &c->content.location,
                      nullptr);
}

// Works on the last leader segment. Centred, the text stays and the leader is cut at its box;
// otherwise the leader is drawn to the text location and the text is then pushed past it. Both
// ways finish with a fresh extent.
void OB_PlaceCalloutLeader(HV_CalloutObject* c, int centred) {
  if (!c || !c->leader.points || c->leader.npoints < 2) return;
  const float h = c->text.height;
  const int n = c->leader.npoints;
  // A reference into the leader's own array: writing to it moves the leader.
  OB_Point& last = c->leader.points[n - 1];
  const OB_Point& from = c->leader.points[n - 2];
  if (centred) {
    // A temporary text object lets the text extent routine measure the callout's text alone,
    // without the leader. It borrows the callout's content and attributes, so nothing in it is
    // freed here.
    HV_TextObject text{};
    text.content = c->content;
    text.attributes = c->text;
    text.group = c->group;
    OB_UpdateTextExtent(&text);
    // The box is widened by the gap on all sides so that the leader stops short of the letters.
    // With height 10 the gap is 3, and a text box from (0, 0) to (50, 10) becomes (-3, -3) to (53,
    // 13).
    const float g = kTextGap * h;
    const UT_Point min{text.extent[0] - g, text.extent[1] - g};
    const UT_Point max{text.extent[2] + g, text.extent[3] + g};
    const UT_Point start{from.x, from.y};
    const UT_Point end{c->content.location.x, c->content.location.y};
    // Starts as the present leader end. That end moves when a crossing was found and its
    // coordinates are finite; in the other cases the leader keeps its old end.
    UT_Point hit = {last.x, last.y};
    // A leader that already ends on the text has no segment to cut.
    if ((start.x != end.x || start.y != end.y) &&
        UT_SegmentCrossesRectangle(&hit, start, end, min, max) && Finite(hit)) {
      last.x = hit.x;
      last.y = hit.y;
    }
  } else {
    // The old text location has to be saved as the leader's end first, because the placement below
    // overwrites that location and measures from this end.
    last.x = c->content.location.x;
    last.y = c->content.location.y;
    int32_t anchor = c->text.anchor;
    // A last segment without length keeps the text at the leader's end.
    OB_PlaceCalloutText(&from, &last, kTextGap * h, &c->content.location, &anchor);
    // The placement reports its anchor through a local variable, so that it is stored together
    // with the alignments that follow from it.
    SetAnchor(c->text, anchor);
    c->content.location.flags &= ~1;
  }
  OB_UpdateCalloutExtent(c);
}

// Anchor 4 itself records that the callout is centred; there is no separate flag. Asking for the
// mode already in force changes nothing and returns 0.
int OB_SetCalloutAnchorMode(HV_CalloutObject* c, int centred) {
  if (!c) return 0;
  if (centred && c->text.anchor != 4) {
    // The anchor has to be set before the leader is placed, since the placement measures the text
    // box with the callout's current attributes.
    SetAnchor(c->text, 4);
    OB_PlaceCalloutLeader(c, 1);
    return 1;
  }
  if (!centred && c->text.anchor == 4) {
    // Here the order is reversed: the placement picks an anchor first, which is then reduced to
    // the middle of its side, for example 8 to 7 or 0 to 1. As that changes the anchor after the
    // extent was computed, the extent is computed again.
    OB_PlaceCalloutLeader(c, 0);
    SetAnchor(c->text, SideAnchor(c->text.anchor));
    OB_UpdateCalloutExtent(c);
    return 1;
  }
  return 0;
}

// ---- text attributes and content -------------------------------------------

int OB_GetTextAttributes(void* record, OB_TextAttributes** out, uint32_t mask) {
  // Picks a source by the kind of record and hands out a separate copy. The output is null until
  // the copy is complete, so a failed call leaves no half-filled block with the caller.
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  const OB_TextAttributes* source = nullptr;
  if (!record) {
    OB_Sheet* sheet = OB_GetDefaultSheet();
    if (!sheet) return OB_Fail(OB_ERR_NO_DEFAULT_SHEET);
    source = &OB_SheetDefaultsOf(sheet)->text;
  } else if (OB_RecordKind(record) == OB_KIND_SHEET) {
    source = &OB_SheetDefaultsOf(static_cast<OB_Sheet*>(record))->text;
  } else if (OB_IsGraphicKind(OB_RecordKind(record))) {
    // The graphic kinds other than text and callout give null here and end as a bad object below.
    source = TextBundleOf(static_cast<OB_Object*>(record));
  }
  if (!source) return OB_Fail(OB_ERR_BAD_OBJECT);
  // Zeroed memory leaves the fields outside the mask at zero, and lets a copy that stopped halfway
  // be released with the full mask.
  auto* copy = static_cast<OB_TextAttributes*>(std::calloc(1, sizeof(OB_TextAttributes)));
  if (!copy) return OB_Fail(OB_ERR_NO_MEMORY);
  if (!OB_CopyTextAttributes(copy, source, mask)) {
    OB_FreeTextAttributes(copy, OB_TEXT_ALL, 1);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *out = copy;
  return 0;
}

// Runs in three stages: find the target and its sheet, copy the masked fields and renew the
// geometry that depends on them, then bind the colours to the sheet's table. The geometry stage is
// skipped for sheet defaults.
int OB_PutTextAttributes(void* record, const OB_TextAttributes* attributes, uint32_t mask) {
  OB_SetLastError(OB_ERR_NONE);
  if (!attributes) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (!record) {
    record = OB_GetDefaultSheet();
    if (!record) return OB_Fail(OB_ERR_NO_DEFAULT_SHEET);
  }
  OB_Sheet* sheet = nullptr;
  OB_TextAttributes* target = nullptr;
  const int32_t kind = OB_RecordKind(record);
  if (kind == OB_KIND_SHEET) {
    sheet = static_cast<OB_Sheet*>(record);
    // Reading goes through OB_SheetDefaultsOf, but writing needs the block that belongs to this
    // sheet, and obtaining that can fail for lack of memory.
    OB_SheetDefaults* own = OB_OwnSheetDefaults(sheet);
    if (!own) return OB_Fail(OB_ERR_NO_MEMORY);
    target = &own->text;
    if (!OB_CopyTextAttributes(target, attributes, mask)) return OB_Fail(OB_ERR_NO_MEMORY);
  } else if (kind == OB_KIND_CALLOUT || kind == OB_KIND_TEXT) {
    auto* object = static_cast<OB_Object*>(record);
    // This may be something other than a sheet, or null; the colour step below tests for it.
    sheet = OB_OwnerSheetOfRecord(object);
    target = TextBundleOf(object);
    if (!target) return OB_Fail(OB_ERR_BAD_OBJECT);
    if (kind == OB_KIND_CALLOUT) {
      // A callout's alignment and anchor follow from its placement.
      mask &= ~(OB_TEXT_HALIGN | OB_TEXT_VALIGN | OB_TEXT_ANCHOR);
      if (!OB_CopyTextAttributes(target, attributes, mask)) return OB_Fail(OB_ERR_NO_MEMORY);
      auto* callout = static_cast<HV_CalloutObject*>(object->record.heap);
      // New attributes can change the size of the text. A centred text needs its leader cut again
      // at the new box, and a text beside the leader needs a new gap, which grows with the text
      // height.
      if (CentreText(sheet)) {
        OB_PlaceCalloutLeader(callout, 1);
      } else {
        OB_PlaceCalloutTextAtLeaderEnd(callout);
      }
      // Needed for the text beside its leader, whose placement leaves the extent stale.
      OB_UpdateCalloutExtent(callout);
    } else {
      if (!OB_CopyTextAttributes(target, attributes, mask)) return OB_Fail(OB_ERR_NO_MEMORY);
      OB_UpdateTextExtent(&object->record.text);
    }
  } else {
    return OB_Fail(OB_ERR_BAD_OBJECT);
  }
  // A null record has kind -1, so an object without a sheet skips the colour binding and the
  // marking.
  if (OB_RecordKind(sheet) == OB_KIND_SHEET) {
    const uint32_t bits[2] = {OB_TEXT_COLOR, OB_TEXT_AUX_COLOR};
    // Addresses of the fields are kept rather than their values, so that resolving can replace the
    // colour entry in the target itself.
    OB_ColorEntry** slots[2] = {&target->color, &target->auxColor};
    for (int i = 0; i < 2; ++i) {
      // A colour outside the mask was not copied and stays bound as before; a null colour has
      // nothing to resolve.
      if (!(mask & bits[i]) || !*slots[i]) continue;
      OB_ColorRefRequest request{sheet->colorTable, slots[i], *slots[i], sheet};
      if (OB_ResolveColorRef(&request) != 0) return 1;
    }
    OB_MarkSheetExtentDirty(sheet);
  }
  return 0;
}

// Like the text attributes, a null argument reads the default sheet, and a callout without its
// heap block is refused as a bad object.
int OB_GetCalloutAttributes(OB_Object* callout, OB_CalloutAttributes** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  const OB_CalloutAttributes* source = nullptr;
  if (!callout) {
    OB_Sheet* sheet = OB_GetDefaultSheet();
    if (!sheet) return OB_Fail(OB_ERR_NO_DEFAULT_SHEET);
    source = &OB_SheetExtrasOf(sheet)->defaultCallout;
  } else if (callout->kind == OB_KIND_CALLOUT && callout->record.heap) {
    source = &static_cast<HV_CalloutObject*>(callout->record.heap)->callout;
  } else {
    return OB_Fail(OB_ERR_BAD_OBJECT);
  }
  auto* copy = static_cast<OB_CalloutAttributes*>(std::calloc(1, sizeof(OB_CalloutAttributes)));
  if (!copy) return OB_Fail(OB_ERR_NO_MEMORY);
  OB_CopyCalloutAttributes(copy, source, OB_CALLOUT_ALL);
  *out = copy;
  return 0;
}

int OB_PutText(OB_Object* object, const OB_TextContent* content, unsigned mask) {
  OB_SetLastError(OB_ERR_NONE);
  if (!object || !content) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  if (object->kind == OB_KIND_TEXT) {
    if (!OB_CopyTextContent(&object->record.text.content, content, mask))
      return OB_Fail(OB_ERR_NO_MEMORY);
    OB_UpdateTextExtent(&object->record.text);
  } else if (object->kind == OB_KIND_CALLOUT && object->record.heap) {
    auto* c = static_cast<HV_CalloutObject*>(object->record.heap);
    if (!OB_CopyTextContent(&c->content, content, mask)) return OB_Fail(OB_ERR_NO_MEMORY);
    // New content takes a callout out of the centred state: anchor 4 becomes 1, and 8 becomes 7.
    // The extent is computed afterwards because it depends on the anchor.
    SetAnchor(c->text, SideAnchor(c->text.anchor));
    OB_UpdateCalloutExtent(c);
  } else {
    return OB_Fail(OB_ERR_WRONG_CONTAINER);
  }
  // An object whose parent is null or not a sheet changes its own extent without marking any
  // sheet.
  if (OB_RecordKind(object->parent) == OB_KIND_SHEET) OB_MarkSheetExtentDirty(object->parent);
  return 0;
}

// Walks 16-bit units up to the terminating zero. An empty string counts as blank, whereas a tab or
// a carriage return counts as content.
int OB_IsTextBlank(const HV_TextObject* text) {
  if (!text || !text->content.text) return 1;
  for (const uint16_t* p = text->content.text; *p; ++p) {
    if (*p != ' ' && *p != '\n') return 0;
  }
  return 1;
}

// ---- regular polygons ------------------------------------------------------

int OB_SnapPolygonRotation(const UT_Point* centre, const UT_Point* point, int sides,
                           float* rotation) {
  OB_SetLastError(OB_ERR_NONE);
  if (!centre || !point || !rotation) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  // Also keeps the division by the number of sides below from meeting zero. This failure sets no
  // error code.
  if (sides < 1) return 1;
  constexpr float kTwoPi = 6.2831855f;
  constexpr float kDown = 4.712389f;  // 3/2 pi: the bottom of an unrotated polygon
  // Device y grows downwards: the direction in sheet terms has y negated.
  float a = UT_VectorAngle(-(point->y - centre->y), point->x - centre->x, 1);
  // The angle between neighbouring vertices. Turning the polygon by this much gives the same
  // figure, so a rotation from 0 up to b is enough.
  const float b = kTwoPi / static_cast<float>(sides);
  const float s = kDown - b / 2.0f;  // the first vertex of an unrotated polygon
  // Steps the direction from vertex to vertex until it lies in the sector of width b around the
  // bottom; sides steps make a full turn. For 4 sides b is 1.5708 and the sector runs from 3.9270
  // to 5.4978. A direction of 0 reaches 4.7124 after three steps, which gives the rotation 0.7854.
  for (int i = 0; i < sides && (a >= kDown + b / 2.0f || a < s); ++i) {
    a += b;
    if (a > kTwoPi) a -= kTwoPi;
  }
  // The loop can also end because its steps ran out, so the sector is tested again. On failure the
  // caller's rotation is left untouched.
  if (a >= kDown + b / 2.0f || a < s) return 1;
  *rotation = a - s;
  return 0;
}

// ---- hotspots --------------------------------------------------------------

int OB_GetHotspotProperties(OB_Hotspot* hotspot, OB_HotspotProperties** out) {
  OB_SetLastError(OB_ERR_NONE);
  if (!out) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *out = nullptr;
  const OB_HotspotProperties* source = nullptr;
  if (!hotspot) {
    OB_Sheet* sheet = OB_GetDefaultSheet();
    if (!sheet) return OB_Fail(OB_ERR_NO_DEFAULT_SHEET);
    source = &OB_SheetExtrasOf(sheet)->defaultHotspot;
  } else if (OB_RecordKind(hotspot) == OB_KIND_HOTSPOT) {
    source = &hotspot->properties;
  } else {
    return OB_Fail(OB_ERR_BAD_OBJECT);
  }
  auto* copy = static_cast<OB_HotspotProperties*>(std::calloc(1, sizeof(OB_HotspotProperties)));
  if (!copy) return OB_Fail(OB_ERR_NO_MEMORY);
  // The copy can fail partway; the zeroed block is then released with the full mask instead of
  // being handed out.
  if (!OB_CopyHotspotProperties(copy, source, OB_HOTSPOT_ALL)) {
    OB_FreeHotspotPropertyFields(copy, OB_HOTSPOT_ALL, 1);
    return OB_Fail(OB_ERR_NO_MEMORY);
  }
  *out = copy;
  return 0;
}

int OB_FreeHotspotProperties(OB_HotspotProperties* properties) {
  OB_SetLastError(OB_ERR_NONE);
  if (!properties) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  OB_FreeHotspotPropertyFields(properties, OB_HOTSPOT_ALL, 1);
  return 0;
}

// Goes through the list twice, first to size the array and then to fill it in list order. The
// caller owns the array, but its elements point to the hotspots in the sheet, not to copies.
int OB_ListHotspots(OB_Sheet* sheet, OB_Hotspot*** hotspots, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (!hotspots || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *hotspots = nullptr;
  *count = 0;
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) return 1;
  int n = 0;
  for (OB_ListLink* l = sheet->objects.head; l; l = l->next)
    n += OB_ObjectOfLink(l)->kind == OB_KIND_HOTSPOT ? 1 : 0;
  // No hotspots is a success, with the null array and zero count set above.
  if (n == 0) return 0;
  auto** array =
      static_cast<OB_Hotspot**>(std::malloc(static_cast<size_t>(n) * sizeof(OB_Hotspot*)));
  if (!array) return OB_Fail(OB_ERR_NO_MEMORY);
  int i = 0;
  // The bound on i keeps the filling within the size counted in the first pass.
  for (OB_ListLink* l = sheet->objects.head; l && i < n; l = l->next) {
    OB_Object* o = OB_ObjectOfLink(l);
    if (o->kind == OB_KIND_HOTSPOT) array[i++] = reinterpret_cast<OB_Hotspot*>(o);
  }
  *hotspots = array;
  *count = i;
  return 0;
}

// ---- application-level accessors -------------------------------------------

int OB_GetTargetGroup(OB_Sheet* sheet, OB_Group** group) {
  OB_SetLastError(OB_ERR_NONE);
  // This failure leaves the caller's pointer unchanged and sets no error code.
  if (!group || OB_RecordKind(sheet) != OB_KIND_SHEET) return 1;
  *group = OB_SheetMoreOf(sheet)->targetGroup;
  return 0;
}

int OB_GetProfileSheet(OB_Sheet** sheet) {
  OB_Application* app = OB_GetApplication();
  // Without an application the result is a null sheet, and the call still returns 0.
  if (sheet) *sheet = app ? app->profileSheet : nullptr;
  return 0;
}

int OB_HasProfileSheet(int* loaded) {
  OB_Application* app = OB_GetApplication();
  const int on = app && app->profileSheet ? 1 : 0;
  if (loaded) *loaded = on;
  return on;
}

// Returns the sheet's own string, not a copy, so the caller must not free it.
const char* OB_GetTextEncodingFont(void) {
  OB_Sheet* sheet = OB_GetDefaultSheet();
  return sheet ? OB_SheetExtrasOf(sheet)->encodingFontName : nullptr;
}

int OB_GetUnicodeTextMode(void) {
  OB_Sheet* sheet = OB_GetDefaultSheet();
  return sheet ? sheet->textEncoding : 0;
}

void OB_SetScaleMode(int mode) {
  if (OB_Application* app = OB_GetApplication()) app->scaleMode = mode;
}

// The sort passes the addresses of the array elements, hence the extra level of pointer. Upper
// case sorts before lower case in ASCII, so "Zapf" comes before "arial".
int OB_CompareStrings(const void* a, const void* b) {
  return std::strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

int OB_ListFontNames(char*** names, int* count) {
  OB_SetLastError(OB_ERR_NONE);
  if (!names || !count) return OB_Fail(OB_ERR_NULL_ARGUMENT);
  *names = nullptr;
  *count = 0;
  char** list = nullptr;
  int n = 0;
  if (FONT_GetFontNames(&list, &n) != 0) return OB_Fail(OB_ERR_NO_MEMORY);
  // With fewer than two names there is nothing to sort, and a null list does not reach qsort.
  if (n > 1) std::qsort(list, static_cast<size_t>(n), sizeof(char*), OB_CompareStrings);
  *names = list;
  *count = n;
  return 0;
}

// The count must be the one delivered with the array, since it decides how many strings are freed
// before the array itself.
int OB_FreeStringArray(char** names, int count) {
  if (!names) return 1;
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
  return 0;
}

int OB_GetFont(const char* name, FONT_Entry** entry) {
  OB_SetLastError(OB_ERR_NONE);
  if (!name || !entry) return 1;
  *entry = nullptr;
  // A zero result counts as found when an entry was delivered too; otherwise the name is added,
  // and the same double test decides the result.
  if (FONT_FindFontEntry(name, entry) == 0 && *entry) return 0;
  return FONT_AddFontEntry(name, entry) == 0 && *entry ? 0 : 1;
}
