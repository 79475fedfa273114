// The colour and pattern slots of the object kinds a load makes by the
// thousand, for binding an object's references to its sheet's tables: the
// rebind on insertion and the cheap proof that it would change nothing.
#pragma once

#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_object.h"

// 1 when looking the colour slot's entry up again in the table changes
// nothing: the slot is empty or holds an entry of the table itself.
inline bool OB_ColorSlotBound(const UT_Dict* table, const OB_ColorEntry* entry) {
  return !entry || (entry->table == table && entry->self == entry);
}

// The same for a pattern slot: no table leaves it alone, and an entry of
// the table is what a look-up of its own name there finds.
inline bool OB_PatternSlotBound(const UT_Dict* table, const OB_PatternEntry* entry) {
  return !table || !entry || (entry->table == table && entry->self == entry);
}

// OB_ObjectSlotsBound (below) for an object of a kind whose slots are a
// line and a fill bundle (polylines, arcs, curves, regular polygons), asked
// of the entries its bundles are to hold, before they are in an object.
inline bool OB_BundleEntriesBound(const UT_Dict* colors, const UT_Dict* patterns,
                                  const OB_ColorEntry* lineColor, const OB_ColorEntry* lineAux,
                                  const OB_ColorEntry* fillColor, const OB_ColorEntry* fillAux,
                                  const OB_PatternEntry* pattern) {
  return colors && OB_ColorSlotBound(colors, lineColor) && OB_ColorSlotBound(colors, lineAux) &&
         OB_ColorSlotBound(colors, fillColor) && OB_ColorSlotBound(colors, fillAux) &&
         OB_PatternSlotBound(patterns, pattern);
}

// The same asked of the bundles themselves.
inline bool OB_BundlesBound(const OB_LineAttributes& line, const OB_FillAttributes& fill,
                            const UT_Dict* colors, const UT_Dict* patterns) {
  return OB_BundleEntriesBound(colors, patterns, line.color, line.auxColor, fill.color,
                               fill.auxColor, fill.pattern);
}

// Visits the slots of the kinds a load makes (polylines, arcs, curves,
// regular polygons, markers, texts and cell arrays; their bundles reached
// directly) in the order a rebind takes them: a missing entry is added to
// the table in that order. A visit answers whether to go on. 1 when every
// slot was visited, 0 when a visit stopped the walk, -1 for the other
// kinds (no slot visited).
template <typename Color, typename Pattern>
int OB_VisitLoadKindSlots(OB_Object* o, Color color, Pattern pattern) {
  auto lineAndFill = [&](OB_LineAttributes* l, OB_FillAttributes* f) {
    return color(&l->color) && color(&l->auxColor) && color(&f->color) && color(&f->auxColor) &&
           pattern(&f->pattern);
  };
  switch (o->kind) {
    case OB_KIND_POLYLINE:
      return lineAndFill(&o->record.polyline.line, &o->record.polyline.fill) ? 1 : 0;
    case OB_KIND_ARC:
      return lineAndFill(&o->record.arc.line, &o->record.arc.fill) ? 1 : 0;
    case OB_KIND_BEZIER:
      return lineAndFill(&o->record.bezier.line, &o->record.bezier.fill) ? 1 : 0;
    case OB_KIND_REGULAR_POLYGON:
      return lineAndFill(&o->record.polygon.line, &o->record.polygon.fill) ? 1 : 0;
    case OB_KIND_POLYMARKER: {
      if (!o->record.heap) return 1;
      OB_MarkerAttributes& m = static_cast<HV_PolymarkerObject*>(o->record.heap)->marker;
      return color(&m.color) && color(&m.auxColor) ? 1 : 0;
    }
    case OB_KIND_TEXT:
      return color(&o->record.text.attributes.color) && color(&o->record.text.attributes.auxColor)
                 ? 1
                 : 0;
    case OB_KIND_CELL_ARRAY:
      return color(&o->record.cells.geometry.color1) && color(&o->record.cells.geometry.color2) &&
                     color(&o->record.cells.transparentColor)
                 ? 1
                 : 0;
    default:
      return -1;
  }
}

// 1 when rebinding the object to the tables (a colour table, as a rebind
// needs) would change none of its slots; 0 when it might, and for kinds
// other than those above. What every object a load makes answers, its
// entries resolved from its sheet's own tables.
inline bool OB_ObjectSlotsBound(OB_Object* o, const UT_Dict* colors, const UT_Dict* patterns) {
  return colors &&
         OB_VisitLoadKindSlots(
             o, [colors](OB_ColorEntry** slot) { return OB_ColorSlotBound(colors, *slot); },
             [patterns](OB_PatternEntry** slot) { return OB_PatternSlotBound(patterns, *slot); }) ==
             1;
}
