// Mix modes: every binary raster operation against its truth table on each
// drawing path, and drawing twice in an inverting mode restoring the buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/platform/win32/gdi_canvas.h"

using namespace gditest;

namespace {

// Draws into small canvases through GDI and compares the pixels read back with values worked out
// separately. The first test crosses raster operations with drawing paths and a few pen and
// destination colours, on a new canvas per combination. The next checks which codes SetROP2 takes.
// The last crosses shapes, pens, two inverting modes and two brushes: drawing twice must restore
// the start image, and drawing once must match a plain black copy where the geometry allows it.
// The tables hold callables, so GDI objects are made only when a case runs.
struct MixCase {
  int code;
  // Takes and returns 0xRRGGBB values. An inverted result may have its top eight bits set, so the
  // caller masks it to 24 bits.
  std::function<uint32_t(uint32_t, uint32_t)> f;  // pen, destination
};

const MixCase kMixes[] = {
    {R2_BLACK, [](uint32_t, uint32_t) { return 0u; }},
    {R2_NOTMERGEPEN, [](uint32_t p, uint32_t d) { return ~(p | d); }},
    {R2_MASKNOTPEN, [](uint32_t p, uint32_t d) { return ~p & d; }},
    {R2_NOTCOPYPEN, [](uint32_t p, uint32_t) { return ~p; }},
    {R2_MASKPENNOT, [](uint32_t p, uint32_t d) { return p & ~d; }},
    {R2_NOT, [](uint32_t, uint32_t d) { return ~d; }},
    {R2_XORPEN, [](uint32_t p, uint32_t d) { return p ^ d; }},
    {R2_NOTMASKPEN, [](uint32_t p, uint32_t d) { return ~(p & d); }},
    {R2_MASKPEN, [](uint32_t p, uint32_t d) { return p & d; }},
    {R2_NOTXORPEN, [](uint32_t p, uint32_t d) { return ~(p ^ d); }},
    {R2_NOP, [](uint32_t, uint32_t d) { return d; }},
    {R2_MERGENOTPEN, [](uint32_t p, uint32_t d) { return ~p | d; }},
    {R2_COPYPEN, [](uint32_t p, uint32_t) { return p; }},
    {R2_MERGEPENNOT, [](uint32_t p, uint32_t d) { return p | ~d; }},
    {R2_MERGEPEN, [](uint32_t p, uint32_t d) { return p | d; }},
    {R2_WHITE, [](uint32_t, uint32_t) { return 0xFFFFFFu; }},
};

// Each drawing path paints pixel (1, 1) of a 4 x 4 canvas in pen colour c.
using Painter = std::function<void(HDC, COLORREF)>;
const std::pair<const char*, Painter> kPaths[] = {
    {"thin line",
     [](HDC dc, COLORREF c) {
       Use pen(dc, G(CreatePen(PS_SOLID, 0, c)));
       MoveToEx(dc, 1, 1, nullptr);
       // LineTo leaves out its end point, so the line from (1, 1) to (2, 1) paints (1, 1) alone.
       LineTo(dc, 2, 1);
     }},
    {"filled polygon",
     [](HDC dc, COLORREF c) {
       // With a real pen the outline would mix into the pixel as well as the fill.
       Use pen(dc, GetStockObject(NULL_PEN));
       Use brush(dc, G(CreateSolidBrush(c)));
       POINT pts[] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
       Polygon(dc, pts, 4);
     }},
    {"wide pen",
     [](HDC dc, COLORREF c) {
       LOGBRUSH lb{BS_SOLID, c, 0};
       // Flat caps stop the stroke at its end points, which keeps it off (3, 3), the pixel the
       // test expects unchanged.
       Use pen(dc, G(ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr)));
       POINT pts[] = {{0, 1}, {3, 1}};
       Polyline(dc, pts, 2);
     }},
    {"region",
     [](HDC dc, COLORREF c) {
       Use brush(dc, G(CreateSolidBrush(c)));
       // The right and bottom edges are exclusive, so this region holds one pixel.
       HRGN r = CreateRectRgn(1, 1, 2, 2);
       PaintRgn(dc, r);
       DeleteObject(G(r));
     }},
};

}  // namespace

TEST(GdiMix, EveryMixModeFollowsItsTruthTableOnEveryPath) {
  // Black and white on both sides give each bit all four pen and destination pairs. The other
  // colours differ between channels, so swapped red and blue would show.
  const uint32_t pens[] = {0x000000, 0xFFFFFF, 0x3C5AA5, 0xF00F81};
  const uint32_t dests[] = {0x000000, 0xFFFFFF, 0x9966CC, 0x13579B};
  for (const auto& [name, paint] : kPaths) {
    for (const MixCase& m : kMixes) {
      for (uint32_t p : pens) {
        for (uint32_t d : dests) {
          Canvas c(4, 4);
          c.Fill(d);
          SetROP2(c.dc(), m.code);
          // COLORREF keeps red in the low byte while the canvas values keep it in the high one:
          // 0x3C5AA5 becomes 0xA55A3C.
          COLORREF ref = RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF);
          paint(c.dc(), ref);
          // For R2_NOTCOPYPEN and pen 0x3C5AA5 the formula gives 0xFFC3A55A, and the mask leaves
          // 0xC3A55A.
          uint32_t want = m.f(p, d) & 0xFFFFFF;
          ASSERT_EQ(c.At(1, 1), want)
              << name << " R2 code " << m.code << " pen " << std::hex << p << " dest " << d;
          ASSERT_EQ(c.At(3, 3), d) << name << " painted outside its pixel";
        }
      }
    }
  }
}

TEST(GdiMix, SetRop2RefusesCodesOutsideOneToSixteen) {
  Canvas c(2, 2);
  EXPECT_EQ(SetROP2(c.dc(), 0), 0);
  EXPECT_EQ(SetROP2(c.dc(), 17), 0);
  // SetROP2 returns the previous mode. Getting the default R2_COPYPEN here shows that the two
  // refused calls changed nothing.
  EXPECT_EQ(SetROP2(c.dc(), R2_XORPEN), R2_COPYPEN);
  EXPECT_EQ(GetROP2(c.dc()), R2_XORPEN);
}

namespace {

using Shape = std::function<void(HDC)>;
struct ShapeCase {
  const char* name;
  Shape draw;
  // Whether one call changes each pixel once: always, only with thin pens
  // (separate wide strokes overlap at shared ends), or not at all (the
  // geometry retraces itself).
  enum { kAlways, kThinOnly, kNever } single_touch;
};

const ShapeCase kShapes[] = {
    {"zigzag polyline",
     [](HDC dc) {
       // One Polyline call strokes the four segments together, so even a wide pen is expected to
       // change the shared corners once.
       POINT p[] = {{5, 5}, {60, 12}, {20, 40}, {70, 70}, {95, 20}};
       Polyline(dc, p, 5);
     },
     ShapeCase::kAlways},
    {"retraced polyline",
     [](HDC dc) {
       // The second segment runs back along row 50 from x = 80 to x = 30, over pixels the first
       // has already changed.
       POINT p[] = {{5, 50}, {80, 50}, {30, 50}, {30, 10}};
       Polyline(dc, p, 4);
     },
     ShapeCase::kNever},
    {"line-to chain",
     [](HDC dc) {
       // Thin lines omit their end points, so each corner is painted only by the segment that
       // starts there.
       MoveToEx(dc, 10, 80, nullptr);
       LineTo(dc, 50, 10);
       LineTo(dc, 90, 80);
       LineTo(dc, 10, 80);
     },
     ShapeCase::kThinOnly},
    {"rectangle", [](HDC dc) { Rectangle(dc, 10, 15, 70, 60); }, ShapeCase::kAlways},
    {"ellipse", [](HDC dc) { Ellipse(dc, 8, 12, 91, 77); }, ShapeCase::kAlways},
    {"arc", [](HDC dc) { Arc(dc, 10, 10, 90, 70, 90, 40, 10, 10); }, ShapeCase::kAlways},
    {"full arc", [](HDC dc) { Arc(dc, 20, 20, 60, 60, 20, 40, 20, 40); }, ShapeCase::kAlways},
    {"chord", [](HDC dc) { Chord(dc, 10, 10, 90, 90, 90, 20, 10, 60); }, ShapeCase::kAlways},
    {"pie", [](HDC dc) { Pie(dc, 10, 10, 90, 90, 90, 50, 50, 90); }, ShapeCase::kAlways},
    {"star polygon",
     [](HDC dc) {
       // The sides cross one another and border the fill, yet one call must still change each
       // pixel once.
       POINT p[] = {{50, 5}, {78, 90}, {5, 35}, {95, 35}, {22, 90}};
       Polygon(dc, p, 5);
     },
     ShapeCase::kAlways},
    {"bezier",
     [](HDC dc) {
       POINT p[] = {{5, 90}, {30, -20}, {70, 120}, {95, 10}};
       PolyBezier(dc, p, 4);
     },
     ShapeCase::kNever},
    {"poly-draw",
     [](HDC dc) {
       // The second PT_MOVETO starts a separate figure. It ends at x = 70, ten pixels from the
       // side at x = 80, so even the 6-wide pen keeps the two apart.
       POINT p[] = {{10, 10}, {80, 10}, {80, 80}, {20, 90}, {70, 30}};
       BYTE t[] = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_MOVETO, PT_LINETO};
       PolyDraw(dc, p, t, 5);
     },
     ShapeCase::kAlways},
};

struct PenCase {
  const char* name;
  // Returns a new pen per call, because one case may need three: for the noise canvas, the
  // inverted one and the copy.
  std::function<HPEN()> make;
  bool thin;
};

const PenCase kPens[] = {
    {"thin", [] { return CreatePen(PS_SOLID, 0, RGB(255, 255, 255)); }, true},
    {"thin dashed",
     [] {
       return UserPen(0, {15, 6}, RGB(255, 255, 255));
     },
     true},
    {"cosmetic dot", [] { return CreatePen(PS_DOT, 1, RGB(255, 255, 255)); }, true},
    {"wide round", [] { return CreatePen(PS_SOLID, 5, RGB(255, 255, 255)); }, false},
    {"wide dashed",
     [] {
       return UserPen(6, {12, 8}, RGB(255, 255, 255));
     },
     false},
};

}  // namespace

TEST(GdiMix, InvertingTwiceRestoresTheBufferAndOnceTouchesEachPixelOnce) {
  for (const ShapeCase& s : kShapes) {
    for (const PenCase& pc : kPens) {
      // The pens and brushes are white, so XOR inverts all 24 bits just as R2_NOT does: 0x123456
      // becomes 0xEDCBA9 and then 0x123456 again.
      for (int mode : {R2_XORPEN, R2_NOT}) {
        for (bool hatch : {false, true}) {
          std::string what = std::string(s.name) + " / " + pc.name + (hatch ? " / hatch" : "") +
                             (mode == R2_NOT ? " / not" : " / xor");
          // Twice over noise gives the noise back.
          Canvas c(100, 100);
          c.Noise(7);
          auto before = c.Pixels();
          SetROP2(c.dc(), mode);
          // Dot gaps and the space between hatch lines are painted in the background colour, which
          // must be white too for XOR to invert them.
          SetBkColor(c.dc(), RGB(255, 255, 255));
          Use pen(c.dc(), G(pc.make()));
          Use brush(c.dc(), G(hatch ? CreateHatchBrush(HS_DIAGCROSS, RGB(255, 255, 255))
                                    : CreateSolidBrush(RGB(255, 255, 255))));
          s.draw(c.dc());
          // Without this check, a shape that painted nothing would pass the restore test below.
          ASSERT_NE(c.Pixels(), before) << what << " drew nothing";
          s.draw(c.dc());
          ASSERT_EQ(c.Pixels(), before) << what;
          // A pixel changed twice ends up white on the inverted canvas but black on the copy, so
          // these cases cannot pass the comparison.
          if (s.single_touch == ShapeCase::kNever ||
              (s.single_touch == ShapeCase::kThinOnly && !pc.thin)) {
            continue;
          }
          // Once over white in an inverting mode blackens exactly what a
          // black copy paints: no pixel is changed twice.
          Canvas once(100, 100), copy(100, 100);
          for (Canvas* k : {&once, &copy}) {
            k->Fill(0xFFFFFF);
            SetBkColor(k->dc(), RGB(255, 255, 255));
          }
          SetROP2(once.dc(), mode);
          {
            Use p1(once.dc(), G(pc.make()));
            Use b1(once.dc(), G(hatch ? CreateHatchBrush(HS_DIAGCROSS, RGB(255, 255, 255))
                                      : CreateSolidBrush(RGB(255, 255, 255))));
            s.draw(once.dc());
          }
          // R2_NOTCOPYPEN turns white into black without reading the destination, so overlapping
          // strokes stay black here.
          SetROP2(copy.dc(), R2_NOTCOPYPEN);
          {
            Use p2(copy.dc(), G(pc.make()));
            Use b2(copy.dc(), G(hatch ? CreateHatchBrush(HS_DIAGCROSS, RGB(255, 255, 255))
                                      : CreateSolidBrush(RGB(255, 255, 255))));
            s.draw(copy.dc());
          }
          ASSERT_EQ(once.Where(0), copy.Where(0)) << what;
        }
      }
    }
  }
}
