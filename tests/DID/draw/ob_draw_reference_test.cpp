// The plotutils and Dia drawings of the corpus drawn beside the pictures
// their producers made of the same drawings (corpus/reference/). Each is
// drawn at the reference's pixel size with the view fitted to what the
// reference covers: the VDC extent for plotutils pages, the drawing's own
// bounding box for Dia. Compared are the share of reference ink that has
// our ink within 2 pixels, the share of our ink that has reference ink
// within 2 pixels, and of the matched reference ink the share whose colour
// we also drew within those 2 pixels. Dia drawings are compared without
// their text (their fonts and text sizes differ by the producer's machine):
// our texts are hidden and the pixels of their boxes left out on both sides.
// With PLOTWING_REFERENCE_OUT naming a folder, our pictures are written there
// as PNG files to be looked at beside the references.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "model/ob_extent.h"
#include "model/ob_list.h"
#include "model/ob_object.h"
#include "tests/DID/draw/ob_draw_fixture.h"
#include "tests/support/corpus.h"

namespace {

using drawtest::ModelWindow;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row
  uint32_t background = 0xFFFFFF;
  uint32_t At(int x, int y) const { return rgb[size_t(y) * width + x]; }
  // The page's colour: the most frequent one.
  void FindBackground() {
    std::map<uint32_t, size_t> counts;
    for (uint32_t c : rgb) ++counts[c];
    size_t most = 0;
    for (const auto& [colour, n] : counts)
      if (n > most) most = n, background = colour;
  }
};

bool ReadPng(const std::string& path, Picture* out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    out->width = cairo_image_surface_get_width(s);
    out->height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out->rgb.resize(size_t(out->width) * out->height);
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x)
        out->rgb[size_t(y) * out->width + x] =
            reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] & 0xFFFFFF;
  }
  cairo_surface_destroy(s);
  return ok;
}

int Channel(uint32_t c, int shift) {
  return int((c >> shift) & 0xFF);
}
int ColourDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}
// Ink: clearly unlike the page (faint smoothing pixels do not count).
bool Ink(const Picture& p, uint32_t c) {
  return ColourDistance(c, p.background) > 24;
}

constexpr int kNear = 2;         // pixels
constexpr int kSameColour = 80;  // largest channel difference

struct Figures {
  double referenceCovered = 0;  // reference ink with our ink near
  double oursCovered = 0;       // our ink with reference ink near
  double colour = 0;            // matched reference ink whose colour we drew near
};

// `skip` marks pixels left out of the comparison (may be empty).
Figures Compare(const Picture& ref, const Picture& ours, const std::vector<char>& skip) {
  auto near = [&](const Picture& p, int x, int y, uint32_t* colour, bool* colourHit) {
    bool any = false;
    for (int dy = -kNear; dy <= kNear; ++dy)
      for (int dx = -kNear; dx <= kNear; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u < 0 || v < 0 || u >= p.width || v >= p.height) continue;
        const uint32_t c = p.At(u, v);
        if (!Ink(p, c)) continue;
        any = true;
        if (colour && ColourDistance(c, *colour) <= kSameColour) *colourHit = true;
      }
    return any;
  };
  long refInk = 0, refHit = 0, colourHit = 0, ourInk = 0, ourHit = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      if (!skip.empty() && skip[size_t(y) * ref.width + x]) continue;
      uint32_t r = ref.At(x, y);
      if (Ink(ref, r)) {
        ++refInk;
        bool sameColour = false;
        if (near(ours, x, y, &r, &sameColour)) {
          ++refHit;
          colourHit += sameColour;
        }
      }
      if (Ink(ours, ours.At(x, y))) {
        ++ourInk;
        ourHit += near(ref, x, y, nullptr, nullptr);
      }
    }
  Figures f;
  f.referenceCovered = refInk ? double(refHit) / refInk : 0;
  f.oursCovered = ourInk ? double(ourHit) / ourInk : 0;
  f.colour = refHit ? double(colourHit) / refHit : 0;
  return f;
}

// Each drawing's floors lie just under what it reaches, with the Liberation
// faces and with URW's alike, with full circles
// and ellipses filled, text alignment applied (top and bottom by the face's
// ascent and descent), and reversed arcs drawn; each of those faults brings
// at least one figure of some drawing below its floor (the figures before
// and after are in the closing note). Markers of the wrong type or size,
// regular for bold faces, edges drawn by default, mirrored cell arrays left
// out and dashes drawn solid stay within 2 pixels of the right ink in these
// drawings, or are not in them; the element fixtures catch those.
struct Case {
  const char* cgm;        // below corpus/cgm/
  const char* reference;  // below corpus/reference/
  bool withoutText;
  Figures floor;
};

const Case kCases[] = {
    {"plotutils/diagram_binary.cgm", "plotutils/diagram.png", false, {0.998, 0.99, 0.99}},
    {"plotutils/graph_sine_filled_binary.cgm",
     "plotutils/graph_sine_filled.png",
     false,
     {0.99, 0.99, 0.99}},
    {"plotutils/graph_sine_hershey_binary.cgm",
     "plotutils/graph_sine_hershey.png",
     false,
     {0.99, 0.99, 0.99}},
    {"plotutils/graph_squares_binary.cgm",
     "plotutils/graph_squares.png",
     false,
     {0.97, 0.96, 0.99}},
    {"dia/dia_photo_inset.cgm", "dia/dia_photo_inset.png", true, {0.99, 0.99, 0.96}},
    {"dia/dia_pump_schematic.cgm", "dia/dia_pump_schematic.png", true, {0.99, 0.99, 0.99}},
    {"dia/dia_wiring.cgm", "dia/dia_wiring.png", true, {0.99, 0.99, 0.99}},
};

// The page of a plotutils drawing in sheet units: its VDC EXTENT times the
// metric SCALING MODE factor, as the clear-text twin of the file states them.
bool PlotutilsPage(const std::string& binary, float* box) {
  const size_t at = binary.rfind("_binary.cgm");
  if (at == std::string::npos) return false;
  std::vector<unsigned char> bytes;
  if (!pwtest::ReadWholeFile(binary.substr(0, at) + "_clear.cgm", bytes)) return false;
  const std::string text(bytes.begin(), bytes.end());
  const size_t extent = text.find("\nVDCEXT ");
  if (extent == std::string::npos) return false;
  double v[4];
  if (std::sscanf(text.c_str() + extent, " VDCEXT %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) !=
      4)
    return false;
  double factor = 1.0;
  const size_t metric = text.find("\nSCALEMODE metric ");
  if (metric != std::string::npos &&
      std::sscanf(text.c_str() + metric, " SCALEMODE metric %lf", &factor) != 1)
    return false;
  for (int i = 0; i < 4; ++i) box[i] = float(v[i] * factor);
  return true;
}

// Draws the case into a window of the reference's size; `skip` receives
// the text boxes when the case is compared without text.
bool Draw(const Case& c, const Picture& ref, Picture* ours, std::vector<char>* skip) {
  const std::string dir = pwtest::CorpusDir();
  ModelWindow win(ref.width, ref.height);
  if (!win.ok()) return false;
  OB_Sheet* sheet = win.AddSheet("reference");
  if (!sheet || !drawtest::LoadMetafile(dir + "/cgm/" + c.cgm, sheet)) return false;
  OB_RecomputeSheetExtent(sheet);
  float box[4];
  if (c.withoutText) {
    std::copy(sheet->extent, sheet->extent + 4, box);
  } else {
    if (!PlotutilsPage(dir + "/cgm/" + c.cgm, box)) return false;
  }
  win.View(box[2] - box[0], (box[0] + box[2]) / 2, (box[1] + box[3]) / 2);
  std::vector<std::array<float, 4>> textBoxes;
  if (c.withoutText) {
    for (OB_ListLink* l = sheet->objects.head; l; l = l->next) {
      OB_Object* o = OB_ObjectOfLink(l);
      if (o->kind != OB_KIND_TEXT) continue;
      o->state |= OB_OBJECT_HIDDEN;
      const float* e = o->record.text.extent;
      const float h = o->record.text.attributes.height;
      textBoxes.push_back({e[0] - h, e[1] - h, e[2] + h, e[3] + h});
    }
  }
  win.Draw();
  ours->width = ref.width;
  ours->height = ref.height;
  ours->rgb = win.Pixels();
  skip->clear();
  if (!textBoxes.empty()) {
    skip->assign(ours->rgb.size(), 0);
    for (const std::array<float, 4>& t : textBoxes) {
      const std::vector<int> d = win.DeviceBox(t.data());
      for (int y = std::max(0, d[1]); y <= std::min(ref.height - 1, d[3]); ++y)
        for (int x = std::max(0, d[0]); x <= std::min(ref.width - 1, d[2]); ++x)
          (*skip)[size_t(y) * ref.width + x] = 1;
    }
  }
  return true;
}

TEST(DrawReference, CorpusDrawingsMatchTheirProducersPictures) {
  PW_REQUIRE_CORPUS();
  const std::string dir = pwtest::CorpusDir();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cgm);
    Picture ref, ours;
    ASSERT_TRUE(ReadPng(dir + "/reference/" + c.reference, &ref));
    ref.FindBackground();
    std::vector<char> skip;
    ASSERT_TRUE(Draw(c, ref, &ours, &skip));
    ours.FindBackground();
    const Figures f = Compare(ref, ours, skip);
    std::printf("[reference] %-40s reference ink covered %.4f, our ink covered %.4f, colour %.4f\n",
                c.cgm, f.referenceCovered, f.oursCovered, f.colour);
    EXPECT_GE(f.referenceCovered, c.floor.referenceCovered);
    EXPECT_GE(f.oursCovered, c.floor.oursCovered);
    EXPECT_GE(f.colour, c.floor.colour);
    if (const char* out = std::getenv("PLOTWING_REFERENCE_OUT")) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, ours.width, ours.height);
      uint32_t* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
      const int stride = cairo_image_surface_get_stride(s) / 4;
      for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) data[y * stride + x] = ours.At(x, y);
      cairo_surface_mark_dirty(s);
      std::string name = c.reference;
      std::replace(name.begin(), name.end(), '/', '_');
      cairo_surface_write_to_png(s, (std::string(out) + "/" + name).c_str());
      cairo_surface_destroy(s);
    }
  }
}

}  // namespace
