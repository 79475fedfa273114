// Canonical dump of the object model (see model_dump.h).
#include "tests/model/dump/model_dump.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "foundation/ut_dict.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"
#include "model/ob_table_walk.h"
#include "model/ob_window.h"
#include "raster/img_image.h"

namespace {

// Collects indented lines.
class Writer {
 public:
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text_.append(2 * depth_, ' ');
    text_ += buffer;
    text_ += '\n';
  }
  void Enter() { ++depth_; }
  void Leave() { --depth_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  int depth_ = 0;
};

const char* Str(const char* s) {
  return s ? s : "(null)";
}

// A colour reference: its name, marked when the entry is not the table's
// entry of that name (a reference into another table or a stale one).
std::string ColorRef(const OB_ColorEntry* entry, UT_Dict* table) {
  if (!entry) return "(null)";
  OB_ColorEntry* own = nullptr;
  const bool ours = table && OB_ColorTableFind(table, entry->name, &own) && own == entry;
  return std::string(ours ? "" : "foreign:") + Str(entry->name);
}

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
  const size_t n = static_cast<size_t>(IMG_GetImageRowBytes(image)) * IMG_GetHeight(image);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

void ColorTable(Writer& w, UT_Dict* table) {
  if (!table) {
    w.Line("colors (none)");
    return;
  }
  w.Line("colors");
  w.Enter();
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
    if (!image) {
      w.Line("%s %dx%d (no image)", e->name, p->width, p->height);
    } else {
      w.Line("%s %dx%d image %dx%d bpp %d rowbytes %d digest %016" PRIx64, e->name, p->width,
             p->height, IMG_GetWidth(image), IMG_GetHeight(image), IMG_GetBitsPerPixel(image),
             IMG_GetImageRowBytes(image), PixelDigest(image));
    }
    return true;
  });
  w.Leave();
}

void Transform(Writer& w, const char* label, const UT_Transform& t) {
  w.Line("%s %.9g %.9g %.9g %.9g %.9g %.9g", label, t.a, t.b, t.c, t.d, t.e, t.f);
}

void Bundles(Writer& w, const OB_Sheet* s) {
  UT_Dict* colors = s->colorTable;
  const OB_LineAttributes& l = s->defaultLine;
  w.Line("line type %d width %.9g mode %d cap %d join %d color %s transparency %d aux %s",
         l.lineType, l.lineWidth, l.widthMode, l.capCode, l.joinCode,
         ColorRef(l.color, colors).c_str(), l.transparency, ColorRef(l.auxColor, colors).c_str());
  w.Line("line end symbol %s size %.9g ends %d",
         l.endSymbol ? Str(l.endSymbol->properties.name) : "(null)", l.endSymbolSize,
         l.endSymbolEnds);
  const OB_FillAttributes& f = s->defaultFill;
  w.Line("fill style %d edge mode %d color %s edge %d pattern %s hatch %d transparency %d aux %s",
         f.interiorStyle, f.edgeWidthMode, ColorRef(f.color, colors).c_str(), f.edgeVisibility,
         PatternRef(f.pattern, s->patternTable).c_str(), f.hatchIndex, f.transparency,
         ColorRef(f.auxColor, colors).c_str());
  w.Line("fill reference %.9g %.9g size1 %.9g %.9g size2 %.9g %.9g", f.referencePoint[0],
         f.referencePoint[1], f.patternSize1[0], f.patternSize1[1], f.patternSize2[0],
         f.patternSize2[1]);
  const OB_MarkerAttributes& m = s->defaultMarker;
  w.Line("marker type %d size %.9g color %s mode %d transparency %d aux %s", m.markerType,
         m.markerSize, ColorRef(m.color, colors).c_str(), m.sizeMode, m.transparency,
         ColorRef(m.auxColor, colors).c_str());
  const OB_TextAttributes& t = s->defaultText;
  w.Line("text font %s height %.9g up %.9g %.9g base %.9g %.9g align %d %d path %d precision %d",
         Str(t.fontName), t.height, t.upVector[0], t.upVector[1], t.baseVector[0], t.baseVector[1],
         t.hAlign, t.vAlign, t.path, t.precision);
  w.Line("text expansion %.9g spacing %.9g continuous %.9g %.9g font record %s advance %.9g %.9g",
         t.expansion, t.spacing, t.contVAlign, t.contHAlign, t.font ? "set" : "(null)", t.hAdvance,
         t.vAdvance);
  w.Line("text anchor %d words %d %d %d color %s transparency %d aux %s rotation %.9g", t.anchor,
         t.word1, t.word2, t.word3, ColorRef(t.color, colors).c_str(), t.transparency,
         ColorRef(t.auxColor, colors).c_str(), t.rotation);
  const OB_CalloutAttributes& c = s->defaultCallout;
  w.Line("callout arrow %d size %.9g bubble %d", c.arrowType, c.arrowSize, c.bubbleType);
  const OB_SymbolAttributes& y = s->defaultSymbol;
  w.Line("symbol color %s display %d %d property %s", ColorRef(y.color, colors).c_str(), y.display,
         y.display2, Str(y.propertyName));
  const OB_HotspotProperties& h = s->defaultHotspot;
  w.Line("hotspot %s %s %s %s %s words %d %d %d %d %d", Str(h.name), Str(h.string2), Str(h.string3),
         Str(h.string4), Str(h.string5), h.word1, h.word2, h.word3, h.word4, h.word5);
}

void Sheet(Writer& w, const OB_Sheet* s) {
  const OB_SheetProperties& p = s->properties;
  w.Line("sheet %s", Str(p.name));
  w.Enter();
  w.Line("type %d visibility %d placeholder %d overlay %d real %.17g", p.type, p.visibility,
         p.placeholder, p.overlay, p.sheetReal);
  w.Line("file %s color %s string5 %s", Str(p.fileName), Str(p.colorName), Str(p.string5));
  w.Line("creator %s date %s description %s", Str(p.creator), Str(p.date), Str(p.description));
  w.Line("placement scale %.9g offset %.9g %.9g", p.scale, p.xOffset, p.yOffset);
  w.Line("view %s", s->view ? Str(s->view->name) : "(null)");
  w.Line("flags 0x%x extent %.9g %.9g %.9g %.9g", s->flags, s->extent[0], s->extent[1],
         s->extent[2], s->extent[3]);
  w.Line("override %d %d %d %d object name '%s' encoding font '%s'", s->colorOverride,
         s->overrideRed, s->overrideGreen, s->overrideBlue, s->defaultObjectName,
         s->encodingFontName);
  w.Line("extension %s", s->extensionSheet ? Str(s->extensionSheet->properties.name) : "(null)");
  ColorTable(w, s->colorTable);
  PatternTable(w, s->patternTable);
  Bundles(w, s);
  // Objects and groups: counts until their records print here too.
  w.Line("objects %d hotspots %d groups %d active groups %d", s->objects.count, s->hotspotCount,
         s->groups.count, s->activeGroups.count);
  w.Leave();
}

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
  w.Line("rules %d state 0x%x target %s", win->sheetRules, win->state,
         win->targetSheet ? Str(win->targetSheet->properties.name) : "(null)");
  w.Line("active target '%s' '%s' zoom box '%s' %.9g %.9g %.9g %.9g", win->activeTargetSheetName,
         win->activeTargetGroupName, win->zoomBoxName, win->zoomBox[0], win->zoomBox[1],
         win->zoomBox[2], win->zoomBox[3]);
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
  if (app->defaultSheet) Sheet(w, app->defaultSheet);
  w.Leave();
  w.Line("profile %s", app->profileSheet ? Str(app->profileSheet->properties.name) : "(null)");
  for (OB_ListLink* l = app->windows.head; l; l = l->next) Window(w, OB_ListRecord<OB_Window>(l));
  return w.Text();
}

std::string DumpWindow(const OB_Window* window) {
  Writer w;
  Window(w, window);
  return w.Text();
}

std::string DumpSheet(const OB_Sheet* sheet) {
  Writer w;
  Sheet(w, sheet);
  return w.Text();
}

std::string DumpColorTable(UT_Dict* table) {
  Writer w;
  ColorTable(w, table);
  return w.Text();
}

std::string DumpPatternTable(UT_Dict* table) {
  Writer w;
  PatternTable(w, table);
  return w.Text();
}
