/*
 * Writes synthetic binary CGM files through the CGMW writer. Each public writer passes WriteFile a
 * body that emits the pictures, while WriteFile itself opens the file, writes the descriptor,
 * draws the colour table and closes. The element calls take no file argument: they act on the
 * context that Begin selected, so nothing may be written before it. Positions, sizes and colours
 * come from one seeded generator passed down by reference, so an added or removed draw changes
 * everything generated after it. A failed element is counted in a Checker and writing goes on.
 */
#include "bench/gen/drawing_gen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cgmgen/cgmw_core.h"
#include "cgmgen/cgmw_elements.h"
#include "cgmgen/cgmw_tables.h"
#include "cgmrt/rti/rti.h"
#include "tests/support/cgm_values.h"

namespace benchgen {
namespace {

using pwtest::IntPoint;
using pwtest::Span;

// The same pseudo-random sequence on every machine, so that a drawing of a
// given size is the same file every time.
struct Lcg {
  // The product wraps modulo 2^32, which is well defined for unsigned values.
  uint32_t state;
  uint32_t Next() { return state = state * 1664525u + 1013904223u; }
  // Returns 0 to n - 1; n must be positive. The low eight bits are dropped because they repeat
  // with short periods in such a generator, and the remaining 24 bits always fit a non-negative
  // int. From seed 67 the first state is 1125427398, shifted 4396200, so Range(256) gives 168.
  int Range(int n) { return static_cast<int>(Next() >> 8) % n; }
};

// Counts writer failures.
struct Checker {
  int failures = 0;
  // Any non-zero result adds one, whatever its value: a helper that returns 3 failures counts once
  // in its caller.
  void operator()(int r) { failures += r != 0; }
};

// TEXT has no element function of its own in the writer: framed here.
int WriteText(const CGM_Point& at, const std::string& text) {
  CGM_Span span = Span(text);
  CGMW_ElementState st{};
  st.code = CGM_E_TEXT;
  // The length is fixed before the element begins, so it has to match what the puts below write: a
  // point of two VDC values, one enum and the string. Changing a put means changing this sum.
  st.total = 2 * CGMW_VdcSize() + CGMW_IntegerSize(CGMW_T_ENUM) + CGMW_StringSize(span.length);
  // The puts follow the parameter order of TEXT. The first failure skips the rest, including
  // CGMW_EndElement.
  if (CGMW_BeginElement(&st) != 0 || CGMW_PutPoint(&st, &at) != 0 ||
      CGMW_PutEnum(&st, CGMW_SetFinalFlag, CGMW_SetSize(CGMW_SetFinalFlag), 1) != 0 ||
      CGMW_PutString(&st, &span) != 0)
    return 1;
  return CGMW_EndElement(&st);
}

// A polyline's points: `count` steps of at most `step` each way from (x, y).
std::vector<CGM_Point> RandomWalk(Lcg& rng, int x, int y, int count, int step) {
  // The start point itself is not stored, only the points after each step. Offsets run from -step
  // to step - 1, and the clamp keeps the walk inside the picture's extent: from x = 31900 an
  // offset of 299 gives 32000, not 32199.
  std::vector<CGM_Point> line;
  for (int k = 0; k < count; ++k) {
    x = std::clamp(x + rng.Range(2 * step) - step, -32000, 32000);
    y = std::clamp(y + rng.Range(2 * step) - step, -32000, 32000);
    line.push_back(IntPoint(x, y));
  }
  return line;
}

// Opens the file and writes the metafile descriptor: fonts, a colour range
// of 256 entries and the elements the drawing uses.
int Begin(const std::string& path, int* context) {
  // Returns 1 when the writer can't be set up or the file can't be opened and selected, otherwise
  // the number of descriptor elements that failed.
  if (CGMW_Init(nullptr, nullptr) != 0) return 1;
  *context = CGMW_Open(path.c_str(), CGMW_BINARY);
  if (*context < 0 || CGMW_Select(*context) != 0) return 1;
  Checker check;
  CGM_Span name = Span("generated drawing");
  check(CGMW_WriteString(CGM_E_BEGMF, &name));
  check(CGMW_WriteInteger(CGM_E_MFVERSION, 4));
  int elements[] = {CGM_E_VERSION4, CGM_E_BEGAPS, CGM_E_BEGAPSBODY, CGM_E_ENDAPS, CGM_E_APSATTR};
  // The 5 is the length of the array above and must change with it.
  RTI_ElementList list{5, elements};
  check(CGMW_WriteElementList(&list));
  // 255 is the highest index of the 256-entry table that BeginPicture writes.
  check(CGMW_WriteInteger(CGM_E_MAXCOLRINDEX, 255));
  // Text font indexes count from 1 in this order: 1 is Helvetica, 2 is Times-Roman.
  const std::string fonts[2] = {"Helvetica", "Times-Roman"};
  CGM_Span fontSpans[2] = {Span(fonts[0]), Span(fonts[1])};
  RTI_StringList fontList{2, fontSpans};
  check(CGMW_WriteStringList(CGM_E_FONTLIST, &fontList));
  return check.failures;
}

// The close is attempted even if END METAFILE could not be written.
int End(int context) {
  Checker check;
  check(CGMW_WriteNoParam(CGM_E_ENDMF));
  check(CGMW_Close(context));
  return check.failures;
}

// BEGIN PICTURE up to the colour table of the picture body.
int BeginPicture(int number, const std::vector<int>& colours) {
  Checker check;
  const std::string title = "sheet " + std::to_string(number);
  CGM_Span t = Span(title);
  check(CGMW_WriteString(CGM_E_BEGPIC, &t));
  // Start positions stay within 30000 of the origin by default, which leaves a margin for the size
  // of the shapes.
  const CGM_Point extent[2] = {IntPoint(-32000, -32000), IntPoint(32000, 32000)};
  check(CGMW_WritePointPair(CGM_E_VDCEXT, extent));
  check(CGMW_WriteNoParam(CGM_E_BEGPICBODY));
  // Starts at index 0 and covers 256 entries, so colours must hold 768 values. The cast only
  // satisfies the non-const pointer in the struct.
  RTI_ColourTable table{0, 256, const_cast<int*>(colours.data())};
  check(CGMW_WriteColourTable(&table));
  return check.failures;
}

// Three components for each of 256 entries. These 768 draws come before any drawing content, and
// every picture of the file reuses the result.
std::vector<int> Colours(Lcg& rng) {
  std::vector<int> colours(3 * 256);
  for (auto& c : colours) c = rng.Range(256);
  return colours;
}

int WriteColour(int code, Lcg& rng) {
  CGM_Colour colour{};
  // Picks 1 to 255, leaving out index 0, CGM's background colour, which could make a shape
  // invisible.
  colour.index = 1 + rng.Range(255);
  return CGMW_WriteColour(code, &colour);
}

// One primitive of the kind at a random place, after the attribute it
// mostly varies by.
int WritePrimitive(Lcg& rng, Kind kind, long n, int spread = 30000) {
  Checker check;
  // Positions run from -spread to spread - 1. They are drawn for every kind, before the colour.
  const int x = rng.Range(2 * spread) - spread, y = rng.Range(2 * spread) - spread;
  switch (kind) {
    case Kind::kPolylines: {
      check(WriteColour(CGM_E_LINECOLR, rng));
      std::vector<CGM_Point> line = RandomWalk(rng, x, y, 8, 300);
      RTI_PointList list{static_cast<int>(line.size()), 0, line.data()};
      check(CGMW_WritePoints(CGM_E_LINE, &list));
      break;
    }
    case Kind::kHexagons: {
      check(WriteColour(CGM_E_FILLCOLR, rng));
      std::vector<CGM_Point> outline;
      const int r = 40 + rng.Range(400);
      // Corners lie 60 degrees apart, rounded to whole units: with r = 40 the second is at (x +
      // 20, y + 35). The first corner is not repeated, since a polygon closes itself.
      for (int k = 0; k < 6; ++k) {
        const double a = k * M_PI / 3;
        outline.push_back(IntPoint(x + static_cast<int>(std::lround(r * std::cos(a))),
                                   y + static_cast<int>(std::lround(r * std::sin(a)))));
      }
      RTI_PointList list{6, 0, outline.data()};
      check(CGMW_WritePoints(CGM_E_POLYGON, &list));
      break;
    }
    case Kind::kTexts: {
      check(WriteColour(CGM_E_TEXTCOLR, rng));
      check(WriteText(IntPoint(x, y), "ITEM " + std::to_string(n) + " bolt M6x20"));
      break;
    }
    case Kind::kCells: {
      unsigned char cells[64];
      // Cell values also avoid index 0. There are 8 x 8 cells of one byte each, hence the 64
      // below.
      for (auto& c : cells) c = static_cast<unsigned char>(1 + rng.Range(255));
      const int side = 80 + rng.Range(400);
      RTI_CellArray array{};
      // p and q are opposite corners and r is the third: rows run from p to r, then advance
      // towards q. Here that is an upright square with its first cell at the top left.
      array.p = IntPoint(x, y + side);
      array.q = IntPoint(x + side, y);
      array.r = IntPoint(x + side, y + side);
      array.nx = 8;
      array.ny = 8;
      array.precision = 8;
      array.representation = 1;
      array.length = 64;
      array.data = cells;
      array.rowAlignment = 1;
      check(CGMW_WriteCellArray(&array));
      break;
    }
    // Writes nothing; callers turn the mix into a concrete kind with MixedKind first.
    case Kind::kMixed:
      break;
  }
  return check.failures;
}

// The kind of the n-th primitive of the mix: of every ten, four polylines,
// three hexagons, two texts and one cell array.
Kind MixedKind(long n) {
  static const Kind kOrder[10] = {
      Kind::kPolylines, Kind::kHexagons, Kind::kTexts,    Kind::kPolylines, Kind::kHexagons,
      Kind::kPolylines, Kind::kCells,    Kind::kHexagons, Kind::kPolylines, Kind::kTexts};
  // The order repeats every ten, so primitives 6, 16 and 26 are cell arrays. n must not be
  // negative.
  return kOrder[n % 10];
}

// The attributes that stay for the whole picture.
int WritePictureAttributes(int textHeight = 120) {
  Checker check;
  // CGM's default interior style is hollow, so without this the hexagons would show as outlines
  // only. Attributes return to their defaults at each new picture, so this is written once per
  // picture.
  check(CGMW_WriteInteriorStyle(1));
  check(CGMW_WriteInteger(CGM_E_TEXTFONTINDEX, 1));
  CGM_VdcValue height{};
  height.i = textHeight;
  check(CGMW_WriteCharHeight(&height));
  return check.failures;
}

// Writes one part of the illustration at (x, y): a few attribute changes and
// one primitive of each common kind, the way a technical illustration mixes
// outlines, fills, arcs, callout texts and markers. Returns the failures.
int WritePart(Lcg& rng, int n, int x, int y) {
  // Attributes cycle with n at different periods, so neighbouring parts differ. Part 12, for
  // example, gets line type 1, width 3, hidden edges, marker type 3, font 1, text height 72 and
  // the note "torque 17 Nm".
  Checker check;
  check(WriteColour(CGM_E_LINECOLR, rng));
  check(CGMW_WriteInteger(CGM_E_LINETYPE, 1 + n % 4));
  RTI_Size width{0, 0, {}};
  width.value.i = 1 + n % 5;
  check(CGMW_WriteSize(CGM_E_LINEWIDTH, &width));
  std::vector<CGM_Point> line = RandomWalk(rng, x, y, 24, 150);
  RTI_PointList polyline{static_cast<int>(line.size()), 0, line.data()};
  check(CGMW_WritePoints(CGM_E_LINE, &polyline));

  check(WriteColour(CGM_E_FILLCOLR, rng));
  check(CGMW_WriteInteriorStyle(n % 3 == 0 ? 0 : 1));
  check(CGMW_WriteOnOff(CGM_E_EDGEVIS, n % 2));
  std::vector<CGM_Point> outline;
  // This radius, 80 to 479, scales the polygon, rectangle, circle and both arcs and also places
  // the texts.
  const int r = 80 + rng.Range(400);
  for (int k = 0; k < 12; ++k) {
    const double a = k * 2 * M_PI / 12;
    outline.push_back(
        IntPoint(x + static_cast<int>(r * std::cos(a)), y + static_cast<int>(r * std::sin(a))));
  }
  RTI_PointList polygon{static_cast<int>(outline.size()), 0, outline.data()};
  check(CGMW_WritePoints(CGM_E_POLYGON, &polygon));
  const CGM_Point box[2] = {IntPoint(x - r, y - r / 2), IntPoint(x + r, y + r / 2)};
  check(CGMW_WritePointPair(CGM_E_RECT, box));

  RTI_Circle circle{IntPoint(x, y), {}};
  circle.radius.i = r / 3 + 1;
  check(CGMW_WriteCircle(&circle));
  // The start vector always points right and the end vector left, so neither can be zero and the
  // two can't coincide, whatever y values are drawn.
  RTI_ArcCentre arc{IntPoint(x + r, y),
                    IntPoint(1000, rng.Range(2000) - 1000),
                    IntPoint(-1000, rng.Range(2000) - 1000),
                    {}};
  arc.radius.i = r / 2 + 1;
  check(CGMW_WriteArcCentre(&arc));
  // The centre is followed by the ends of two conjugate radii, of lengths r and r / 2. The vectors
  // along +x and +y then cut out a quarter of the ellipse.
  RTI_EllipticalArc ellipse{IntPoint(x, y + r), IntPoint(x + r, y + r), IntPoint(x, y + r + r / 2),
                            IntPoint(1, 0), IntPoint(0, 1)};
  check(CGMW_WriteEllipticalArc(&ellipse));

  const CGM_Point curve[7] = {
      IntPoint(x, y),       IntPoint(x + 50, y + 90),  IntPoint(x + 120, y + 90),
      IntPoint(x + 170, y), IntPoint(x + 220, y - 90), IntPoint(x + 290, y - 90),
      IntPoint(x + 340, y)};
  // Continuous curves share end points: four points make the first curve and three more the
  // second, which starts at (x + 170, y).
  RTI_Polybezier bezier{2, 7, const_cast<CGM_Point*>(curve)};
  check(CGMW_WritePolybezier(&bezier));

  if (n % 4 == 0) {
    check(WriteColour(CGM_E_MARKERCOLR, rng));
    check(CGMW_WriteInteger(CGM_E_MARKERTYPE, 1 + n % 5));
    // Reuses the first 6 of the 24 points of the polyline above, so that walk must not become
    // shorter than 6.
    RTI_PointList markers{6, 0, line.data()};
    check(CGMW_WritePoints(CGM_E_MARKER, &markers));
  }

  check(WriteColour(CGM_E_TEXTCOLR, rng));
  check(CGMW_WriteInteger(CGM_E_TEXTFONTINDEX, 1 + n % 2));
  CGM_VdcValue height{};
  height.i = 60 + n % 40;
  check(CGMW_WriteCharHeight(&height));
  const std::string label = "ITEM " + std::to_string(n) + " bolt M6x20";
  check(WriteText(IntPoint(x, y - r), label));
  if (n % 3 == 0) {
    RTI_RestrictedText text{};
    text.width.i = 1200;
    text.height.i = 100;
    text.position = IntPoint(x, y + r);
    text.final = 1;
    const std::string note = "torque " + std::to_string(5 + n % 20) + " Nm";
    text.text = Span(note);
    check(CGMW_WriteRestrictedText(&text));
  }
  return check.failures;
}

// One part wrapped in an application structure with a name attribute.
int WriteNamedPart(Lcg& rng, int part, int spread = 30000) {
  // The order is fixed by CGM: attributes stand between BEGIN APPLICATION STRUCTURE and its body,
  // and the graphics follow the body. Part 7 gets the id "part7" and the name "P-10007".
  Checker check;
  const std::string id = "part" + std::to_string(part);
  RTI_BeginAps aps{Span(id), Span("grobject"), 0};
  check(CGMW_WriteBeginAps(&aps));
  const std::string value = "P-" + std::to_string(10000 + part);
  CGM_Span valueSpan = Span(value);
  CGM_SdrMember member{13, 1, CGM_SDR_STRING, &valueSpan};
  RTI_ApsAttribute attribute{Span("name"), 1, &member};
  check(CGMW_WriteApsAttribute(&attribute));
  check(CGMW_WriteNoParam(CGM_E_BEGAPSBODY));
  check(WritePart(rng, part, rng.Range(2 * spread) - spread, rng.Range(2 * spread) - spread));
  check(CGMW_WriteNoParam(CGM_E_ENDAPS));
  return check.failures;
}

// Writes a whole metafile: the descriptor, then `body(rng, colours, check)`
// writes the pictures; the file is closed after. Returns the failures.
template <typename Body>
int WriteFile(const std::string& path, uint32_t seed, Body body) {
  // The body runs only if the descriptor was written without a failure. It returns nothing and
  // reports through check.
  int context = -1;
  int failures = Begin(path, &context);
  if (failures) return failures;
  Checker check;
  Lcg rng{seed};
  const std::vector<int> colours = Colours(rng);
  body(rng, colours, check);
  return check.failures + End(context);
}

}  // namespace

// Compares with KindName, so a new kind needs an entry both there and in this list. *kind is left
// untouched when no name matches.
bool KindFromName(const std::string& name, Kind* kind) {
  for (Kind k : {Kind::kMixed, Kind::kPolylines, Kind::kHexagons, Kind::kTexts, Kind::kCells})
    if (name == KindName(k)) {
      *kind = k;
      return true;
    }
  return false;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kMixed:
      return "mixed";
    case Kind::kPolylines:
      return "polylines";
    case Kind::kHexagons:
      return "hexagons";
    case Kind::kTexts:
      return "texts";
    case Kind::kCells:
      return "cells";
  }
  return "";
}

int WriteDrawing(const std::string& path, Kind kind, long primitives, int pictures) {
  return WriteFile(path, 2026, [&](Lcg& rng, const std::vector<int>& colours, Checker& check) {
    // At least one picture is written, which also keeps the division below from dividing by zero.
    pictures = std::max(pictures, 1);
    long n = 0;
    for (int p = 0; p < pictures; ++p) {
      check(BeginPicture(p + 1, colours));
      check(WritePictureAttributes());
      // n runs on across pictures and each one writes up to its running share, so the rounding
      // never loses a primitive: 10 over 3 pictures stops at 3, 6 and 10, giving 3, 3 and 4.
      const long until = primitives * (p + 1) / pictures;
      for (; n < until; ++n)
        check(WritePrimitive(rng, kind == Kind::kMixed ? MixedKind(n) : kind, n));
      check(CGMW_WriteNoParam(CGM_E_ENDPIC));
    }
  });
}

int WriteIllustration(const std::string& path, int pictures, int partsPerPicture) {
  return WriteFile(path, 2026, [&](Lcg& rng, const std::vector<int>& colours, Checker& check) {
    int part = 0;
    for (int p = 0; p < pictures; ++p) {
      check(BeginPicture(p + 1, colours));
      // The part number is not reset per picture, so ids stay unique in the file: with 10 parts
      // per picture the second holds part10 to part19. No picture attributes are written first,
      // because WritePart sets those it needs.
      for (int i = 0; i < partsPerPicture; ++i, ++part) check(WriteNamedPart(rng, part));
      check(CGMW_WriteNoParam(CGM_E_ENDPIC));
    }
  });
}

int WriteEveryKind(const std::string& path) {
  return WriteFile(path, 67, [&](Lcg& rng, const std::vector<int>& colours, Checker& check) {
    check(BeginPicture(1, colours));
    // Closer together and larger than in the benchmarks' drawings, so that
    // every primitive covers pixels of a small window.
    check(WritePictureAttributes(400));
    // Four rounds of the mix: 16 polylines, 12 hexagons, 8 texts and 4 cell arrays.
    for (long n = 0; n < 40; ++n) check(WritePrimitive(rng, MixedKind(n), n, 5000));
    // Six parts are enough to reach the optional elements: markers come with parts 0 and 4,
    // restricted texts with 0 and 3.
    for (int part = 0; part < 6; ++part) check(WriteNamedPart(rng, part, 5000));
    // Cell arrays of direct colour and of one bit a cell, skewed and mirrored.
    const int depths[2] = {24, 1};
    for (int d = 0; d < 2; ++d) {
      // Direct colour takes 4 cells x 3 bytes x 3 rows = 36 bytes. At one bit a cell, a row of 12
      // cells is padded to 2 bytes, so 3 rows take 6.
      std::vector<unsigned char> cells(d == 0 ? 3 * 4 * 3 : 2 * 3);
      for (auto& c : cells) c = static_cast<unsigned char>(rng.Range(256));
      RTI_CellArray array{};
      // Places the arrays side by side, the first from x = -5000 to -2000 and the second from 1000
      // to 4000.
      const int x = -5000 + 6000 * d, y = -2000;
      array.colourMode = d == 0 ? 1 : 0;
      // p lies to the right of q, which mirrors the rows, and r is not at a rectangle's corner,
      // which skews them.
      array.p = IntPoint(x + 3000, y);
      array.q = IntPoint(x, y + 4000);
      array.r = IntPoint(x + 500, y + 500);
      array.nx = d == 0 ? 4 : 12;
      array.ny = 3;
      array.precision = depths[d];
      array.representation = 1;
      array.length = static_cast<int>(cells.size());
      array.data = cells.data();
      array.rowAlignment = 1;
      check(CGMW_WriteCellArray(&array));
    }
    check(CGMW_WriteNoParam(CGM_E_ENDPIC));
  });
}

}  // namespace benchgen
