// Canonical dump of the object model (see model_dump.h).
#include "tests/model/dump/model_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/ut_dict.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_table_walk.h"
#include "model/ob_window.h"
#include "raster/img_colormap.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

// Collects indented lines.
class Writer {
 public:
  // The format attribute counts the hidden this pointer as argument 1, so the format string is 2
  // and the variable arguments begin at 3. It lets the compiler check the calls below against
  // their format strings.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // Measured first: point lists make lines of any length.
    va_list args, again;
    va_start(args, format);
    // The measuring pass consumes args, so the writing pass needs its own copy, taken before args
    // is used.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // vsnprintf gives a negative number on failure. The line is then left empty, but the indent
    // and newline are still written.
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The size passed is one more than the string's length because vsnprintf also writes a
    // terminating zero. That zero lands on the string's own terminator, so the text itself keeps
    // exactly n characters.
    if (n > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    // Two spaces per level, so depth 2 indents by four. The product becomes an unsigned count, so
    // a negative depth would ask for a huge string.
    text_.append(2 * depth_, ' ');
    text_ += line;
    text_ += '\n';
  }
  // Enter and Leave have to be paired on every path through a function, since nothing here checks
  // the depth.
  void Enter() { ++depth_; }
  void Leave() { --depth_; }
  // The reference lives as long as the Writer. The Dump functions return std::string by value, so
  // the text is copied out before their local Writer goes away.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int depth_ = 0;
};

// Passing a null pointer to %s is undefined, so strings that may be null pass through here and
// print the same text on every platform.
const char* Str(const char* s) {
  return s ? s : "(null)";
}

// A colour reference: its name, marked when the entry is not the table's
// entry of that name (a reference into another table or a stale one).
std::string ColorRef(const OB_ColorEntry* entry, UT_Dict* table) {
  // A null entry gives "(null)". An entry called red gives "red" if the table holds that very
  // entry, and "foreign:red" if the table has no red or a different red. With a null table, any
  // non-null entry counts as foreign.
  if (!entry) return "(null)";
  OB_ColorEntry* own = nullptr;
  // The name finds the candidate, but the address decides. Two entries with equal names and equal
  // colours are still told apart, which comparing values would miss.
  const bool ours = table && OB_ColorTableFind(table, entry->name, &own) && own == entry;
  return std::string(ours ? "" : "foreign:") + Str(entry->name);
}

// Same rule as ColorRef, with the pattern lookup and the sheet's pattern table.
std::string PatternRef(const OB_PatternEntry* entry, UT_Dict* table) {
  if (!entry) return "(null)";
  OB_PatternEntry* own = nullptr;
  const bool ours = table && OB_PatternTableFind(table, entry->name, &own) && own == entry;
  return std::string(ours ? "" : "foreign:") + Str(entry->name);
}

// FNV-1a over the pixel rows of an image.
uint64_t PixelDigest(IMG_Image* image) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* p = IMG_GetPixels(image);
  if (!p) return 0;
  // Whole rows are hashed, row bytes times height, so any padding at the end of a row affects the
  // digest too. The cast comes before the multiplication so that the product is computed as size_t
  // and not as int.
  const size_t n = static_cast<size_t>(IMG_GetImageRowBytes(image)) * IMG_GetHeight(image);
  // The multiplication is meant to overflow: uint64_t wraps modulo 2 to the 64th, so the result is
  // the same on every platform. Since each step builds on the previous value, the order of the
  // bytes matters.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A missing table prints "colors (none)", while an existing but empty one prints a bare "colors",
// so the two states stay distinct in the dump.
void ColorTable(Writer& w, UT_Dict* table) {
  if (!table) {
    w.Line("colors (none)");
    return;
  }
  w.Line("colors");
  w.Enter();
  // Entries appear in the order in which OB_TableForEach visits them, so the stability of the dump
  // depends on that walk. The printed name is the dictionary key, not the name stored in the
  // colour entry.
  OB_TableForEach(table, [&](UT_DictEntry* e) {
    const auto* c = static_cast<const OB_ColorEntry*>(e->value);
    w.Line("%s %d %d %d", e->name, c->red, c->green, c->blue);
    return true;
  });
  w.Leave();
}

void PatternTable(Writer& w, UT_Dict* table) {
  if (!table) {
    w.Line("patterns (none)");
    return;
  }
  w.Line("patterns");
  w.Enter();
  OB_TableForEach(table, [&](UT_DictEntry* e) {
    const auto* p = static_cast<const OB_PatternEntry*>(e->value);
    IMG_Image* image = p->image;
    // Split off because the size, row byte and digest calls below all need an image.
    if (!image) {
      w.Line("%s %dx%d (no image)", e->name, p->width, p->height);
    } else {
      // The size stored in the pattern is printed beside the size of its image, so a disagreement
      // between them is visible. The digest is padded to 16 hex digits to keep its width constant.
      w.Line("%s %dx%d image %dx%d bpp %d rowbytes %d digest %016" PRIx64, e->name, p->width,
             p->height, IMG_GetWidth(image), IMG_GetHeight(image), IMG_GetBitsPerPixel(image),
             IMG_GetImageRowBytes(image), PixelDigest(image));
    }
    return true;
  });
  w.Leave();
}

// Nine significant digits are enough to tell any two different float values apart, so a change in
// the last bit of a float still shows up in the dump.
void Transform(Writer& w, const char* label, const UT_Transform& t) {
  w.Line("%s %.9g %.9g %.9g %.9g %.9g %.9g", label, t.a, t.b, t.c, t.d, t.e, t.f);
}

// The colors argument is the table against which references are judged, so the same bundle can
// print differently under another sheet. The strings behind c_str() are temporaries that live
// until the whole Line call has finished.
void LineBundle(Writer& w, const OB_LineAttributes& l, UT_Dict* colors) {
  w.Line("line type %d width %.9g mode %d cap %d join %d color %s transparency %d aux %s",
         l.lineType, l.lineWidth, l.widthMode, l.capCode, l.joinCode,
         ColorRef(l.color, colors).c_str(), l.transparency, ColorRef(l.auxColor, colors).c_str());
  w.Line("line end symbol %s size %.9g ends %d",
         l.endSymbol ? Str(l.endSymbol->properties.name) : "(null)", l.endSymbolSize,
         l.endSymbolEnds);
  // A line without dashes gets no dash line at all, whether the record is missing or its count is
  // zero.
  if (l.dashes && l.dashes->count > 0) {
    std::string elements;
    // The second bound keeps the loop within OB_DASH_ELEMENTS even if the stored count is larger.
    for (int i = 0; i < l.dashes->count && i < OB_DASH_ELEMENTS; ++i)
      elements += " " + std::to_string(l.dashes->elements[i]);
    w.Line("line dashes mode %d repeat %.9g elements%s", l.dashes->mode, l.dashes->repeat,
           elements.c_str());
  }
}

// Takes the sheet where the other bundles take a colour table, because a fill refers to both the
// colour table and the pattern table.
void FillBundle(Writer& w, const OB_FillAttributes& f, const OB_Sheet* s) {
  UT_Dict* colors = s->colorTable;
  w.Line("fill style %d edge mode %d color %s edge %d pattern %s hatch %d transparency %d aux %s",
         f.interiorStyle, f.edgeWidthMode, ColorRef(f.color, colors).c_str(), f.edgeVisibility,
         PatternRef(f.pattern, s->patternTable).c_str(), f.hatchIndex, f.transparency,
         ColorRef(f.auxColor, colors).c_str());
  w.Line("fill reference %.9g %.9g size1 %.9g %.9g size2 %.9g %.9g", f.referencePoint[0],
         f.referencePoint[1], f.patternSize1[0], f.patternSize1[1], f.patternSize2[0],
         f.patternSize2[1]);
}

void MarkerBundle(Writer& w, const OB_MarkerAttributes& m, UT_Dict* colors) {
  w.Line("marker type %d size %.9g color %s mode %d transparency %d aux %s", m.markerType,
         m.markerSize, ColorRef(m.color, colors).c_str(), m.sizeMode, m.transparency,
         ColorRef(m.auxColor, colors).c_str());
}

void TextBundle(Writer& w, const OB_TextAttributes& t, UT_Dict* colors) {
  w.Line("text font %s height %.9g up %.9g %.9g base %.9g %.9g align %d %d path %d precision %d",
         Str(OB_TextFontName(&t)), t.height, t.upVector[0], t.upVector[1], t.baseVector[0],
         t.baseVector[1], t.hAlign, t.vAlign, t.path, t.precision);
  // The font record is reported as set or null. Its address would differ from run to run and make
  // equal models produce different dumps.
  w.Line("text expansion %.9g spacing %.9g continuous %.9g %.9g font record %s advance %.9g %.9g",
         t.expansion, t.spacing, t.contVAlign, t.contHAlign,
         OB_TextFontEntry(&t) ? "set" : "(null)", t.hAdvance, t.vAdvance);
  w.Line("text anchor %d words %d %d %d color %s transparency %d aux %s rotation %.9g", t.anchor,
         t.word1, t.word2, t.word3, ColorRef(t.color, colors).c_str(), t.transparency,
         ColorRef(t.auxColor, colors).c_str(), t.rotation);
}

void CalloutBundle(Writer& w, const OB_CalloutAttributes& c) {
  w.Line("callout arrow %d size %.9g bubble %d", c.arrowType, c.arrowSize, c.bubbleType);
}

void SymbolBundle(Writer& w, const OB_SymbolAttributes& y, UT_Dict* colors) {
  w.Line("symbol color %s display %d %d property %s", ColorRef(y.color, colors).c_str(), y.display,
         y.display2, Str(y.propertyName));
}

// Prints the sheet's default attributes through the same bundle functions that the objects use, so
// a default and an object's own value can be compared line by line. Line, fill, marker and text
// come from the defaults record, the rest from the extras record.
void Bundles(Writer& w, const OB_Sheet* s) {
  UT_Dict* colors = s->colorTable;
  LineBundle(w, OB_SheetDefaultsOf(s)->line, colors);
  FillBundle(w, OB_SheetDefaultsOf(s)->fill, s);
  MarkerBundle(w, OB_SheetDefaultsOf(s)->marker, colors);
  TextBundle(w, OB_SheetDefaultsOf(s)->text, colors);
  const OB_SheetExtras* extras = OB_SheetExtrasOf(s);
  CalloutBundle(w, extras->defaultCallout);
  SymbolBundle(w, extras->defaultSymbol, colors);
  const OB_HotspotProperties& h = extras->defaultHotspot;
  w.Line("hotspot %s %s %s %s %s words %d %d %d %d %d", Str(h.name), Str(h.string2), Str(h.string3),
         Str(h.string4), Str(h.string5), h.word1, h.word2, h.word3, h.word4, h.word5);
}

// ---- graphic objects -------------------------------------------------------

std::string PointText(const OB_Point& p) {
  // Large enough for the longest result: each %.9g takes at most 16 characters and the flags at
  // most 11, which with the two separators and the terminator makes 46.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.9g,%.9g/%d", p.x, p.y, p.flags);
  return buffer;
}

// The count is printed even when the pointer is null, so "points 3 (null)" is possible. Two points
// might read "points 2 0,0/0 1,0.5/1", with the flags after the slash.
void PointList(Writer& w, const char* label, const OB_Point* points, int64_t n) {
  std::string line = label;
  line += " " + std::to_string(n);
  if (!points) line += " (null)";
  for (int64_t i = 0; points && i < n; ++i) line += " " + PointText(points[i]);
  // The finished text goes in as an argument and not as the format, so a percent sign in it could
  // not be taken for a conversion.
  w.Line("%s", line.c_str());
}

// 16-bit text: printable ASCII as is, anything else as \uXXXX.
std::string WideText(const uint16_t* text) {
  if (!text) return "(null)";
  std::string out;
  for (const uint16_t* c = text; *c; ++c) {
    if (*c >= 0x20 && *c < 0x7f && *c != '\\') {
      out += static_cast<char>(*c);
    } else {
      // Six characters for the escape and one for the terminator, seven in all; a 16-bit unit
      // never needs more than four hex digits.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", *c);
      out += buffer;
    }
  }
  return out;
}

void Content(Writer& w, const OB_TextContent& c) {
  w.Line("content '%s' at %s sets %d %d", WideText(c.text).c_str(), PointText(c.location).c_str(),
         c.firstSetIndex, c.secondSetIndex);
}

void Polyline(Writer& w, const char* label, const OB_PolylineGeometry& g) {
  w.Line("%s kind %d", label, g.kind);
  PointList(w, "points", g.points, g.npoints);
  // The edge flags have no count of their own: the array must hold one flag per point. A null
  // array prints no edges line.
  if (g.edgeFlags) {
    std::string flags = "edges";
    for (int32_t i = 0; i < g.npoints; ++i) flags += " " + std::to_string(g.edgeFlags[i]);
    w.Line("%s", flags.c_str());
  }
}

std::string ImageText(IMG_Image* image) {
  if (!image) return "(null)";
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%dx%d bpp %d digest %016" PRIx64, IMG_GetWidth(image),
                IMG_GetHeight(image), IMG_GetBitsPerPixel(image), PixelDigest(image));
  return buffer;
}

std::string RasterText(RAS_Raster* raster) {
  if (!raster) return "(null)";
  int h = 0, w = 0, bpp = 0;
  // The call hands back height before width, whereas the text below puts width first. Swapping
  // either order would silently transpose the sizes.
  RAS_GetInfo(raster, &h, &w, &bpp, nullptr, nullptr, nullptr);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%dx%d bpp %d compression %d", w, h, bpp,
                raster->SourceCompression);
  return buffer;
}

// Gives the size of the map but not its colours, so two maps of equal size look alike in the dump.
std::string MapText(const IMG_ColorMap* map) {
  return map ? "size " + std::to_string(IMG_GetColorMapSize(map)) : "(null)";
}

// Fixed words keep the dump independent of the numeric values of the kind constants. A kind
// without a case here prints as "unknown".
const char* KindName(int kind) {
  switch (kind) {
    case OB_KIND_HOTSPOT:
      return "hotspot";
    case OB_KIND_CALLOUT:
      return "callout";
    case OB_KIND_CELL_ARRAY:
      return "cellarray";
    case OB_KIND_ARC:
      return "arc";
    case OB_KIND_POLYLINE:
      return "polyline";
    case OB_KIND_POLYMARKER:
      return "polymarker";
    case OB_KIND_TEXT:
      return "text";
    case OB_KIND_TILE_ARRAY:
      return "tilearray";
    case OB_KIND_REGULAR_POLYGON:
      return "polygon";
    case OB_KIND_SYMBOL_INSTANCE:
      return "symbol";
    case OB_KIND_BEZIER:
      return "bezier";
    default:
      return "unknown";
  }
}

void CellArray(Writer& w, const HV_CellArrayObject& r, UT_Dict* colors) {
  const OB_CellArrayGeometry& g = r.geometry;
  // The release callback and the owned buffer are reduced to set or null, again because addresses
  // are not repeatable between runs.
  w.Line("compression %d cells %d %d flags 0x%x release %s word %d buffer %s", g.compression, g.nx,
         g.ny, g.flags, g.release ? "set" : "(null)", g.releaseWord,
         g.ownedBuffer ? "set" : "(null)");
  w.Line("corners %s %s %s %s", PointText(g.corner1).c_str(), PointText(g.corner2).c_str(),
         PointText(g.corner3).c_str(), PointText(g.corner4).c_str());
  w.Line("image %s raster %s map %s", ImageText(g.image).c_str(), RasterText(g.raster).c_str(),
         MapText(g.colorMap).c_str());
  w.Line("colors %s %s transparency %d %s", ColorRef(g.color1, colors).c_str(),
         ColorRef(g.color2, colors).c_str(), r.transparencyFlag,
         ColorRef(r.transparentColor, colors).c_str());
  PointList(w, "outline", g.outline, g.noutline);
}

void TileArray(Writer& w, const HV_TileArrayObject& r, UT_Dict* colors) {
  const OB_TileArrayGeometry& g = r.geometry;
  w.Line("position %.9g %.9g directions %d %d tiles %d %d cells per tile %d %d", g.position[0],
         g.position[1], g.pathDirection, g.lineDirection, g.pathTiles, g.lineTiles,
         g.pathCellsPerTile, g.lineCellsPerTile);
  w.Line("density %.9g %.9g offset %d %d cells %d %d map %s", g.pathDensity, g.lineDensity,
         g.pathOffset, g.lineOffset, g.pathCells, g.lineCells, MapText(g.colorMap).c_str());
  w.Line("corners %s %s %s %s", PointText(g.corners[0]).c_str(), PointText(g.corners[1]).c_str(),
         PointText(g.corners[2]).c_str(), PointText(g.corners[3]).c_str());
  w.Line("transparency %d %s table %d", r.transparencyFlag,
         ColorRef(r.transparentColor, colors).c_str(), g.tableCount);
  // A null tile array skips the loop, but the table count has already been printed, so a count
  // without tile lines remains visible.
  for (int32_t i = 0; g.tiles && i < g.tableCount; ++i) {
    const HV_TileEntry& t = g.tiles[i];
    uint64_t digest = 1469598103934665603ull;
    // Hashes the raw tile data with the same step as PixelDigest. Missing or empty data leaves the
    // digest at its starting value and not at 0; the printed data size tells the empty case apart.
    for (int32_t k = 0; t.data && k < t.dataSize; ++k)
      digest = (digest ^ t.data[k]) * 1099511628211ull;
    w.Line(
        "tile %d compression %d colors %s %s flags 0x%x image %s data %d %016" PRIx64 " device %s",
        i, t.compression, ColorRef(t.color1, colors).c_str(), ColorRef(t.color2, colors).c_str(),
        t.flags, ImageText(t.image).c_str(), t.dataSize, digest, t.deviceData ? "set" : "(null)");
  }
}

// The record comes back untyped, and o->kind alone decides how it is read, so every case must cast
// to the type that belongs to its kind. A wrong cast compiles without complaint and reads
// unrelated memory.
void KindRecord(Writer& w, OB_Object* o, const OB_Sheet* s) {
  UT_Dict* colors = s->colorTable;
  void* r = OB_KindRecord(o);
  if (!r) {
    w.Line("no kind record");
    return;
  }
  // The extent is fetched by kind because the record's type is not yet known here. It is printed
  // before the switch, so a kind without a case still shows its extent.
  const float* e = OB_KindRecordExtent(o->kind, r);
  w.Line("extent %.9g %.9g %.9g %.9g", e[0], e[1], e[2], e[3]);
  switch (o->kind) {
    case OB_KIND_CALLOUT: {
      auto* c = static_cast<HV_CalloutObject*>(r);
      w.Line("callout name %s", Str(c->name));
      Polyline(w, "leader", c->leader);
      Content(w, c->content);
      LineBundle(w, c->line, colors);
      TextBundle(w, c->text, colors);
      CalloutBundle(w, c->callout);
      break;
    }
    case OB_KIND_CELL_ARRAY:
      CellArray(w, *static_cast<HV_CellArrayObject*>(r), colors);
      break;
    case OB_KIND_ARC: {
      auto* a = static_cast<HV_ArcObject*>(r);
      const OB_ArcGeometry& g = a->geometry;
      w.Line("closure %d centre %s radii %.9g %.9g rotation %.9g start %s end %s", g.closure,
             PointText(g.centre).c_str(), g.radius1, g.radius2, g.rotation,
             PointText(g.start).c_str(), PointText(g.end).c_str());
      LineBundle(w, a->line, colors);
      FillBundle(w, a->fill, s);
      break;
    }
    case OB_KIND_POLYLINE: {
      auto* p = static_cast<HV_PolylineObject*>(r);
      Polyline(w, "geometry", p->geometry);
      LineBundle(w, p->line, colors);
      FillBundle(w, p->fill, s);
      break;
    }
    case OB_KIND_POLYMARKER: {
      auto* m = static_cast<HV_PolymarkerObject*>(r);
      PointList(w, "points", m->points, m->npoints);
      MarkerBundle(w, m->marker, colors);
      break;
    }
    case OB_KIND_TEXT: {
      auto* t = static_cast<HV_TextObject*>(r);
      Content(w, t->content);
      TextBundle(w, t->attributes, colors);
      break;
    }
    case OB_KIND_TILE_ARRAY:
      TileArray(w, *static_cast<HV_TileArrayObject*>(r), colors);
      break;
    case OB_KIND_REGULAR_POLYGON: {
      auto* p = static_cast<HV_PolygonObject*>(r);
      const OB_PolygonGeometry& g = p->geometry;
      w.Line("centre %s rotation %.9g fillet %.9g radius %.9g sides %d",
             PointText(g.centre).c_str(), g.rotation, g.filletRadius, g.radius, g.sides);
      // One more vertex than sides is listed, so a polygon of 6 sides prints 7 points and the
      // array must hold that many. A null array or a negative side count gives a count of 0, which
      // keeps PointList from reading anything.
      PointList(w, "vertices", g.vertices, g.vertices && g.sides >= 0 ? g.sides + 1 : 0);
      LineBundle(w, p->line, colors);
      FillBundle(w, p->fill, s);
      break;
    }
    case OB_KIND_SYMBOL_INSTANCE: {
      auto* y = static_cast<HV_SymbolInstanceObject*>(r);
      // The symbol is named and not expanded: its own objects are not printed here, so one symbol
      // used many times does not repeat its contents.
      w.Line("symbol %s at %.9g %.9g/%d scale %.9g %.9g up %.9g %.9g base %.9g %.9g",
             y->symbol ? Str(y->symbol->properties.name) : "(null)", y->insertX, y->insertY,
             y->insertFlags, y->xScale, y->yScale, y->upVector[0], y->upVector[1], y->baseVector[0],
             y->baseVector[1]);
      SymbolBundle(w, y->display, colors);
      break;
    }
    case OB_KIND_BEZIER: {
      auto* b = static_cast<HV_BezierObject*>(r);
      w.Line("continuity %d anchors %d", b->continuity, b->nanchors);
      // Each segment prints its incoming point, anchor and outgoing point on a line of its own. A
      // null array prints none, although the count above still shows.
      for (int32_t i = 0; b->anchors && i < b->nanchors; ++i) {
        const OB_BezierSegment& g = b->anchors[i];
        w.Line("segment %s %s %s", PointText(g.in).c_str(), PointText(g.anchor).c_str(),
               PointText(g.out).c_str());
      }
      LineBundle(w, b->line, colors);
      FillBundle(w, b->fill, s);
      break;
    }
  }
}

// The group a kind record names, by name.
const char* GroupName(OB_Object* o) {
  const OB_Group* g = OB_ObjectGroup(o);
  return g ? Str(g->properties.name) : "(null)";
}

// The sheet is passed down because colour and pattern references are judged against its tables. A
// null name prints as '' and so looks the same as an empty one, unlike the strings that go through
// Str.
void Object(Writer& w, OB_Object* o, const OB_Sheet* s) {
  w.Line("object %s state 0x%x figure %d name '%s' handle %d peer %s", KindName(o->kind), o->state,
         o->figurePart, o->name ? o->name : "", OB_ObjectExternalHandle(o),
         OB_ObjectPeer(o) ? "set" : "(null)");
  w.Enter();
  // Other kinds get just the header line, since both the group and the kind record are looked up
  // for graphic kinds alone.
  if (OB_IsGraphicKind(o->kind)) {
    w.Line("group %s", GroupName(o));
    KindRecord(w, o, s);
  }
  w.Leave();
}

// A text list handed out by the template-attribute formatters, as one
// line's worth of quoted texts; freed here.
std::string TextList(char** list) {
  std::string out;
  // The list ends at a null pointer, and a null list counts as empty. Texts a and b give 'a' 'b'.
  for (char** p = list; p && *p; ++p) {
    out += out.empty() ? "'" : " '";
    out += *p;
    out += "'";
    std::free(*p);
  }
  // The texts were freed in the loop and the array goes last, because the loop still reads its
  // slots. Freeing a null list does nothing. The caller's pointer is dead afterwards, so a list
  // may be passed in just once.
  std::free(list);
  return out;
}

void GroupProperty(Writer& w, const OB_GroupProperty* p) {
  const TA_Definition& d = p->definition;
  char kind[16];
  // A kind without a name falls back to its number, which needs at most 12 bytes with the
  // terminator and so fits the buffer.
  if (!TA_KindName(d.kind, kind, sizeof kind)) std::snprintf(kind, sizeof kind, "%d", d.kind);
  char** values = nullptr;
  TA_FormatValue(&d, &values);
  int constraintKind = 0, count = 0;
  // Starts as null so that TextList sees an empty list if the formatter stores nothing.
  char** constraint = nullptr;
  TA_FormatConstraint(&d, &constraintKind, &count, &constraint);
  w.Line("property %s kind %s value %s", d.name, kind, d.hasValue ? TextList(values).c_str() : "-");
  w.Enter();
  w.Line("constraint %d count %d %s", constraintKind, count, TextList(constraint).c_str());
  w.Leave();
}

void Group(Writer& w, const OB_Group* g, const OB_Sheet* s) {
  const OB_GroupProperties& p = g->properties;
  w.Line("group %s", Str(p.name));
  w.Enter();
  w.Line("description %s comment %s word %d", Str(p.description), Str(p.comment), p.commentWord);
  w.Line("sensitivity %d visibility %d color %s flash %s further %s", p.sensitivity, p.visibility,
         Str(p.color), Str(p.flashColor), Str(p.further));
  // A group may be its own source. That case is told by address and printed as "itself", so
  // another group with the same name is not mistaken for it.
  w.Line("source %s", g->source == g ? "itself"
                      : g->source    ? Str(g->source->properties.name)
                                     : "(null)");
  for (OB_ListLink* l = g->propertyList.head; l; l = l->next)
    GroupProperty(w, OB_ListRecord<OB_GroupProperty>(l));
  w.Line("own objects %d", g->objects.count);
  // Objects held by the group are printed in full under it, with the same sheet as context as the
  // objects in the sheet's own list.
  for (OB_ListLink* l = g->objects.head; l; l = l->next) Object(w, OB_ObjectOfLink(l), s);
  w.Leave();
}

void Sheet(Writer& w, const OB_Sheet* s) {
  OB_SheetProperties p;
  // Fills p, which has no values before this call, so it must come before the first use of p.
  OB_ViewSheetProperties(s, &p);
  w.Line("sheet %s", Str(p.name));
  w.Enter();
  // The sheet's real value gets 17 significant digits, enough to identify a double exactly; the
  // other reals in the dump get nine.
  w.Line("type %d visibility %d placeholder %d overlay %d real %.17g", p.type, p.visibility,
         p.placeholder, p.overlay, p.sheetReal);
  w.Line("file %s color %s string5 %s", Str(p.fileName), Str(p.colorName), Str(p.string5));
  w.Line("creator %s date %s description %s", Str(p.creator), Str(p.date), Str(p.description));
  w.Line("placement scale %.9g offset %.9g %.9g", p.scale, p.xOffset, p.yOffset);
  // Linked views, sheets and groups are given by name. Following such links would repeat whole
  // subtrees and could loop when objects refer to each other.
  w.Line("view %s", s->view ? Str(s->view->name) : "(null)");
  w.Line("flags 0x%x extent %.9g %.9g %.9g %.9g", s->flags, s->extent[0], s->extent[1],
         s->extent[2], s->extent[3]);
  const OB_SheetExtras* extras = OB_SheetExtrasOf(s);
  w.Line("override %d %d %d %d object name '%s' encoding font '%s'", extras->colorOverride,
         extras->overrideRed, extras->overrideGreen, extras->overrideBlue,
         extras->defaultObjectName, extras->encodingFontName);
  const OB_SheetMore* more = OB_SheetMoreOf(s);
  w.Line("extension %s",
         more->extensionSheet ? Str(more->extensionSheet->properties.name) : "(null)");
  // Turns the pointer to the first image object into its position in the object list, counted from
  // 0, so the third object gives 2. It stays -1 if the pointer is null or the object is not in
  // this list.
  int firstImage = -1, position = 0;
  for (OB_ListLink* l = s->objects.head; l; l = l->next, ++position)
    if (OB_ObjectOfLink(l) == more->firstImageObject) firstImage = position;
  w.Line("first image %d target group %s text encoding %d", firstImage,
         more->targetGroup ? Str(more->targetGroup->properties.name) : "(null)", s->textEncoding);
  ColorTable(w, s->colorTable);
  // A sheet of tables takes its pattern table with its first pattern.
  if (!s->patternTable && s->colorTable)
    w.Line("patterns");
  else
    PatternTable(w, s->patternTable);
  Bundles(w, s);
  // Hotspots are members of the same object list, so this number is part of the object count
  // printed beside it, not an addition to it.
  int hotspots = 0;
  for (OB_ListLink* l = s->objects.head; l; l = l->next)
    if (OB_ObjectOfLink(l)->kind == OB_KIND_HOTSPOT) ++hotspots;
  w.Line("objects %d hotspots %d groups %d active groups %d", s->objects.count, hotspots,
         more->groups.count, more->activeGroups.count);
  for (OB_ListLink* l = s->objects.head; l; l = l->next) Object(w, OB_ObjectOfLink(l), s);
  for (OB_ListLink* l = more->groups.head; l; l = l->next) Group(w, OB_ListRecord<OB_Group>(l), s);
  // An active group is listed by name with its event flag and extent; its contents are not
  // repeated here.
  for (OB_ListLink* l = more->activeGroups.head; l; l = l->next) {
    const OB_ActiveGroupEntry* e = OB_ListRecord<OB_ActiveGroupEntry>(l);
    w.Line("active group %s event %d extent %.9g %.9g %.9g %.9g", Str(e->group->properties.name),
           e->hasEvent, e->extent[0], e->extent[1], e->extent[2], e->extent[3]);
  }
  w.Leave();
}

// The window's background is checked against the window's own colour table, while each sheet below
// checks its references against the sheet's table.
void Window(Writer& w, const OB_Window* win) {
  const OB_WindowProperties& p = win->properties;
  w.Line("window %s", Str(p.name));
  w.Enter();
  w.Line("color name %s background %s", Str(p.colorName),
         ColorRef(p.background, win->colorTable).c_str());
  w.Line("pixels %d %d view width %.9g centre %.9g %.9g spare %.9g %d magnifier %d", p.pixelWidth,
         p.pixelHeight, p.viewWidth, p.viewCenter[0], p.viewCenter[1], p.spareReal, p.spareWord,
         p.magnifier ? 1 : 0);
  Transform(w, "transform", p.transform);
  Transform(w, "inverse", p.inverse);
  w.Line("halos %d arrows %d centre text %d display mode %d", p.calloutHalos, p.calloutArrows,
         p.centerText, p.displayMode);
  // The target sheet appears by name here, while the sheets in the window's list are printed in
  // full at the end.
  w.Line("rules %d state 0x%x target %s", win->sheetRules, win->state,
         win->targetSheet ? Str(win->targetSheet->properties.name) : "(null)");
  w.Line("active target '%s' '%s' zoom box '%s' %.9g %.9g %.9g %.9g", win->activeTargetSheetName,
         win->activeTargetGroupName, win->zoomBoxName, win->zoomBox[0], win->zoomBox[1],
         win->zoomBox[2], win->zoomBox[3]);
  // Limits and step counts stand for the undo and redo histories; the recorded steps themselves
  // are not dumped, so histories of equal length look the same.
  w.Line("undo limit %d steps %d redo limit %d steps %d", win->undo.stepLimit, win->undo.stepCount,
         win->redo.stepLimit, win->redo.stepCount);
  for (OB_ListLink* l = win->views.head; l; l = l->next) {
    const OB_View* v = OB_ListRecord<OB_View>(l);
    w.Line("view %s scale %.9g offset %.9g %.9g", Str(v->name), v->scale, v->xOffset, v->yOffset);
  }
  ColorTable(w, win->colorTable);
  for (OB_ListLink* l = win->sheets.head; l; l = l->next) Sheet(w, OB_ListRecord<OB_Sheet>(l));
  w.Leave();
}

}  // namespace

// Without an application the result is one line, so a caller gets text to compare in that state
// too.
std::string DumpModel() {
  Writer w;
  OB_Application* app = OB_GetApplication();
  if (!app) {
    w.Line("no application");
    return w.Text();
  }
  w.Line("application mode 0x%x select %s caterpillar %d scale mode %d", app->mode,
         Str(app->selectColorName), app->caterpillarLineStyles, app->scaleMode);
  w.Line("paste entries %d groups %d", app->pasteEntries.count, app->pasteGroups.count);
  w.Line("default");
  w.Enter();
  // The heading is written even when there is no default sheet, which then shows as "default" with
  // nothing indented under it.
  if (app->defaultSheet) Sheet(w, app->defaultSheet);
  w.Leave();
  // The profile sheet is given by name, unlike the default sheet, whose contents are dumped.
  w.Line("profile %s", app->profileSheet ? Str(app->profileSheet->properties.name) : "(null)");
  for (OB_ListLink* l = app->windows.head; l; l = l->next) Window(w, OB_ListRecord<OB_Window>(l));
  return w.Text();
}

// The window must not be null. It starts at depth 0, as windows do in DumpModel, so the text
// matches that window's part of the full dump.
std::string DumpWindow(const OB_Window* window) {
  Writer w;
  Window(w, window);
  return w.Text();
}

// The sheet must not be null. Here it starts at depth 0, whereas in a window it sits one level
// deeper, so the same sheet differs from its part of a window dump by two leading spaces per line.
std::string DumpSheet(const OB_Sheet* sheet) {
  Writer w;
  Sheet(w, sheet);
  return w.Text();
}

// A null table is allowed and gives "colors (none)".
std::string DumpColorTable(UT_Dict* table) {
  Writer w;
  ColorTable(w, table);
  return w.Text();
}

// A null table gives "patterns (none)" here. Sheet prints a bare "patterns" for a missing pattern
// table when the sheet has a colour table, so the two dumps can differ for the same sheet.
std::string DumpPatternTable(UT_Dict* table) {
  Writer w;
  PatternTable(w, table);
  return w.Text();
}
