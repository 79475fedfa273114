// Callouts, text blocks and regular polygons read from their structures.
#include "loader/zxk_shape.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cgmgen/cgmw_tables.h"
#include "loader/cvt_points.h"
#include "loader/cvt_text.h"
#include "loader/zxk_aps.h"
#include "loader/zxk_bundles.h"
#include "loader/zxk_driver.h"
#include "loader/zxk_state.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_attr.h"
#include "model/ob_extent.h"
#include "model/ob_kinds.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Builds callouts, text blocks and regular polygons, one object for each structure. A begin
// function pushes an empty object on the structure stack; while it is on top, ZXK_ShapeAttribute
// and ZXK_BuildInShape fill it, each picking a handler by the object's kind. ZXK_EndShape then
// pops it, and the end function inserts it into the sheet below, hands its text to an enclosing
// callout, or disposes of it. Text block layout is held in the one structure reader, not in the
// object, so it has to be reset at each begin.
UT_Transform PictureTransform() {
  UT_Transform t;
  ZXK_GetPictureTransform(&t);
  return t;
}

// The metric factor counts only in metric scaling: with metricScale 0.5 a VDC length of 200
// becomes 100 when scaleFlag is 1 and stays 200 otherwise.
double Factor(const ZXK_MetafileState* state) {
  return state->scaleFlag == 1 ? state->metricScale : 1.0;
}

// A new object of the kind, not yet listed, owned by the stack entry.
int PushShape(ZXK_LoadContext* context, int kind, void* record) {
  OB_Application* app = OB_GetApplication();
  if (!app || !context->sheet) return 0;
  OB_Object* object = nullptr;
  if (OB_AllocObjectWithData(context->sheet, kind, record, 0, &object) != 0) return 0;
  // Until the push succeeds nothing else owns the object, so this path disposes of it. Afterwards
  // the stack entry is the owner and the end functions decide its fate.
  if (ZXK_PushOwnedStructure(context->stack, ZXK_ENTRY_OBJECT, 0, object) != 0) {
    OB_DisposeObject(object);
    return 0;
  }
  ZXK_SetShapeEnd();
  return 1;
}

// Exactly one value of the given type in the first member; further members are ignored. The type
// decides the cast that follows: 6 is read as int32_t, 12 as double and 14 as CGM_Span.
bool Single(const RTI_ApsAttribute* a, int type) {
  return a->count >= 1 && a->members[0].type == type && a->members[0].count == 1 &&
         a->members[0].values;
}
// The count is a minimum, so surplus values are accepted and ignored. A caller that needs exactly
// one, as ArrowSize does, has to test the count itself.
bool Vdcs(const RTI_ApsAttribute* a, int count) {
  return a->count >= 1 && a->members[0].kind == CGM_SDR_VDC && a->members[0].count >= count &&
         a->members[0].values;
}
// Does no checking of its own: call it only after Single(a, 6) has succeeded.
int32_t FirstInt(const RTI_ApsAttribute* a) {
  return static_cast<const int32_t*>(a->members[0].values)[0];
}
// The value is a union, so the state's VDC type must choose the member. The index has to lie
// within the count that Vdcs confirmed.
double VdcAt(const RTI_ApsAttribute* a, int i, int realVdc) {
  const auto* v = static_cast<const CGM_VdcValue*>(a->members[0].values);
  return realVdc ? v[i].r : v[i].i;
}
bool FirstString(const RTI_ApsAttribute* a, std::string* out) {
  // On false the output string is left as it was. The converted text is a heap block that is freed
  // here once copied.
  if (!Single(a, 14)) return false;
  char* text = nullptr;
  if (CVT_CgmString2CString(&text, static_cast<const CGM_Span*>(a->members[0].values)) != 0)
    return false;
  *out = text ? text : "";
  std::free(text);
  return true;
}

bool Is(const std::string& name, const char* a, const char* b) {
  return name == a || name == b;
}

}  // namespace

// An unknown name is refused with 0 here, whereas ZXK_TextBlockAttribute passes over names it does
// not know.
int ZXK_CalloutAttribute(ZXK_MetafileState* state, HV_CalloutObject* c, const std::string& name,
                         const RTI_ApsAttribute* a) {
  if (Is(name, "ArrowType", "CalloutArrowType")) {
    if (!Single(a, 6)) return 0;
    int v = FirstInt(a);
    // Values outside 0 to 6 fall back to 0 and are not refused, so 7 gives arrow type 0 and the
    // result is still 1.
    c->callout.arrowType = v >= 0 && v <= 6 ? v : 0;
    return 1;
  }
  if (Is(name, "ArrowSize", "CalloutArrowSize")) {
    // One VDC length is scaled, one real is taken as it stands, and anything else gives 1. With a
    // metric factor of 0.5, a VDC 20 becomes 10 while a real 20 stays 20.
    if (Vdcs(a, 1) && a->members[0].count == 1)
      c->callout.arrowSize = static_cast<float>(VdcAt(a, 0, state->vdcType) * Factor(state));
    else if (Single(a, 12))
      c->callout.arrowSize =
          static_cast<float>(static_cast<const double*>(a->members[0].values)[0]);
    else
      c->callout.arrowSize = 1.0f;
    return 1;
  }
  if (Is(name, "BubbleType", "CalloutBubbleType")) {
    if (!Single(a, 6)) return 0;
    int v = FirstInt(a);
    c->callout.bubbleType = v >= 0 && v <= 2 ? v : 0;
    return 1;
  }
  return 0;
}

namespace {

// Reads a block attribute given as one value of its own type or as a text
// of numbers; false when it is neither.
bool TextNumbers(const RTI_ApsAttribute* a, const char* format, float* v, int count) {
  // The format must hold as many conversions as count. A text with too few numbers returns false
  // after part of v has been written: "10 20" read for four values has already set v[0] and v[1].
  // Callers may therefore use v only on true.
  std::string text;
  if (!FirstString(a, &text)) return false;
  if (count == 4) return std::sscanf(text.c_str(), format, &v[0], &v[1], &v[2], &v[3]) == 4;
  if (count == 2) return std::sscanf(text.c_str(), format, &v[0], &v[1]) == 2;
  return std::sscanf(text.c_str(), format, &v[0]) == 1;
}

}  // namespace

int ZXK_TextBlockAttribute(ZXK_MetafileState* state, HV_TextObject* t, const std::string& name,
                           const RTI_ApsAttribute* a) {
  // Interline, surrounder and justification are kept in the reader's layout; only the location
  // goes straight into the text object.
  ZXK_TextBlockLayout& layout = ZXK_GetStructureReader()->textBlock;
  float v[4] = {0, 0, 0, 0};
  if (Is(name, "TextBlockLocation", "Location")) {
    if (Vdcs(a, 2)) {
      // Only a location given in VDC goes through the picture transform and the metric factor; one
      // given as text is used as written. With a = 1, d = -1 and factor 0.5, VDC (100, 40) becomes
      // (50, -20), while the text "100 40" stays (100, 40).
      UT_Transform tr = PictureTransform();
      v[0] = static_cast<float>(VdcAt(a, 0, state->vdcType) * tr.a * Factor(state));
      v[1] = static_cast<float>(VdcAt(a, 1, state->vdcType) * tr.d * Factor(state));
    } else if (!TextNumbers(a, "%f %f", v, 2)) {
      // A location that cannot be read is passed over, and the block keeps the one it had.
      return 1;
    }
    t->content.location = {v[0], v[1], 0};
  } else if (Is(name, "TextBlockInterlineSpacing", "InterlineSpacing")) {
    if (Single(a, 12))
      layout.interline = static_cast<float>(static_cast<const double*>(a->members[0].values)[0]);
    else if (TextNumbers(a, "%f", v, 1))
      layout.interline = v[0];
  } else if (Is(name, "TextBlockSurrounder", "Surrounder")) {
    if (Vdcs(a, 4)) {
      // These are scaled by the metric factor alone, without the picture transform, so a mirrored
      // axis does not change their signs.
      for (int i = 0; i < 4; ++i)
        layout.surrounder[i] = static_cast<float>(VdcAt(a, i, state->vdcType) * Factor(state));
    } else if (TextNumbers(a, "%f %f %f %f", v, 4)) {
      // Copied only once all four numbers were read, so a short text leaves the earlier surrounder
      // whole.
      std::memcpy(layout.surrounder, v, sizeof v);
    }
  } else if (Is(name, "TextBlockJustification", "Justification")) {
    long j = -1;
    std::string text;
    if (Single(a, 6))
      j = FirstInt(a);
    else if (!FirstString(a, &text) || std::sscanf(text.c_str(), "%ld", &j) != 1)
      return 1;
    // An out-of-range number becomes 0, not -1. Since -1 is the mark for "none given", a
    // justification of 9 still makes ZXK_EndTextBlock apply anchor 0, while a text that is no
    // number has returned above and leaves the mark alone.
    layout.justification = j >= 0 && j <= 8 ? static_cast<int32_t>(j) : 0;
  }
  return 1;
}

// Every refusal comes before the assignment, so an attribute of the wrong type leaves the geometry
// unchanged. The same geometry is passed to the converter when the body's POLYGON element arrives.
int ZXK_PolygonAttribute(ZXK_MetafileState* state, HV_PolygonObject* p, const std::string& name,
                         const RTI_ApsAttribute* a) {
  OB_PolygonGeometry& g = p->geometry;
  double f = Factor(state);
  if (Is(name, "CenterPoint", "PolygonCenterPoint")) {
    if (!Vdcs(a, 2)) return 0;
    UT_Transform tr;
    ZXK_GetPictureTransform(&tr);
    // The centre is a position and takes a and d of the picture transform as well as the metric
    // factor. The two radii below take the factor alone, so a negative d cannot make them
    // negative.
    g.centre = {static_cast<float>(VdcAt(a, 0, state->vdcType) * tr.a * f),
                static_cast<float>(VdcAt(a, 1, state->vdcType) * tr.d * f), 0};
  } else if (Is(name, "NumSides", "PolygonNumSides")) {
    if (!Single(a, 6)) return 0;
    g.sides = FirstInt(a);
  } else if (Is(name, "Radius", "PolygonRadius")) {
    if (!Vdcs(a, 1)) return 0;
    g.radius = static_cast<float>(VdcAt(a, 0, state->vdcType) * f);
  } else if (Is(name, "FilletRadius", "PolygonFilletRadius")) {
    if (!Vdcs(a, 1)) return 0;
    g.filletRadius = static_cast<float>(VdcAt(a, 0, state->vdcType) * f);
  } else if (Is(name, "Rotation", "PolygonRotation")) {
    if (!Single(a, 12)) return 0;
    // Stored as it was given, without conversion of its unit or reduction to a single turn.
    g.rotation = static_cast<float>(static_cast<const double*>(a->members[0].values)[0]);
  } else {
    return 0;
  }
  return 1;
}

namespace {

// Inserts the popped object at the end of the sheet on top of the stack.
int Insert(ZXK_LoadContext* context, OB_Object* object) {
  // The caller has already popped the object, so the top entry is now the structure that encloses
  // it. Anything but a sheet there means the object has no place to go.
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  OB_Sheet* sheet =
      top && top->kind == ZXK_ENTRY_SHEET ? static_cast<OB_Sheet*>(top->record) : nullptr;
  // On failure the object is disposed of here, so a caller must not touch it again after a result
  // of 0.
  if (!sheet || OB_InsertObject(sheet, object, sheet->objects.tail, 0, 1, 1) != 0) {
    OB_DisposeObject(object);
    return 0;
  }
  // The object gets its own copy of the name; if that allocation fails it is still inserted,
  // without this name. The pending name is not cleared here: the application data callback
  // replaces it, or empties it on "none".
  if (context->pendingName[0]) {
    char* name = strdup(context->pendingName);
    if (name) object->name = name;
  }
  context->lastObject = object;
  ZXK_ResumeEnclosingEnd(context);
  return 1;
}

void AnchorFromText(OB_TextAttributes* text) {
  // Anchors 6 to 8 become 7 and all others 1, so 8 gives 7 and 4 gives 1. The alignments are then
  // derived again from the anchor so that the two agree.
  text->anchor = text->anchor >= 6 && text->anchor <= 8 ? 7 : 1;
  OB_AnchorToAlignment(text->anchor, &text->hAlign, &text->vAlign);
}

}  // namespace

int ZXK_EndCallout(ZXK_LoadContext* context, OB_Object* object) {
  auto* c = static_cast<HV_CalloutObject*>(OB_KindRecord(object));
  // A text that is present but has no characters counts as no text. A callout needs a leader or
  // some characters to be kept.
  bool hasText = c->content.text && c->content.text[0];
  if (c->leader.npoints <= 0 && !hasText) {
    OB_DisposeObject(object);
    return 0;
  }
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  // A callout with only a leader may have met no text element, so its text attributes are filled
  // from the current state at this point.
  if (!hasText && state) {
    if (!OB_CopyTextAttributes(&c->text, &state->text, OB_TEXT_ALL) ||
        CVT_CompleteTextAttributes(&c->text, &c->content, 0, 0, 0, 0) == 1) {
      OB_DisposeObject(object);
      return 0;
    }
  }
  AnchorFromText(&c->text);
  // Placed as the window that shows the sheet places callout texts.
  OB_Sheet* sheet = context->sheet;
  // Without a sheet or a window the condition is false and the callout gets the mode for texts
  // that are not centred.
  OB_SetCalloutAnchorMode(c, sheet && sheet->window && sheet->window->properties.centerText);
  // Computed after the anchor and its mode have been settled, so that the extent belongs to the
  // final placement.
  OB_UpdateCalloutExtent(c);
  c->group = context->currentGroup;
  // Turns back on the counting that ZXK_BeginCallout switched off.
  ZXK_GetStructureReader()->counting = 1;
  return Insert(context, object);
}

int ZXK_EndTextBlock(ZXK_LoadContext* context, OB_Object* object) {
  auto* t = static_cast<HV_TextObject*>(OB_KindRecord(object));
  // The texts of the block bring their own anchor; the block's
  // justification, when given, places the whole block.
  int32_t justification = ZXK_GetStructureReader()->textBlock.justification;
  // Justification 0 is a valid choice, hence the test against negative values; -1 leaves the
  // anchor that came with the last text line.
  if (justification >= 0) {
    t->attributes.anchor = justification;
    OB_AnchorToAlignment(justification, &t->attributes.hAlign, &t->attributes.vAlign);
  }
  // The block itself is already off the stack, so the top entry is the structure around it.
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  if (top && top->kind == ZXK_ENTRY_OBJECT && top->record &&
      static_cast<OB_Object*>(top->record)->kind == OB_KIND_CALLOUT) {
    // A text block inside a callout gives the callout its text.
    auto* c = static_cast<HV_CalloutObject*>(OB_KindRecord(static_cast<OB_Object*>(top->record)));
    // The block's object never enters the sheet in this case: it is disposed of whether or not the
    // copies succeed, and the callout keeps its own content.
    int ok = OB_CopyTextContent(&c->content, &t->content, 15) == 0 &&
             OB_CopyTextAttributes(&c->text, &t->attributes, OB_TEXT_ALL);
    // Reduces the block's anchor to the two that callouts use, so a block justification of 8 ends
    // as anchor 7 and one of 4 as anchor 1.
    AnchorFromText(&c->text);
    OB_DisposeObject(object);
    return ok ? 1 : 0;
  }
  t->group = context->currentGroup;
  OB_UpdateTextExtent(t);
  return Insert(context, object);
}

int ZXK_EndPolygon(ZXK_LoadContext* context, OB_Object* object) {
  auto* p = static_cast<HV_PolygonObject*>(OB_KindRecord(object));
  // Both parts are required. No attribute supplies vertices, so a structure whose body has no
  // POLYGON element is dropped even when its radius was given.
  if (p->geometry.radius == 0 || !p->geometry.vertices) {
    OB_DisposeObject(object);
    return 0;
  }
  OB_UpdatePolygonExtent(p);
  p->group = context->currentGroup;
  return Insert(context, object);
}

namespace {

// Lines fill an empty leader; texts fill an empty callout text.
int CalloutPrimitive(ZXK_LoadContext* context, ZXK_MetafileState* state, HV_CalloutObject* c,
                     int code, void* element) {
  UT_Transform t = PictureTransform();
  c->group = context->currentGroup;
  if (code == CGM_E_LINE || code == CGM_E_INCRLINE) {
    // The first line becomes the leader; later ones are passed over with success.
    if (c->leader.npoints > 0) return 1;
    if (CVT_CgmPolyline2Polyline(&c->leader, code == CGM_E_INCRLINE,
                                 static_cast<const RTI_PointList*>(element), state->vdcType,
                                 state->scaleFlag, state->metricScale, &t) == 1)
      return 0;
    return OB_CopyLineAttributes(&c->line, &state->line, OB_LINE_ALL) ? 1 : 0;
  }
  if (code == CGM_E_TEXT || code == CGM_E_RESTRTEXT) {
    // Unlike a second line, a second text is an error. A text taken over from a nested text block
    // counts as the first.
    if (c->content.text) return 0;
    // Only the restricted text conversion sets these; for plain text they stay 0 when the
    // attributes are completed.
    float w = 0, h = 0;
    int r = code == CGM_E_TEXT
                ? CVT_CgmText2Text(&c->content, static_cast<const RTI_Text*>(element),
                                   state->vdcType, state->scaleFlag, state->metricScale, &t,
                                   &state->charsets, state->charsetIndex, state->altCharsetIndex)
                : CVT_CgmRestrictedText2Text(
                      &c->content, static_cast<const RTI_RestrictedText*>(element), state->vdcType,
                      state->scaleFlag, state->metricScale, &t, &w, &h, &state->charsets,
                      state->charsetIndex, state->altCharsetIndex);
    // The converter has three outcomes: 1 is a failure, 2 means the text is passed over without
    // touching the attributes, and anything else goes on.
    if (r == 1) return 0;
    if (r == 2) return 1;
    if (!OB_CopyTextAttributes(&c->text, &state->text, OB_TEXT_ALL)) return 0;
    CVT_CompleteTextAttributes(&c->text, &c->content, code == CGM_E_RESTRTEXT, w, h,
                               state->restrictedTextType);
    return 1;
  }
  // Nothing else has a place in a callout.
  return 1;
}

// Restricted texts of a text block join its text, one line each.
int TextBlockPrimitive(ZXK_LoadContext* context, ZXK_MetafileState* state, HV_TextObject* t,
                       int code, void* element) {
  // A text block accepts nothing but restricted text and fails on other elements, where callouts
  // and polygons pass over what they cannot use.
  if (code != CGM_E_RESTRTEXT) return 0;
  UT_Transform picture = PictureTransform();
  // A scratch record for this one line. Its characters are joined into the block's text and the
  // record is released at the end.
  HV_TextObject line{};
  float w = 0, h = 0;
  int r =
      CVT_CgmRestrictedText2Text(&line.content, static_cast<const RTI_RestrictedText*>(element),
                                 state->vdcType, state->scaleFlag, state->metricScale, &picture, &w,
                                 &h, &state->charsets, state->charsetIndex, state->altCharsetIndex);
  if (r != 0) return r == 2 ? 1 : 0;
  int ok = OB_CopyTextAttributes(&line.attributes, &state->text, OB_TEXT_ALL);
  if (ok) {
    CVT_CompleteTextAttributes(&line.attributes, &line.content, 1, w, h, state->restrictedTextType);
    std::u16string joined;
    auto append = [&](const uint16_t* s) {
      // A null pointer adds nothing, which covers the first line, when the block has no text yet.
      for (; s && *s; ++s) joined += static_cast<char16_t>(*s);
    };
    append(t->content.text);
    // The break goes only between two non-empty parts: "AB" and "CD" give "AB", a line break and
    // "CD", while an empty line adds nothing.
    if (!joined.empty() && line.content.text && line.content.text[0]) joined += u"\r\n";
    append(line.content.text);
    // The extra unit, zeroed by calloc, ends the string. The six units of "AB", CR, LF and "CD"
    // take a block of seven.
    auto* text = static_cast<uint16_t*>(std::calloc(joined.size() + 1, sizeof(uint16_t)));
    ok = text != nullptr;
    if (ok) {
      std::memcpy(text, joined.data(), joined.size() * sizeof(uint16_t));
      // The old text is released only after the new one exists, so a failed allocation leaves the
      // block with the lines it had.
      OB_FreeTextString(t->content.text);
      t->content.text = text;
      // A location of (0, 0) counts as not set and is taken from this line. One set by an
      // attribute or an earlier line stays.
      if (!t->content.location.x && !t->content.location.y)
        t->content.location = line.content.location;
      // Each line replaces the attributes, so the last line decides how the whole block looks.
      ok = OB_CopyTextAttributes(&t->attributes, &line.attributes, OB_TEXT_ALL);
      OB_UpdateTextExtent(t);
      t->group = context->currentGroup;
    }
  }
  OB_FreeTextRecord(&line, 0xFFFFFFFFu, 0);
  return ok ? 1 : 0;
}

int PolygonPrimitive(ZXK_LoadContext* context, ZXK_MetafileState* state, HV_PolygonObject* poly,
                     int code, void* element) {
  // The first polygon supplies the vertices. Later polygons and other elements are passed over.
  if (code != CGM_E_POLYGON || poly->geometry.vertices) return 1;
  UT_Transform t = PictureTransform();
  if (CVT_CgmPolygon2RegularPolygon(&poly->geometry, 0, static_cast<const RTI_PointList*>(element),
                                    state->vdcType, state->scaleFlag, state->metricScale, &t) == 1)
    return 0;
  // The outline takes the edge bundle, not the line bundle, as a filled area does in CGM.
  if (!OB_CopyLineAttributes(&poly->line, &state->edge, OB_LINE_ALL) ||
      !OB_CopyFillAttributes(&poly->fill, &state->fill, OB_FILL_ALL))
    return 0;
  // Has to follow the copy of the fill bundle, which would overwrite what is set here.
  ZXK_AreaInterior(state->fill.interiorStyle, &poly->fill);
  poly->group = context->currentGroup;
  return 1;
}

}  // namespace

int ZXK_BeginCallout(ZXK_LoadContext* context, const char* identifier) {
  // Zeroed memory gives a leader of no points and no text, the very state that the primitives and
  // ZXK_EndCallout test for.
  auto* c = static_cast<HV_CalloutObject*>(std::calloc(1, sizeof(HV_CalloutObject)));
  if (!c) return 0;
  c->name = strdup(identifier ? identifier : "");
  c->callout.arrowSize = 1.0f;
  if (!c->name || !PushShape(context, OB_KIND_CALLOUT, c)) {
    OB_FreeCalloutRecord(c, 0xFFFFFFFFu, 1);
    return 0;
  }
  ZXK_StructureReader* reader = ZXK_GetStructureReader();
  reader->counting = 0;
  // The guard keeps the depth from going below 0.
  if (reader->depth > 0) reader->depth--;
  return 1;
}

int ZXK_BeginTextBlock(ZXK_LoadContext* context) {
  // The layout is shared by all blocks, so it is reset here or the previous block's values would
  // carry over. The defaults are interline 1, no surrounder and -1 for no justification.
  ZXK_GetStructureReader()->textBlock = {1.0f, {0, 0, 0, 0}, -1};
  HV_TextObject t{};
  return PushShape(context, OB_KIND_TEXT, &t);
}

int ZXK_BeginPolygon(ZXK_LoadContext* context) {
  // The zero radius and null vertices let ZXK_EndPolygon recognise a polygon that was never
  // filled.
  HV_PolygonObject p{};
  return PushShape(context, OB_KIND_REGULAR_POLYGON, &p);
}

int ZXK_IsShapeEntry(const ZXK_StructureEntry* entry) {
  // Ownership is part of the test: a text object on the stack that its entry does not own is not
  // being built here.
  if (!entry || entry->kind != ZXK_ENTRY_OBJECT || !entry->owned || !entry->record) return 0;
  int kind = static_cast<const OB_Object*>(entry->record)->kind;
  return kind == OB_KIND_CALLOUT || kind == OB_KIND_TEXT || kind == OB_KIND_REGULAR_POLYGON;
}

// The caller must pass an object that ZXK_IsShapeEntry accepts, because any kind other than
// callout and text is treated as a polygon.
int ZXK_ShapeAttribute(ZXK_LoadContext* context, OB_Object* object,
                       const RTI_ApsAttribute* attribute) {
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  char* raw = nullptr;
  if (!state || CVT_CgmString2CString(&raw, &attribute->type) != 0) return 0;
  std::string name = raw ? raw : "";
  std::free(raw);
  void* record = OB_KindRecord(object);
  switch (object->kind) {
    case OB_KIND_CALLOUT:
      return ZXK_CalloutAttribute(state, static_cast<HV_CalloutObject*>(record), name, attribute);
    case OB_KIND_TEXT:
      return ZXK_TextBlockAttribute(state, static_cast<HV_TextObject*>(record), name, attribute);
    default:
      return ZXK_PolygonAttribute(state, static_cast<HV_PolygonObject*>(record), name, attribute);
  }
}

int ZXK_EndShape(ZXK_LoadContext* context) {
  ZXK_StructureEntry entry{};
  // From here the object has left the stack, so the chosen end function must insert it or dispose
  // of it. As above, every other kind is ended as a polygon.
  if (ZXK_PopStructure(context->stack, &entry) != 0 || !entry.record) return 0;
  auto* object = static_cast<OB_Object*>(entry.record);
  switch (object->kind) {
    case OB_KIND_CALLOUT:
      return ZXK_EndCallout(context, object);
    case OB_KIND_TEXT:
      return ZXK_EndTextBlock(context, object);
    default:
      return ZXK_EndPolygon(context, object);
  }
}

int ZXK_BuildInShape(ZXK_LoadContext* context, int code, void* element) {
  ZXK_StructureEntry* top = ZXK_TopStructure(context->stack);
  ZXK_MetafileState* state = ZXK_CurrentState(context);
  // Covers an empty stack and a null record too, so both can be used without further tests below.
  if (!ZXK_IsShapeEntry(top) || !state) return 0;
  auto* object = static_cast<OB_Object*>(top->record);
  void* record = OB_KindRecord(object);
  switch (object->kind) {
    case OB_KIND_CALLOUT:
      return CalloutPrimitive(context, state, static_cast<HV_CalloutObject*>(record), code,
                              element);
    case OB_KIND_TEXT:
      return TextBlockPrimitive(context, state, static_cast<HV_TextObject*>(record), code, element);
    default:
      return PolygonPrimitive(context, state, static_cast<HV_PolygonObject*>(record), code,
                              element);
  }
}
