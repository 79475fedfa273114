// The outline-font kit over FreeType: the font is read from the caller's
// memory, the glyph outline is loaded unscaled, transformed by the current
// specification and either rasterized straight into spans (coverage
// thresholded at one half) or decomposed into flattened contours.
#include <ft2build.h>

#include "platform/fontkit/tdis.h"
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// Glyphs larger than this many pixels across are refused: their spans would
// not fit the 16-bit coordinates of the drawing layer.
constexpr long kMaxGlyphPixels = 30000;
// A curve is cut into at most this many segments.
constexpr int kMaxCurveSteps = 64;

// A face kept after its release, so that switching back to its font costs no
// new parse of the font's tables; its bytes stay the caller's until
// TDIS_ForgetFontData.
struct KeptFace {
  const unsigned char* data = nullptr;
  size_t size = 0;
  FT_Long index = 0;
  int platform = 0;
  int encoding = 0;
  FT_Face face = nullptr;
  uint64_t serial = 0;  // what TDIS_GetFaceSerial answers while it is loaded
};
constexpr int kKeptFaces = 4;

struct KitState {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  uint64_t faceSerial = 0;    // what TDIS_GetFaceSerial answers
  bool faceKept = false;      // the face belongs to the kept faces below
  KeptFace kept[kKeptFaces];  // most recently loaded first
  int technology = 0;
  TDIS_Specs specs{};
  TDIS_SpanOutput spans{};
  TDIS_OutlineOutput outlines{};
  // The face (by its serial) that FreeType last sized for hinted drawing,
  // and the pixels per em (16.16) across and up it was given.
  uint64_t sizedFace = 0;
  TDIS_Fixed sizedX = 0, sizedY = 0;
};

TDIS_Fixed Saturate(int64_t v) {
  return static_cast<TDIS_Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

KitState& Kit() {
  static KitState state;
  return state;
}

// The number TDIS_GetStateSerial gives, moved on whenever the kit takes
// another face or other specs (never reset, not even with the kit's state).
uint64_t g_stateSerial = 1;
// The last number given to a face TDIS_GetFaceSerial names.
uint64_t g_lastFaceSerial = 0;
// How many times kept characters have been dropped (a strike emptied, a
// face's glyph cache freed): with the state serial, what
// TDIS_GetDrawnSerial answers.
uint64_t g_dropsOfDrawn = 0;

bool EnsureLibrary() {
  KitState& kit = Kit();
  if (kit.library) return true;
  return FT_Init_FreeType(&kit.library) == 0;
}

// What drawing one character in span mode gives the span output: its
// escapement, its bitmap's place and size, its runs (row from the top,
// first column, column after the last, relative to the bitmap) and the
// answer of TDIS_MakeChar.
struct GlyphSpans {
  TDIS_Fixed escX = 0, escY = 0;
  int left = 0, bottom = 0, width = 0, height = 0;
  std::vector<std::array<int, 3>> runs;
  int result = 0;
};

// The unscaled glyphs a face has loaded for measuring, kept with the face
// (freed by its finalizer): texts measure the same few characters again and
// again, and loading a glyph parses its outline from the font each time.
struct UnscaledGlyph {
  bool usable = false;  // loaded, and an outline
  FT_Pos advance = 0;   // font units
  // The advance in 16.16 ems, divided out once rather than per character.
  TDIS_Fixed escapement = 0;
  std::vector<FT_Vector> points;
  std::vector<std::remove_pointer_t<decltype(FT_Outline::tags)>> tags;
  std::vector<std::remove_pointer_t<decltype(FT_Outline::contours)>> contours;
  int flags = 0;
  // Boxes measured at the sizes and turns this glyph was asked at, so that
  // measuring a text again takes no outline transform: the matrix of the
  // kit's size and turn settings, the answer and the box.
  struct SizedBox {
    TDIS_Fixed xx, xy, yx, yy;
    int result;
    TDIS_CharBox box;
  };
  std::vector<SizedBox> boxes;  // most recent last
};
constexpr size_t kMaxBoxesPerGlyph = 8;
constexpr size_t kMaxCachedGlyphs = 4096;
// The glyphs by code; those of the first 256 codes, which most texts are
// made of, also straight by code (the map's elements stay where they are
// until it is cleared).
// The box and escapement answers for the first 256 codes at one size and
// turn, straight by code: loading a drawing measures every character of
// every text at the one measuring size of its font. A state of 0 is not
// asked yet, 1 a box, 2 none. The serial changes whenever they are emptied.
uint64_t NextMetricsSerial() {
  static uint64_t last = 0;
  return ++last;
}
struct LowMetrics {
  TDIS_Fixed xx = 0, xy = 0, yx = 0, yy = 0;
  uint64_t serial = NextMetricsSerial();
  uint8_t state[256] = {};
  TDIS_CharBox box[256];
  TDIS_Fixed escapement[256];
};
// A character drawn in span mode, kept: what TDIS_DrawnChar shows of it
// points into its own spans.
struct KeptChar {
  GlyphSpans spans;
  TDIS_DrawnChar shown{};
};
// The characters of a face drawn at one size and turn (the matrix of the
// specs): views draw the same texts again for every strip they expose, and
// a text's characters one after the other at one size and turn. The first
// 256 codes also straight by code. A kept character stays where it is until
// its strike is emptied or taken for another size and turn.
struct Strike {
  bool used = false;
  TDIS_Fixed xx = 0, xy = 0, yx = 0, yy = 0;
  const TDIS_DrawnChar* low[256] = {};
  std::unordered_map<unsigned int, std::unique_ptr<KeptChar>> chars;
  size_t bytes = 0;  // about what the kept characters hold

  void Empty() {
    ++g_dropsOfDrawn;
    std::fill(std::begin(low), std::end(low), nullptr);
    chars.clear();
    bytes = 0;
  }
};
// Strikes kept per face, and the bytes past which a strike is emptied the
// next time it is taken up.
constexpr int kMaxStrikes = 8;
constexpr size_t kMaxStrikeBytes = size_t(4) << 20;
struct GlyphCache {
  std::unordered_map<unsigned int, UnscaledGlyph> glyphs;
  UnscaledGlyph* low[256] = {};
  LowMetrics metrics;  // outlives clearing the glyphs: its answers stay true
  // The strikes live with the cache, so that taking one up for a new size
  // allocates nothing while a view is drawn.
  Strike strikeStore[kMaxStrikes];
  Strike* strikes[kMaxStrikes];  // most recently taken first

  GlyphCache() {
    for (int i = 0; i < kMaxStrikes; ++i) strikes[i] = &strikeStore[i];
  }
};

void FreeGlyphCache(void* object) {
  auto* face = static_cast<FT_Face>(object);
  ++g_dropsOfDrawn;
  delete static_cast<GlyphCache*>(face->generic.data);
  face->generic.data = nullptr;
}

// The face's cache, made on first use; null when the face's slot is someone
// else's. Throws std::bad_alloc.
GlyphCache* CacheOf(FT_Face face) {
  auto* cache = static_cast<GlyphCache*>(face->generic.data);
  if (!cache) {
    if (face->generic.finalizer) return nullptr;  // someone else's slot
    cache = new GlyphCache;
    face->generic.data = cache;
    face->generic.finalizer = FreeGlyphCache;
  }
  return cache;
}

// CachedGlyph past its look-up by code below 256.
[[gnu::noinline]] UnscaledGlyph* FindOrLoadGlyph(FT_Face face, unsigned int code) {
  try {
    GlyphCache* cache = CacheOf(face);
    if (!cache) return nullptr;
    if (code < 256 && cache->low[code]) return cache->low[code];
    if (auto it = cache->glyphs.find(code); it != cache->glyphs.end()) return &it->second;
    if (cache->glyphs.size() >= kMaxCachedGlyphs) {
      cache->glyphs.clear();
      std::fill(std::begin(cache->low), std::end(cache->low), nullptr);
    }
    UnscaledGlyph g;
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) ==
        0) {
      FT_GlyphSlot slot = face->glyph;
      g.advance = slot->advance.x;
      if (face->units_per_EM > 0)
        g.escapement = Saturate(int64_t{g.advance} * 65536 / face->units_per_EM);
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& o = slot->outline;
        g.usable = true;
        g.points.assign(o.points, o.points + o.n_points);
        g.tags.assign(o.tags, o.tags + o.n_points);
        g.contours.assign(o.contours, o.contours + o.n_contours);
        g.flags = o.flags;
      }
    } else {
      g.advance = -1;  // no glyph: no escapement either
    }
    UnscaledGlyph* kept = &cache->glyphs.emplace(code, std::move(g)).first->second;
    if (code < 256) cache->low[code] = kept;
    return kept;
  } catch (...) {
    return nullptr;
  }
}

// The cached unscaled glyph of the code in the loaded face, loaded on first
// use; null when no cache could be kept (the caller loads it itself).
UnscaledGlyph* CachedGlyph(unsigned int code) {
  FT_Face face = Kit().face;
  if (!face) return nullptr;
  // Most characters drawn are found here, without the rest of the search.
  if (const auto* cache = static_cast<const GlyphCache*>(face->generic.data);
      cache != nullptr && code < 256 && cache->low[code] != nullptr)
    return cache->low[code];
  return FindOrLoadGlyph(face, code);
}

// Transforms an unscaled outline into 26.6 output pixels by the current
// specification; false when it grows too large.
bool ToOutputPixels(FT_Outline* outline, long em) {
  const KitState& kit = Kit();
  // Font units to 26.6 pixels: entry (16.16 pixels per em) * 64 / em.
  FT_Matrix m;
  m.xx = static_cast<FT_Fixed>(static_cast<int64_t>(kit.specs.xx) * 64 / em);
  m.xy = static_cast<FT_Fixed>(static_cast<int64_t>(kit.specs.xy) * 64 / em);
  m.yx = static_cast<FT_Fixed>(static_cast<int64_t>(kit.specs.yx) * 64 / em);
  m.yy = static_cast<FT_Fixed>(static_cast<int64_t>(kit.specs.yy) * 64 / em);
  FT_Outline_Transform(outline, &m);
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  const long limit = kMaxGlyphPixels * 64;
  return outline->n_points == 0 ||
         !(box.xMin < -limit || box.yMin < -limit || box.xMax > limit || box.yMax > limit);
}

// The cached glyph of the code transformed as LoadTransformedGlyph does, in
// `copy` over `points`: *outline is the copy, or null for a glyph that cannot
// be loaded or is too large. False when the cache cannot answer.
bool TransformCachedGlyph(unsigned int code, FT_Outline* copy, std::vector<FT_Vector>* points,
                          FT_Outline** outline) {
  *outline = nullptr;
  FT_Face face = Kit().face;
  if (!face || face->units_per_EM <= 0) return false;
  const UnscaledGlyph* g = CachedGlyph(code);
  if (!g) return false;
  if (!g->usable) return true;
  try {
    *points = g->points;
  } catch (...) {
    return false;
  }
  copy->n_points = static_cast<decltype(copy->n_points)>(points->size());
  copy->n_contours = static_cast<decltype(copy->n_contours)>(g->contours.size());
  copy->points = points->data();
  copy->tags = const_cast<decltype(copy->tags)>(g->tags.data());
  copy->contours = const_cast<decltype(copy->contours)>(g->contours.data());
  copy->flags = g->flags;
  if (ToOutputPixels(copy, face->units_per_EM)) *outline = copy;
  return true;
}

// Loads the glyph of a character code unscaled and transforms its outline
// into 26.6 output pixels by the current specification. Returns false for a
// glyph that cannot be loaded or is too large.
bool LoadTransformedGlyph(unsigned int code, FT_Outline** outline, TDIS_Fixed* escX,
                          TDIS_Fixed* escY) {
  KitState& kit = Kit();
  if (!kit.face) return false;
  FT_Face face = kit.face;
  long em = face->units_per_EM;
  if (em <= 0) return false;
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
    return false;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  if (!ToOutputPixels(&slot->outline, em)) return false;
  int64_t advance = slot->advance.x;  // font units when unscaled
  if (escX) *escX = Saturate(static_cast<int64_t>(kit.specs.xx) * advance / em);
  if (escY) *escY = Saturate(static_cast<int64_t>(kit.specs.yx) * advance / em);
  *outline = &slot->outline;
  return true;
}

struct Run {
  int y, x0, x1;  // y up, x1 exclusive
};

void CollectSpans(int y, int count, const FT_Span* spans, void* user) {
  auto* runs = static_cast<std::vector<Run>*>(user);
  for (int i = 0; i < count; ++i) {
    if (spans[i].coverage < 128) continue;
    int x0 = spans[i].x;
    int x1 = x0 + spans[i].len;
    if (!runs->empty() && runs->back().y == y && runs->back().x1 == x0) {
      runs->back().x1 = x1;
    } else {
      runs->push_back({y, x0, x1});
    }
  }
}

// What TDIS_DrawnChar shows of a drawn character of that escapement.
TDIS_DrawnChar Shown(const GlyphSpans& g, TDIS_Fixed escapement) {
  static_assert(sizeof(std::array<int, 3>) == 3 * sizeof(int));
  return TDIS_DrawnChar{escapement,
                        g.escX,
                        g.escY,
                        g.left,
                        g.bottom,
                        g.width,
                        g.height,
                        g.runs.empty() ? nullptr : g.runs.front().data(),
                        static_cast<int>(g.runs.size()),
                        g.result};
}

// Hands a drawn character to the span output.
void EmitSpans(const TDIS_DrawnChar& d) {
  KitState& kit = Kit();
  if (kit.spans.character) {
    kit.spans.character(d.escX, d.escY, d.left, d.bottom, d.width, d.height, d.runs, d.count);
    return;
  }
  if (kit.spans.startChar) kit.spans.startChar(d.escX, d.escY, d.left, d.bottom, d.width, d.height);
  if (kit.spans.span)
    for (const int* r = d.runs; r != d.runs + 3 * d.count; r += 3) kit.spans.span(r[0], r[1], r[2]);
  if (kit.spans.endChar) kit.spans.endChar();
}

// A character without spans: it still opens and closes, so that the
// caller's pen keeps its place for the next one.
GlyphSpans EmptySpans(TDIS_Fixed escX, TDIS_Fixed escY, int result) {
  GlyphSpans g;
  g.escX = escX;
  g.escY = escY;
  g.result = result;
  return g;
}

GlyphSpans SpansOfRuns(std::vector<Run> runs, TDIS_Fixed escX, TDIS_Fixed escY);

GlyphSpans RenderSpans(FT_Outline* outline, TDIS_Fixed escX, TDIS_Fixed escY) {
  KitState& kit = Kit();
  std::vector<Run> runs;
  if (outline->n_points > 0) {
    // Rendered as FreeType renders a bitmap: the outline moved by whole
    // pixels so that its box starts at (0, 0), then moved back.
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63;
    FT_Outline_Translate(outline, -x0, -y0);
    FT_Raster_Params params;
    std::memset(&params, 0, sizeof params);
    params.source = outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = CollectSpans;
    params.user = &runs;
    params.clip_box.xMin = 0;
    params.clip_box.yMin = 0;
    params.clip_box.xMax = (box.xMax - x0 + 63) >> 6;
    params.clip_box.yMax = (box.yMax - y0 + 63) >> 6;
    int error = FT_Outline_Render(kit.library, outline, &params);
    FT_Outline_Translate(outline, x0, y0);
    if (error != 0) return EmptySpans(escX, escY, 0);
    const int dx = static_cast<int>(x0 >> 6), dy = static_cast<int>(y0 >> 6);
    for (Run& r : runs) {
      r.y += dy;
      r.x0 += dx;
      r.x1 += dx;
    }
  }
  return SpansOfRuns(std::move(runs), escX, escY);
}

// The character's runs (y up, relative to its origin) as the span output
// takes them: top row first, runs that touch made one, the box trimmed to
// the ink.
GlyphSpans SpansOfRuns(std::vector<Run> runs, TDIS_Fixed escX, TDIS_Fixed escY) {
  if (runs.empty()) return EmptySpans(escX, escY, 1);
  // Top row first, then left to right; runs that touch are one run.
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.y != b.y ? a.y > b.y : a.x0 < b.x0; });
  std::vector<Run> merged;
  for (const Run& r : runs) {
    if (!merged.empty() && merged.back().y == r.y && merged.back().x1 >= r.x0) {
      merged.back().x1 = std::max(merged.back().x1, r.x1);
    } else {
      merged.push_back(r);
    }
  }
  int xMin = INT_MAX, xMax = INT_MIN;
  for (const Run& r : merged) {
    xMin = std::min(xMin, r.x0);
    xMax = std::max(xMax, r.x1);
  }
  int yTop = merged.front().y;    // top row, y up
  int yBottom = merged.back().y;  // bottom row
  GlyphSpans g = EmptySpans(escX, escY, 1);
  g.left = xMin;
  g.bottom = yBottom;
  g.width = xMax - xMin;
  g.height = yTop - yBottom + 1;
  g.runs.reserve(merged.size());
  for (const Run& r : merged) g.runs.push_back({yTop - r.y, r.x0 - xMin, r.x1 - xMin});
  return g;
}

// Outline decomposition: 26.6 points, curves cut into line segments.
struct Flattener {
  const TDIS_OutlineOutput* out;
  double cx = 0, cy = 0;  // current point, pixels
  double sx = 0, sy = 0;  // contour start
  bool open = false;

  void Line(double x, double y) {
    if (out->lineTo) out->lineTo(Fix(x), Fix(y));
    cx = x;
    cy = y;
  }
  void Close() {
    if (open && (cx != sx || cy != sy)) Line(sx, sy);
    open = false;
  }
  static TDIS_Fixed Fix(double v) { return static_cast<TDIS_Fixed>(std::lround(v * 65536.0)); }
  static int Steps(double deviation) {
    int n = static_cast<int>(std::ceil(std::sqrt(deviation * 2.0)));
    return std::clamp(n, 1, kMaxCurveSteps);
  }
};

double Px(FT_Pos v) {
  return static_cast<double>(v) / 64.0;
}

int MoveTo(const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->Close();
  f->cx = f->sx = Px(to->x);
  f->cy = f->sy = Px(to->y);
  f->open = true;
  if (f->out->moveTo) f->out->moveTo(Flattener::Fix(f->cx), Flattener::Fix(f->cy));
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  static_cast<Flattener*>(user)->Line(Px(to->x), Px(to->y));
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  double x0 = f->cx, y0 = f->cy;
  double x1 = Px(control->x), y1 = Px(control->y);
  double x2 = Px(to->x), y2 = Px(to->y);
  int n = Flattener::Steps(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2));
  for (int i = 1; i <= n; ++i) {
    double t = static_cast<double>(i) / n, u = 1 - t;
    f->Line(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
  }
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  double x0 = f->cx, y0 = f->cy;
  double x1 = Px(c1->x), y1 = Px(c1->y), x2 = Px(c2->x), y2 = Px(c2->y);
  double x3 = Px(to->x), y3 = Px(to->y);
  double d = std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2),
                      std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
  int n = Flattener::Steps(d * 1.5);
  for (int i = 1; i <= n; ++i) {
    double t = static_cast<double>(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    f->Line(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
  }
  return 0;
}

int MakeOutline(FT_Outline* outline) {
  KitState& kit = Kit();
  const TDIS_OutlineOutput& out = kit.outlines;
  if (out.startChar) out.startChar();
  int ok = 1;
  if (outline && outline->n_points > 0) {
    FT_Outline_Funcs funcs;
    std::memset(&funcs, 0, sizeof funcs);
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    Flattener f{&out};
    ok = FT_Outline_Decompose(outline, &funcs, &f) == 0;
    f.Close();
  }
  if (out.endChar) out.endChar();
  return ok;
}

bool IsOutlineMode() {
  return Kit().specs.outputMode == TDIS_MODE_OUTLINE;
}

}  // namespace

int TDIS_SelectTechnology(int /*option*/, int technology) {
  if (technology != 1 || !EnsureLibrary()) return 0;
  Kit().technology = technology;
  return 1;
}

namespace {

// A new face of the font with the platform's encoding selected, or null.
FT_Face NewFace(const TDIS_FontBuffer* font, int platform, int encoding) {
  if (!font || !font->data || font->size == 0 || font->size > static_cast<size_t>(LONG_MAX))
    return nullptr;
  if (!EnsureLibrary()) return nullptr;
  FT_Long index = font->collectionIndex < 0 ? 0 : font->collectionIndex;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(Kit().library, font->data, static_cast<FT_Long>(font->size), index,
                         &face) != 0)
    return nullptr;
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (map->platform_id == platform && map->encoding_id == encoding &&
        FT_Set_Charmap(face, map) == 0 && FT_IS_SCALABLE(face))
      return face;
  }
  FT_Done_Face(face);
  return nullptr;
}

// Moves kept slot i to the front, shifting the more recent ones back.
void KeptToFront(int i) {
  KitState& kit = Kit();
  KeptFace k = kit.kept[i];
  for (; i > 0; --i) kit.kept[i] = kit.kept[i - 1];
  kit.kept[0] = k;
}

}  // namespace

int TDIS_LoadFont(const TDIS_FontBuffer* font, int platform, int encoding) {
  TDIS_ReleaseFont();
  KitState& kit = Kit();
  kit.face = NewFace(font, platform, encoding);
  kit.faceSerial = kit.face ? ++g_lastFaceSerial : 0;
  ++g_stateSerial;
  kit.faceKept = false;
  return kit.face != nullptr;
}

int TDIS_LoadKeptFont(const TDIS_FontBuffer* font, int platform, int encoding) {
  TDIS_ReleaseFont();
  KitState& kit = Kit();
  if (!font) return 0;
  FT_Long index = font->collectionIndex < 0 ? 0 : font->collectionIndex;
  for (int i = 0; i < kKeptFaces && kit.kept[i].face; ++i) {
    const KeptFace& k = kit.kept[i];
    if (k.data == font->data && k.size == font->size && k.index == index &&
        k.platform == platform && k.encoding == encoding) {
      KeptToFront(i);
      kit.face = kit.kept[0].face;
      kit.faceSerial = kit.kept[0].serial;
      ++g_stateSerial;
      kit.faceKept = true;
      return 1;
    }
  }
  FT_Face face = NewFace(font, platform, encoding);
  if (!face) return 0;
  KeptFace& last = kit.kept[kKeptFaces - 1];
  if (last.face) FT_Done_Face(last.face);
  last = KeptFace{font->data, font->size, index, platform, encoding, face, ++g_lastFaceSerial};
  KeptToFront(kKeptFaces - 1);
  kit.face = face;
  kit.faceSerial = g_lastFaceSerial;
  ++g_stateSerial;
  kit.faceKept = true;
  return 1;
}

void TDIS_ForgetFontData(const unsigned char* data) {
  KitState& kit = Kit();
  int to = 0;
  for (int i = 0; i < kKeptFaces; ++i) {
    KeptFace k = kit.kept[i];
    if (k.face && k.data == data) {
      if (kit.face == k.face) kit.face = nullptr, kit.faceSerial = 0;
      FT_Done_Face(k.face);
      ++g_stateSerial;
    } else {
      kit.kept[to++] = k;
    }
  }
  for (; to < kKeptFaces; ++to) kit.kept[to] = KeptFace{};
}

void TDIS_ReleaseFont(void) {
  KitState& kit = Kit();
  if (kit.face && !kit.faceKept) FT_Done_Face(kit.face);
  kit.face = nullptr;
  kit.faceSerial = 0;
  kit.faceKept = false;
  ++g_stateSerial;
}

void TDIS_FreeFontState(void) {
  KitState& kit = Kit();
  TDIS_ReleaseFont();
  for (KeptFace& k : kit.kept)
    if (k.face) FT_Done_Face(k.face);
  if (kit.library) FT_Done_FreeType(kit.library);
  kit = KitState();
  ++g_stateSerial;
}

int TDIS_SetSpecs(const TDIS_Specs* specs) {
  if (!specs) return 0;
  KitState& kit = Kit();
  if (std::memcmp(&kit.specs, specs, sizeof *specs) != 0) {
    kit.specs = *specs;
    ++g_stateSerial;
  }
  return kit.face != nullptr;
}

uint64_t TDIS_GetStateSerial(void) {
  return g_stateSerial;
}

uint64_t TDIS_GetFaceSerial(void) {
  return Kit().faceSerial;
}

uint64_t TDIS_GetDrawnSerial(void) {
  // Both only grow: the sum moves whenever either does.
  return g_stateSerial + g_dropsOfDrawn;
}

int TDIS_SetSpanOutput(const TDIS_SpanOutput* table, size_t size) {
  if (!table || size < sizeof(TDIS_SpanOutput)) return 0;
  Kit().spans = *table;
  return 1;
}

int TDIS_SetOutlineOutput(const TDIS_OutlineOutput* table, size_t size) {
  if (!table || size < sizeof(TDIS_OutlineOutput)) return 0;
  Kit().outlines = *table;
  return 1;
}

namespace {

// Loads the glyph of the code transformed by the current specification:
// the cached outline, copied and transformed as a freshly loaded one is
// (the same glyph without parsing it from the font again), or one loaded
// now. False for a glyph that cannot be loaded or is too large.
bool TransformedGlyph(unsigned int code, FT_Outline* copy, std::vector<FT_Vector>* points,
                      FT_Outline** outline, TDIS_Fixed* escX, TDIS_Fixed* escY) {
  KitState& kit = Kit();
  if (!TransformCachedGlyph(code, copy, points, outline))
    return LoadTransformedGlyph(code, outline, escX, escY);
  const UnscaledGlyph* g = *outline ? CachedGlyph(code) : nullptr;
  if (!g) return false;
  const int64_t em = kit.face->units_per_EM;
  *escX = Saturate(static_cast<int64_t>(kit.specs.xx) * g->advance / em);
  *escY = Saturate(static_cast<int64_t>(kit.specs.yx) * g->advance / em);
  return true;
}

}  // namespace

namespace {

TDIS_Fixed EscapementOf(const UnscaledGlyph* g) {
  return g->advance < 0 ? 0 : g->escapement;
}

// The escapement of a glyph not in the cache, loaded unscaled.
TDIS_Fixed LoadedEscapement(unsigned int code) {
  KitState& kit = Kit();
  FT_UInt index = FT_Get_Char_Index(kit.face, code);
  if (FT_Load_Glyph(kit.face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) !=
      0)
    return 0;
  return Saturate(int64_t{kit.face->glyph->advance.x} * 65536 / kit.face->units_per_EM);
}

// Small upright text is drawn from FreeType's hinted monochrome rendering:
// below this cap height (16.16 pixels) the strokes of an outline are about a
// pixel wide or less, and coverage thresholded per pixel drops whole stems
// where they straddle two pixels. The hints fit the stems to the pixel grid
// instead. Larger text keeps the unhinted outline, whose shape and place
// follow the text's size exactly.
constexpr int64_t kHintedBelowCapHeight = int64_t{8} << 16;

// The face's cap height in font units: the OS/2 table's, else the top of
// "X", else seven tenths of the em.
FT_Pos CapHeightUnits(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version >= 2 && os2->sCapHeight > 0) return os2->sCapHeight;
  if (const UnscaledGlyph* x = CachedGlyph('X'); x && x->usable && !x->points.empty()) {
    FT_Pos top = x->points.front().y;
    for (const FT_Vector& v : x->points) top = std::max(top, v.y);
    if (top > 0) return top;
  }
  return face->units_per_EM * 7 / 10;
}

// Whether span mode draws at the current specs from hinted outlines:
// upright, unmirrored and unturned text of a cap height below the limit.
bool HintedSpecs() {
  const KitState& kit = Kit();
  const TDIS_Specs& sp = kit.specs;
  FT_Face face = kit.face;
  if (!face || face->units_per_EM <= 0 || !FT_IS_SCALABLE(face)) return false;
  if (sp.xy != 0 || sp.yx != 0 || sp.xx <= 0 || sp.yy <= 0) return false;
  return int64_t{sp.yy} * CapHeightUnits(face) < kHintedBelowCapHeight * face->units_per_EM;
}

// The face sized for hinting at the current specs: its pixels per em
// across and up, set only when they differ from what this face was last
// given (a new size runs the font's own size program again).
bool SizeForHinting() {
  KitState& kit = Kit();
  const TDIS_Specs& sp = kit.specs;
  if (kit.sizedFace == kit.faceSerial && kit.sizedX == sp.xx && kit.sizedY == sp.yy) return true;
  kit.sizedFace = 0;
  // 16.16 pixels to 26.6 points at 72 dots an inch: one point a pixel.
  if (FT_Set_Char_Size(kit.face, sp.xx >> 10, sp.yy >> 10, 72, 72) != 0) return false;
  kit.sizedFace = kit.faceSerial;
  kit.sizedX = sp.xx;
  kit.sizedY = sp.yy;
  return true;
}

// The character as FreeType's hinted monochrome rendering draws it at the
// current specs (FT_LOAD_TARGET_MONO, FT_RENDER_MODE_MONO), with the
// unhinted escapement, so that the text's layout and measures stay those
// of its outlines.
GlyphSpans HintedSpans(unsigned int code, TDIS_Fixed escX, TDIS_Fixed escY) {
  FT_Face face = Kit().face;
  if (!SizeForHinting()) return EmptySpans(escX, escY, 0);
  const FT_UInt index = FT_Get_Char_Index(face, code);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
    return EmptySpans(escX, escY, 0);
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& b = slot->bitmap;
  std::vector<Run> runs;
  for (unsigned row = 0; row < b.rows; ++row) {
    const unsigned char* bits = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
    const int y = slot->bitmap_top - 1 - static_cast<int>(row);
    for (unsigned col = 0; col < b.width;) {
      if (!(bits[col >> 3] & (0x80 >> (col & 7)))) {
        ++col;
        continue;
      }
      const unsigned start = col;
      while (col < b.width && (bits[col >> 3] & (0x80 >> (col & 7)))) ++col;
      runs.push_back({y, slot->bitmap_left + static_cast<int>(start),
                      slot->bitmap_left + static_cast<int>(col)});
    }
  }
  return SpansOfRuns(std::move(runs), escX, escY);
}

// The character drawn in span mode at the current specs.
GlyphSpans DrawnSpans(unsigned int code) {
  FT_Outline copy{};
  std::vector<FT_Vector> points;
  FT_Outline* outline = nullptr;
  TDIS_Fixed escX = 0, escY = 0;
  if (!TransformedGlyph(code, &copy, &points, &outline, &escX, &escY)) return EmptySpans(0, 0, 0);
  if (outline->n_points > 0 && HintedSpecs()) return HintedSpans(code, escX, escY);
  return RenderSpans(outline, escX, escY);
}

// The loaded face's strike of the current specs, made the most recent one;
// emptied first when `empty` is set and it holds more than its bytes. Null
// in outline mode or when the face keeps none. Throws std::bad_alloc.
Strike* CurrentStrike(bool empty) {
  KitState& kit = Kit();
  FT_Face face = kit.face;
  if (!face || face->units_per_EM <= 0 || IsOutlineMode()) return nullptr;
  GlyphCache* cache = CacheOf(face);
  if (!cache) return nullptr;
  const TDIS_Specs& sp = kit.specs;
  Strike** strikes = cache->strikes;
  auto drawnHere = [&](const Strike* s) {
    return s->used && s->xx == sp.xx && s->xy == sp.xy && s->yx == sp.yx && s->yy == sp.yy;
  };
  // Texts in a row mostly take the strike the one before took.
  int i = 0;
  while (i < kMaxStrikes && !drawnHere(strikes[i])) ++i;
  if (i == kMaxStrikes) {
    // The least recently taken one is taken for these specs.
    i = kMaxStrikes - 1;
    Strike* taken = strikes[i];
    taken->Empty();
    taken->used = true;
    taken->xx = sp.xx, taken->xy = sp.xy, taken->yx = sp.yx, taken->yy = sp.yy;
  }
  if (i > 0) std::rotate(strikes, strikes + i, strikes + i + 1);
  Strike* strike = strikes[0];
  if (empty && strike->bytes > kMaxStrikeBytes) strike->Empty();
  return strike;
}

// The code as the strike keeps it, drawn and kept now when it is not.
// Throws std::bad_alloc, keeping nothing new.
const TDIS_DrawnChar* KeptDrawnChar(Strike* strike, unsigned int code) {
  if (code < 256) {
    if (strike->low[code]) return strike->low[code];
  } else if (auto it = strike->chars.find(code); it != strike->chars.end()) {
    return &it->second->shown;
  }
  auto kept = std::make_unique<KeptChar>();
  kept->spans = DrawnSpans(code);
  const UnscaledGlyph* cached = CachedGlyph(code);
  kept->shown = Shown(kept->spans, cached ? EscapementOf(cached) : LoadedEscapement(code));
  const TDIS_DrawnChar* shown = &kept->shown;
  const size_t bytes =
      sizeof(KeptChar) + 4 * sizeof(void*) + kept->spans.runs.size() * sizeof(kept->spans.runs[0]);
  strike->chars.emplace(code, std::move(kept));
  strike->bytes += bytes;
  if (code < 256) strike->low[code] = shown;
  return shown;
}

// A character not kept drawn at the current specs (or any in outline mode).
int MakeUnkeptChar(unsigned int code) {
  if (IsOutlineMode()) {
    // A character that cannot be made still opens and closes, so that the
    // caller's pen keeps its place for the next one.
    FT_Outline copy{};
    std::vector<FT_Vector> points;
    FT_Outline* outline = nullptr;
    TDIS_Fixed escX = 0, escY = 0;
    const bool loaded = TransformedGlyph(code, &copy, &points, &outline, &escX, &escY);
    return MakeOutline(loaded ? outline : nullptr) && loaded;
  }
  const GlyphSpans drawn = DrawnSpans(code);
  EmitSpans(Shown(drawn, 0));
  return drawn.result;
}

// TDIS_MakeChar once a face is loaded; `cached` is what CachedGlyph gives
// for the code when the face has units per em, else null.
int MakeChar(unsigned int code, UnscaledGlyph* cached) {
  if (cached && !IsOutlineMode()) {
    try {
      if (Strike* strike = CurrentStrike(true)) {
        const TDIS_DrawnChar* drawn = KeptDrawnChar(strike, code);
        EmitSpans(*drawn);
        return drawn->result;
      }
    } catch (const std::bad_alloc&) {
      // Drawn without keeping it.
    }
  }
  return MakeUnkeptChar(code);
}

}  // namespace

int TDIS_MakeChar(unsigned int code) {
  KitState& kit = Kit();
  if (!kit.face) return 0;
  return MakeChar(code, kit.face->units_per_EM > 0 ? CachedGlyph(code) : nullptr);
}

int TDIS_MakeEscapedChar(unsigned int code, TDIS_EscapementFn escaped, void* data) {
  KitState& kit = Kit();
  if (!kit.face || kit.face->units_per_EM == 0) {
    escaped(0, data);
    return kit.face ? MakeChar(code, nullptr) : 0;
  }
  UnscaledGlyph* cached = CachedGlyph(code);
  escaped(cached ? EscapementOf(cached) : LoadedEscapement(code), data);
  return MakeChar(code, cached);
}

int TDIS_GetDrawnChars(const TDIS_DrawnChar* const** low) {
  if (!low) return 0;
  *low = nullptr;
  try {
    const Strike* strike = CurrentStrike(true);
    if (!strike) return 0;
    *low = strike->low;
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const TDIS_DrawnChar* TDIS_DrawChar(unsigned int code) {
  try {
    Strike* strike = CurrentStrike(false);
    return strike ? KeptDrawnChar(strike, code) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

TDIS_Fixed TDIS_GetEscapement(unsigned int code) {
  KitState& kit = Kit();
  if (!kit.face || kit.face->units_per_EM == 0) return 0;
  if (const UnscaledGlyph* g = CachedGlyph(code)) return EscapementOf(g);
  return LoadedEscapement(code);
}

int TDIS_GetFontLines(TDIS_Fixed* ascent, TDIS_Fixed* descent) {
  KitState& kit = Kit();
  if (!ascent || !descent || !kit.face || kit.face->units_per_EM <= 0) return 0;
  const int64_t em = kit.face->units_per_EM;
  *ascent = Saturate(int64_t{kit.face->ascender} * 65536 / em);
  *descent = Saturate(-int64_t{kit.face->descender} * 65536 / em);
  return 1;
}

namespace {

// The box of the glyph by the current specification, as measured below.
int MeasureCharBox(unsigned int code, TDIS_CharBox* box) {
  FT_Outline* outline = nullptr;
  // A copy of the cached outline goes through the same transform and box
  // steps as a freshly loaded one, so the box is the same to the bit.
  FT_Outline copy{};
  std::vector<FT_Vector> points;
  if (!TransformCachedGlyph(code, &copy, &points, &outline) &&
      !LoadTransformedGlyph(code, &outline, nullptr, nullptr))
    return 0;
  if (!outline) return 0;
  *box = TDIS_CharBox{0, 0, 0, 0};
  if (outline->n_points == 0) return 1;
  FT_BBox b;
  if (FT_Outline_Get_BBox(outline, &b) != 0) return 0;
  // 26.6 to 16.16.
  box->xMin = static_cast<TDIS_Fixed>(b.xMin * 1024);
  box->yMin = static_cast<TDIS_Fixed>(b.yMin * 1024);
  box->xMax = static_cast<TDIS_Fixed>(b.xMax * 1024);
  box->yMax = static_cast<TDIS_Fixed>(b.yMax * 1024);
  return 1;
}

// The box of the code's glyph `g` (null: not cached) by the current
// specification, kept with the glyph.
int CharBoxOf(unsigned int code, UnscaledGlyph* g, TDIS_CharBox* box) {
  const TDIS_Specs& sp = Kit().specs;
  if (g) {
    for (const UnscaledGlyph::SizedBox& b : g->boxes)
      if (b.xx == sp.xx && b.xy == sp.xy && b.yx == sp.yx && b.yy == sp.yy) {
        if (b.result) *box = b.box;
        return b.result;
      }
  }
  const int result = MeasureCharBox(code, box);
  if (g) {
    try {
      if (g->boxes.size() >= kMaxBoxesPerGlyph) g->boxes.erase(g->boxes.begin());
      g->boxes.push_back({sp.xx, sp.xy, sp.yx, sp.yy, result, result ? *box : TDIS_CharBox{}});
    } catch (const std::bad_alloc&) {
      // Only the saving of the next measurement is lost.
    }
  }
  return result;
}

}  // namespace

int TDIS_GetCharBox(unsigned int code, TDIS_CharBox* box) {
  if (!box) return 0;
  const FT_Face face = Kit().face;
  return CharBoxOf(code, face && face->units_per_EM > 0 ? CachedGlyph(code) : nullptr, box);
}

namespace {

// The loaded face's answers for the first 256 codes, emptied when the size
// changed since they were given; null when the face keeps none.
LowMetrics* KnownMetrics(FT_Face face) {
  if (!face || face->units_per_EM <= 0 || face->generic.finalizer != FreeGlyphCache ||
      !face->generic.data)
    return nullptr;
  LowMetrics* low = &static_cast<GlyphCache*>(face->generic.data)->metrics;
  const TDIS_Specs& sp = Kit().specs;
  if (low->xx != sp.xx || low->xy != sp.xy || low->yx != sp.yx || low->yy != sp.yy) {
    std::fill(std::begin(low->state), std::end(low->state), uint8_t{0});
    low->xx = sp.xx, low->xy = sp.xy, low->yx = sp.yx, low->yy = sp.yy;
    low->serial = NextMetricsSerial();
  }
  return low;
}

}  // namespace

int TDIS_GetKnownMetrics(TDIS_KnownMetrics* known) {
  if (!known) return 0;
  *known = TDIS_KnownMetrics{nullptr, nullptr, nullptr, 0};
  const LowMetrics* low = KnownMetrics(Kit().face);
  if (!low) return 0;
  *known = TDIS_KnownMetrics{low->state, low->box, low->escapement, low->serial};
  return 1;
}

int TDIS_GetCharMetrics(unsigned int code, TDIS_CharBox* box, TDIS_Fixed* escapement) {
  if (!box || !escapement) return 0;
  const FT_Face face = Kit().face;
  const bool scaled = face && face->units_per_EM > 0;
  LowMetrics* low = code < 256 ? KnownMetrics(face) : nullptr;
  if (low) {
    if (const uint8_t state = low->state[code]) {
      *escapement = low->escapement[code];
      if (state == 1) *box = low->box[code];
      return state == 1 ? 1 : 0;
    }
  }
  UnscaledGlyph* g = scaled ? CachedGlyph(code) : nullptr;
  *escapement = g ? EscapementOf(g) : TDIS_GetEscapement(code);
  const int result = CharBoxOf(code, g, box);
  if (low) {
    low->state[code] = result ? 1 : 2;
    low->escapement[code] = *escapement;
    if (result) low->box[code] = *box;
  }
  return result;
}
