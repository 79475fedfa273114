// Drawing under a clip of a few boxes whose extents are far larger than
// they are (the two strips of a diagonal scroll form an L): each primitive
// must show inside the boxes exactly what it shows drawn unclipped, and
// leave everything else alone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/win32/gdi_canvas.h"

using namespace gditest;

namespace {

constexpr int kW = 160, kH = 120;

struct LClip {
  const char* name;
  std::vector<RECT> boxes;
};

// Top and left strips, bottom and right strips, and three thin bands.
const LClip kClips[] = {
    {"top-left L", {{0, 0, kW, 10}, {0, 10, 14, kH}}},
    {"bottom-right L", {{kW - 14, 0, kW, kH - 9}, {0, kH - 9, kW, kH}}},
    {"three bands", {{0, 20, kW, 27}, {70, 27, 79, kH}, {0, 100, 30, 104}}},
};

bool Inside(const LClip& clip, int x, int y) {
  for (const RECT& r : clip.boxes)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

void SelectClip(HDC dc, const LClip& clip) {
  HRGN all = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : clip.boxes) {
    HRGN one = CreateRectRgnIndirect(&r);
    CombineRgn(all, all, one, RGN_OR);
    DeleteObject(G(one));
  }
  SelectClipRgn(dc, all);
  DeleteObject(G(all));
}

// Pixels of `cut` that differ from `whole` inside the clip or from `noise`
// outside it; the first few are reported.
int WrongPixels(const Canvas& whole, const Canvas& cut, const std::vector<uint32_t>& noise,
                const LClip& clip) {
  const auto a = whole.Pixels(), b = cut.Pixels();
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      const bool in = Inside(clip, x, y);
      if (b[i] != (in ? a[i] : noise[i]) && wrong++ < 3)
        ADD_FAILURE() << x << "," << y << (in ? " inside" : " outside");
    }
  }
  return wrong;
}

// A canvas drawn whole and one drawn under the clip, over the same noise.
struct WholeAndCut {
  Canvas whole{kW, kH}, cut{kW, kH};
  std::vector<uint32_t> noise;
  const LClip& clip;
  WholeAndCut(const LClip& c, unsigned seed) : clip(c) {
    whole.Noise(seed);
    cut.Noise(seed);
    noise = cut.Pixels();
    SelectClip(cut.dc(), clip);
  }
  // Draws on both; the wrong pixels of the cut one.
  int Draw(const std::function<void(HDC)>& draw) {
    draw(whole.dc());
    draw(cut.dc());
    return WrongPixels(whole, cut, noise, clip);
  }
};

Dib NoiseDib(int w, int h, int bpp, bool top_down, unsigned seed) {
  std::mt19937 rng(seed);
  Dib d = MakeDib(w, h, bpp, top_down);
  for (uint8_t& b : d.bits) b = static_cast<uint8_t>(rng());
  for (size_t i = sizeof(BITMAPINFOHEADER); i < d.info.size(); ++i)
    d.info[i] = static_cast<uint8_t>(rng());  // the colour table of 8 bits
  if (bpp == 32)
    for (size_t i = 3; i < d.bits.size(); i += 4) d.bits[i] = 0;
  return d;
}

HPEN WidePen(DWORD style, DWORD width, COLORREF colour, std::vector<DWORD> dashes = {}) {
  LOGBRUSH lb{BS_SOLID, colour, 0};
  style |= PS_GEOMETRIC | (dashes.empty() ? PS_SOLID : PS_USERSTYLE);
  return ExtCreatePen(style, width, &lb, static_cast<DWORD>(dashes.size()),
                      dashes.empty() ? nullptr : dashes.data());
}

struct Primitive {
  const char* name;
  std::function<void(HDC)> draw;
};

std::vector<Primitive> Primitives() {
  static const std::vector<POINT> star{{80, -20}, {150, 110}, {-10, 30}, {170, 30}, {10, 115}};
  static const std::vector<POINT> zigzag{{-5, 4},   {150, 14}, {6, 40},  {150, 60},
                                         {8, 100},  {120, 116}, {40, 70}, {9, 5}};
  static Dib dib8 = NoiseDib(23, 17, 8, false, 3);
  static Dib dib24 = NoiseDib(19, 29, 24, true, 4);
  static Dib dib32 = NoiseDib(41, 13, 32, false, 5);
  auto with = [](HDC dc, HGDIOBJ pen, HGDIOBJ brush, const std::function<void()>& f) {
    Use p(dc, pen);
    Use b(dc, brush);
    f();
  };
  auto null_pen = [] { return G(CreatePen(PS_NULL, 0, 0)); };
  auto solid = [](COLORREF c) { return G(CreateSolidBrush(c)); };
  auto stretch = [](HDC dc, Dib& d, int x, int y, int w, int h, DWORD rop) {
    const BITMAPINFOHEADER& hdr = d.bmi()->bmiHeader;
    const int sh = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
    StretchDIBits(dc, x, y, w, h, 1, 2, hdr.biWidth - 3, sh - 4, d.bits.data(), d.bmi(),
                  DIB_RGB_COLORS, rop);
  };
  return {
      {"star, alternate fill",
       [=](HDC dc) {
         with(dc, null_pen(), solid(RGB(20, 160, 40)), [&] {
           SetPolyFillMode(dc, ALTERNATE);
           Polygon(dc, star.data(), static_cast<int>(star.size()));
         });
       }},
      {"star, winding fill, thin edge",
       [=](HDC dc) {
         with(dc, G(CreatePen(PS_SOLID, 1, RGB(200, 0, 0))), solid(RGB(20, 160, 40)), [&] {
           SetPolyFillMode(dc, WINDING);
           Polygon(dc, star.data(), static_cast<int>(star.size()));
         });
       }},
      {"wide mitred zigzag",
       [=](HDC dc) {
         with(dc, G(WidePen(PS_JOIN_MITER | PS_ENDCAP_FLAT, 9, RGB(200, 30, 10))), solid(0), [&] {
           Polyline(dc, zigzag.data(), static_cast<int>(zigzag.size()));
         });
       }},
      {"wide dashed square caps, opaque gaps",
       [=](HDC dc) {
         SetBkMode(dc, OPAQUE);
         SetBkColor(dc, RGB(0, 90, 200));
         with(dc, G(WidePen(PS_JOIN_BEVEL | PS_ENDCAP_SQUARE, 7, RGB(200, 30, 10), {9, 5})),
              solid(0), [&] { Polyline(dc, zigzag.data(), static_cast<int>(zigzag.size())); });
       }},
      {"thin dashed lines",
       [=](HDC dc) {
         SetBkMode(dc, OPAQUE);
         with(dc, G(CreatePen(PS_DASHDOT, 1, RGB(10, 10, 200))), solid(0), [&] {
           Polyline(dc, zigzag.data(), static_cast<int>(zigzag.size()));
         });
       }},
      {"ellipse, wide edge",
       [=](HDC dc) {
         with(dc, G(WidePen(PS_JOIN_ROUND | PS_ENDCAP_ROUND, 5, RGB(90, 0, 90))),
              solid(RGB(250, 200, 0)), [&] { Ellipse(dc, 4, 3, 151, 117); });
       }},
      {"thin arc and wide pie",
       [=](HDC dc) {
         with(dc, G(CreatePen(PS_SOLID, 1, RGB(0, 0, 0))), solid(0),
              [&] { Arc(dc, -30, -20, 120, 100, 150, 0, 0, 90); });
         with(dc, G(WidePen(PS_JOIN_MITER | PS_ENDCAP_SQUARE, 6, RGB(0, 120, 120))),
              solid(RGB(240, 240, 240)), [&] { Pie(dc, 20, 0, 170, 130, 160, 60, 30, 0); });
       }},
      {"pattern brush",
       [=](HDC dc) {
         const WORD rows[8] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0x81, 0x7E};
         HBITMAP pattern = CreateBitmap(8, 8, 1, 1, rows);
         SetTextColor(dc, RGB(200, 0, 0));
         SetBkColor(dc, RGB(0, 0, 200));
         SetBrushOrgEx(dc, 3, 5, nullptr);
         with(dc, null_pen(), G(CreatePatternBrush(pattern)),
              [&] { Polygon(dc, star.data(), static_cast<int>(star.size())); });
         DeleteObject(G(pattern));
       }},
      {"xor wide stroke and fill",
       [=](HDC dc) {
         SetROP2(dc, R2_XORPEN);
         with(dc, G(WidePen(PS_JOIN_MITER | PS_ENDCAP_FLAT, 8, RGB(255, 255, 255))),
              solid(RGB(0, 255, 0)),
              [&] { Polygon(dc, zigzag.data(), static_cast<int>(zigzag.size())); });
       }},
      {"stretched 8-bit DIB", [=](HDC dc) { stretch(dc, dib8, -7, 3, 170, 110, SRCCOPY); }},
      {"stretched 24-bit DIB, mirrored",
       [=](HDC dc) { stretch(dc, dib24, 150, -4, -147, 130, SRCCOPY); }},
      {"stretched 32-bit DIB", [=](HDC dc) { stretch(dc, dib32, 5, 8, 151, 108, SRCCOPY); }},
      {"stretched 32-bit DIB, inverting",
       [=](HDC dc) { stretch(dc, dib32, 5, 8, 151, 108, SRCINVERT); }},
  };
}

}  // namespace

// Every primitive drawn under each clip equals the primitive drawn whole and
// cut to the clip, pixel for pixel (raster operations included), and the
// clip is in place afterwards: its extents still the clip box, and a fill of
// the whole canvas still confined to the boxes.
TEST(GdiClip, PrimitivesUnderAClipOfFewBoxesEqualTheWholePrimitiveCut) {
  for (const LClip& clip : kClips) {
    for (const Primitive& p : Primitives()) {
      SCOPED_TRACE(std::string(clip.name) + ": " + p.name);
      Canvas whole(kW, kH), cut(kW, kH);
      whole.Noise(11);
      cut.Noise(11);
      const auto noise = cut.Pixels();
      SelectClip(cut.dc(), clip);
      p.draw(whole.dc());
      p.draw(cut.dc());
      EXPECT_EQ(WrongPixels(whole, cut, noise, clip), 0);
      const auto a = whole.Pixels();
      int shown = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          shown += Inside(clip, x, y) && a[static_cast<size_t>(y) * kW + x] != noise[y * kW + x];
      EXPECT_GT(shown, 0) << "the primitive shows nothing in the clip";
      RECT box{};
      EXPECT_EQ(GetClipBox(cut.dc(), &box), COMPLEXREGION);
      int l = kW, t = kH, r = 0, btm = 0;
      for (const RECT& q : clip.boxes) {
        l = std::min(l, static_cast<int>(q.left));
        t = std::min(t, static_cast<int>(q.top));
        r = std::max(r, static_cast<int>(q.right));
        btm = std::max(btm, static_cast<int>(q.bottom));
      }
      EXPECT_EQ(box.left, l);
      EXPECT_EQ(box.top, t);
      EXPECT_EQ(box.right, r);
      EXPECT_EQ(box.bottom, btm);
      SetROP2(cut.dc(), R2_COPYPEN);
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      const RECT all{0, 0, kW, kH};
      FillRect(cut.dc(), &all, white);
      DeleteObject(G(white));
      EXPECT_EQ(cut.Count(0xFFFFFF), [&] {
        int n = 0;
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) n += Inside(clip, x, y);
        return n;
      }());
    }
  }
}

// Long solid wide polylines (flattened circles and arcs, staircases whose
// only slanted segments are at their ends, random walks) under strips and
// sparse clips: the part of the path that can reach the clip is all that is
// stroked, and what shows equals the whole path drawn and cut, raster
// operations included.
TEST(GdiClip, LongWidePathsUnderStripsEqualTheWholePathCut) {
  std::vector<LClip> clips(std::begin(kClips), std::end(kClips));
  clips.push_back({"left strip", {{0, 0, 14, kH}}});
  clips.push_back({"top strip", {{0, 0, kW, 10}}});
  clips.push_back({"middle strip", {{71, 0, 83, kH}}});
  std::mt19937 rng(17);
  auto circle = [&](double cx, double cy, double r, double from, double sweep, int n) {
    std::vector<POINT> p;
    for (int i = 0; i <= n; ++i) {
      const double a = from + sweep * i / n;
      p.push_back({static_cast<LONG>(std::lround(cx + r * std::cos(a))),
                   static_cast<LONG>(std::lround(cy - r * std::sin(a)))});
    }
    return p;
  };
  auto staircase = [&](bool slanted_ends) {
    std::vector<POINT> p{{-20, 130}};
    if (slanted_ends) p.push_back({-10, 118});
    POINT q = p.back();
    for (int i = 0; i < 24; ++i) {
      q = i % 2 ? POINT{q.x, q.y - 5 - int(rng() % 5)} : POINT{q.x + 4 + int(rng() % 8), q.y};
      p.push_back(q);
    }
    if (slanted_ends) p.push_back({q.x + 9, q.y - 13});
    return p;
  };
  auto walk = [&] {
    std::vector<POINT> p{{int(rng() % kW), int(rng() % kH)}};
    for (int i = 0; i < 40; ++i)
      p.push_back({p.back().x + int(rng() % 41) - 20, p.back().y + int(rng() % 41) - 20});
    return p;
  };
  // Short horizontal and vertical steps inside a box, slanted segments
  // only far from it: cairo's methods for such paths differ there.
  // The whole path lies on the canvas, so that drawn unclipped nothing of
  // it is left out.
  const std::vector<POINT> steps{{100, 100}, {103, 100}, {103, 99}, {103, 30}, {20, 30}, {20, 25},
                                 {15, 25},   {15, 20},   {10, 20},  {10, 15},  {5, 15},  {5, 10},
                                 {2, 10},    {2, 8},     {1, 8},    {1, 5},    {0, 0}};
  clips.push_back({"box", {{80, 80, 120, 120}}});
  for (DWORD width : {8, 10}) {
    for (const LClip* clip : {static_cast<const LClip*>(&clips.back()), &kClips[0]}) {
      SCOPED_TRACE(std::string(clip->name) + ", steps, width " + std::to_string(width));
      Canvas whole(kW, kH), cut(kW, kH);
      whole.Noise(5);
      cut.Noise(5);
      const auto noise = cut.Pixels();
      SelectClip(cut.dc(), *clip);
      for (Canvas* c : {&whole, &cut}) {
        Use pen(c->dc(), G(WidePen(PS_ENDCAP_FLAT | PS_JOIN_MITER, width, RGB(230, 40, 90))));
        Polyline(c->dc(), steps.data(), static_cast<int>(steps.size()));
      }
      EXPECT_EQ(WrongPixels(whole, cut, noise, *clip), 0);
    }
  }
  const DWORD caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
  const DWORD joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
  for (int i = 0; i < 240; ++i) {
    std::vector<POINT> path;
    switch (i % 5) {
      case 0:
        path = circle(80 + int(rng() % 60) - 30, 60 + int(rng() % 40) - 20, 30 + rng() % 90, 0,
                      6.2832, 40 + int(rng() % 300));
        break;
      case 1:
        path = circle(int(rng() % kW), int(rng() % kH), 20 + rng() % 200, (rng() % 628) / 100.0,
                      (rng() % 500) / 100.0 + 0.5, 20 + int(rng() % 200));
        break;
      case 2:
        path = staircase(true);
        break;
      case 3:
        path = staircase(false);
        break;
      default:
        path = walk();
        break;
    }
    const LClip& clip = clips[rng() % clips.size()];
    const DWORD style = caps[rng() % 3] | joins[rng() % 3];
    const DWORD width = 2 + rng() % 12;
    const bool xor_rop = rng() % 4 == 0;
    SCOPED_TRACE(std::string(clip.name) + ", case " + std::to_string(i) + ", width " +
                 std::to_string(width) + (xor_rop ? ", xor" : ""));
    WholeAndCut pair(clip, 5);
    const int wrong = pair.Draw([&](HDC dc) {
      if (xor_rop) SetROP2(dc, R2_XORPEN);
      Use pen(dc, G(WidePen(style, width, RGB(230, 40, 90))));
      Polyline(dc, path.data(), static_cast<int>(path.size()));
    });
    if (wrong > 0) break;
  }
}

// A frame with a hole (both rings wound alike), under boxes far from every
// edge: in the frame, in the hole (empty under the alternate rule, filled
// under the winding rule), and across the hole's edges. Each box shows what
// the whole polygon shows there, with and without a wide outline.
TEST(GdiClip, FillsUnderBoxesFarFromEveryEdgeShowTheirSideOfEachEdge) {
  const POINT rings[] = {{-20, -20}, {180, -20}, {180, 140}, {-20, 140},
                         {30, 30},   {130, 30},  {130, 90},  {30, 90}};
  const INT counts[] = {4, 4};
  const std::vector<LClip> clips = {
      {"in the hole", {{40, 40, 60, 50}, {100, 70, 120, 80}}},
      {"in the frame", {{0, 0, kW, 10}, {0, 10, 14, kH}}},
      {"across the hole's edges", {{0, 20, kW, 27}, {70, 27, 79, kH}}},
  };
  for (const int rule : {ALTERNATE, WINDING}) {
    for (const bool edge : {false, true}) {
      for (const LClip& clip : clips) {
        SCOPED_TRACE(std::string(clip.name) + (rule == WINDING ? ", winding" : ", alternate") +
                     (edge ? ", wide edge" : ""));
        WholeAndCut pair(clip, 5);
        const int wrong = pair.Draw([&](HDC dc) {
          SetPolyFillMode(dc, rule);
          Use p(dc, edge ? G(WidePen(PS_JOIN_ROUND | PS_ENDCAP_ROUND, 5, RGB(200, 0, 0)))
                         : G(CreatePen(PS_NULL, 0, 0)));
          Use b(dc, G(CreateSolidBrush(RGB(20, 160, 40))));
          PolyPolygon(dc, rings, counts, 2);
        });
        EXPECT_EQ(wrong, 0);
        if (std::string(clip.name) == "in the hole") {
          EXPECT_EQ(pair.cut.Count(0x14A028), rule == WINDING ? 400 : 0);
        }
      }
    }
  }
}

// Long wide lines at every offset beside a strip, slanted so that their
// boxes cover it whatever the offset: those passing by mark nothing, and
// those reaching into it, even by a pixel, show what the whole line shows.
TEST(GdiClip, LongSlantedLinesBesideAStripEqualTheWholeLineCut) {
  const LClip strip{"strip", {{70, 0, 80, kH}}};
  const DWORD styles[] = {PS_JOIN_MITER | PS_ENDCAP_SQUARE, PS_JOIN_ROUND | PS_ENDCAP_ROUND,
                          PS_JOIN_BEVEL | PS_ENDCAP_FLAT};
  for (const DWORD style : styles) {
    for (int d = -24; d <= 24; ++d) {
      for (const int run : {300, -300, 600}) {
        SCOPED_TRACE(testing::Message() << "style " << style << " offset " << d << " run " << run);
        // Steep: within the canvas's rows it runs beside the strip (or into
        // it), and it crosses the strip's columns far above and below.
        const POINT line[] = {{75 + d - run, 60 - 3000}, {75 + d + run, 60 + 3000}};
        WholeAndCut pair(strip, 9);
        const int wrong = pair.Draw([&](HDC dc) {
          Use p(dc, G(WidePen(style, 9, RGB(200, 0, 0))));
          Polyline(dc, line, 2);
        });
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}
