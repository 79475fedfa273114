// The recording device: one function per slot, each writing its line.
#include "tests/DID/draw/recording_device.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DID/draw/did_conic.h"
#include "DID/draw/did_view.h"
#include "geom/ob_geometry.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_kinds.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

// Slots 8 and 9 get no context; they record into the device opened last.
RecordingDevice* g_lastOpened = nullptr;

// Works only while the context holds its device: REC_Open stores the pointer and Close sets it
// back to null.
RecordingDevice& Dev(DID_Context* ctx) {
  return *static_cast<RecordingDevice*>(ctx->deviceState);
}

// The index is the slot number itself, counted from 1, not the zero-based position in the table.
int Answer(DID_Context* ctx, int slot) {
  return Dev(ctx).answers[slot];
}

// The count is in points, so 2 * count floats are read: {1, 2, 3, 4} with count 2 gives "[1,2
// 3,4]". A null array gives "[]".
std::string Xy(const float* xy, int count) {
  std::ostringstream s;
  s << '[';
  for (int i = 0; xy != nullptr && i < count; ++i)
    s << (i ? " " : "") << xy[2 * i] << ',' << xy[2 * i + 1];
  s << ']';
  return s.str();
}

// Detail mode logs coordinates through this where the plain mode logs only a pointer name, so a
// test can compare the values themselves.
std::string ObPoints(const OB_Point* points, int count) {
  std::ostringstream s;
  s << '[';
  for (int i = 0; points != nullptr && i < count; ++i)
    s << (i ? " " : "") << points[i].x << ',' << points[i].y;
  s << ']';
  return s.str();
}

std::string Override(const DID_Context* ctx) {
  // Without an override code the colour means nothing.
  if (ctx->overrideFlags == 0) return "ov=0";
  // Flags 8 with the colour 255, 0, 0 give "ov=8:255,0,0".
  std::ostringstream s;
  s << "ov=" << ctx->overrideFlags << ':' << ctx->overrideColor[0] << ',' << ctx->overrideColor[1]
    << ',' << ctx->overrideColor[2];
  return s.str();
}

std::string Point(const UT_Point* p) {
  if (p == nullptr) return "null";
  std::ostringstream s;
  s << p->x << ',' << p->y;
  return s.str();
}

// The four floats are taken as x1, y1, x2, y2, so a box reads the same in the log as a clip
// rectangle.
std::string Box(const float* box) {
  if (box == nullptr) return "null";
  return REC_Rect(DID_Rect{box[0], box[1], box[2], box[3]});
}

std::string Rgb(const uint8_t* c) {
  if (c == nullptr) return "null";
  std::ostringstream s;
  // The casts are needed because a stream writes a uint8_t as a character, not as a number.
  s << int(c[0]) << ',' << int(c[1]) << ',' << int(c[2]);
  return s.str();
}

// ---- Shapes (detail mode) ----------------------------------------------------

// r, g, b of a colour entry as the device resolves it: black on a sprite
// mask, the override colour while one is on (when `overrideOn`).
void ResolveRgb(const DID_Context* ctx, const OB_ColorEntry* colour, bool overrideOn, int out[3]) {
  const int black[3] = {0, 0, 0};
  const int* from = black;
  // Declared outside the branches because `from` may point into it until the copy at the end.
  int own[3];
  // The order of the tests is the priority: the mask wins over an override, and the override wins
  // over the entry's own colour. With no mask, no override and a null entry, the colour stays
  // black.
  if (ctx->targetKind == DID_TARGET_SPRITE_MASK) {
    from = black;
  } else if (overrideOn && ctx->overrideFlags != 0) {
    from = ctx->overrideColor;
  } else if (colour != nullptr) {
    own[0] = colour->red, own[1] = colour->green, own[2] = colour->blue;
    from = own;
  }
  std::copy(from, from + 3, out);
}

// The pen of a line bundle: width in device pixels (0 for the thin pen,
// which every width below 2 pixels gets), at least 4 for a highlight, at
// most 200.
REC_Pen BundlePen(DID_Context* ctx, const OB_LineAttributes& line, bool highlight,
                  const OB_ColorEntry* colour) {
  REC_Pen pen;
  double width = 0;
  // A set thinLine leaves the width at 0 and skips the highlight minimum too.
  if (ctx->thinLine == 0) {
    float length = line.lineWidth;
    // Only width mode 0 holds a world length that has to be mapped; in other modes lineWidth is
    // used as pixels directly.
    if (line.widthMode == 0) DID_WorldToDeviceLength(ctx, &length);
    // The thin-pen test comes before the highlight minimum, so a width of 1.5 becomes 0, or 4 when
    // highlighted. A width of 2.9 ends as 2 after the truncation below, and 350 is cut to 200.
    width = length >= 2.0f ? length : 0.0;
    if (highlight) width = std::max(width, 4.0);
    width = std::min(width, 200.0);
  }
  pen.width = std::trunc(width);
  // A code outside the known range falls back to 0, so a join code of 7 is recorded as 0.
  pen.cap = line.capCode >= 0 && line.capCode <= 2 ? line.capCode : 0;
  pen.join = line.joinCode >= 0 && line.joinCode <= 4 ? line.joinCode : 0;
  pen.lineType = line.lineType >= 0 && line.lineType <= 12 ? line.lineType : 0;
  // A colour passed in replaces the one in the line bundle, but an active override or a sprite
  // mask still wins over both.
  ResolveRgb(ctx, colour != nullptr ? colour : line.color, true, pen.rgb);
  return pen;
}

// A thin solid pen of a colour (slots 45 and 47); the brush becomes null.
void ThinPen(RecordingDevice& d, const int rgb[3]) {
  d.penOn = true;
  d.brushOn = false;
  // Starts from a fresh pen so that no width, cap, join or line type of an earlier bundle pen is
  // carried over.
  d.pen = REC_Pen{};
  std::copy(rgb, rgb + 3, d.pen.rgb);
}

// Maps with whichever transform is current at the time of the call, then rounds, so recorded
// points lie on whole device coordinates.
UT_Point DevicePoint(const DID_Context* ctx, double x, double y) {
  double dx, dy;
  DID_ApplyTransform(ctx->current, x, y, &dx, &dy);
  return UT_Point{float(DID_RoundToDevice(dx)), float(DID_RoundToDevice(dy))};
}

// A path shape in the current pen and brush.
REC_Shape PathShape(const RecordingDevice& d) {
  // Pen and brush colour are copied, so later pen or brush changes do not alter shapes already
  // recorded. Whether the pen and brush are on is not stored here; each caller asks for that
  // before it adds fills or strokes.
  REC_Shape shape;
  shape.pen = d.pen;
  std::copy(d.brushRgb, d.brushRgb + 3, shape.fillRgb);
  return shape;
}

void AddShape(RecordingDevice& d, REC_Shape shape) {
  // With both pen and brush off a path call draws nothing, and no shape is kept for it. The other
  // kinds carry no point lists and pass this test unchecked.
  if (shape.kind == REC_Shape::kPath && shape.fills.empty() && shape.strokes.empty()) return;
  d.shapes.push_back(std::move(shape));
}

// The rectangle (sx, sy, w, h) of an image as 0x00RRGGBB pixels; null when
// it is empty or cannot be converted.
std::shared_ptr<REC_Image> ImagePixels(IMG_Image* image, int sx, int sy, int w, int h) {
  if (image == nullptr) return nullptr;
  sx = std::max(sx, 0), sy = std::max(sy, 0);
  // Cuts the rectangle at the far edges: a start of 6 and a width of 10 in an image 12 pixels wide
  // leave 6. A start beyond the image gives a size of zero or less and so no pixels.
  w = std::min(w, image->Width - sx), h = std::min(h, image->Height - sy);
  if (w <= 0 || h <= 0) return nullptr;
  IMG_Image* rgb = nullptr;
  IMG_Image* from = image;
  // An image of 24 bits is read in place; the others go through a temporary RGB copy.
  if (image->Format.BitsPerPixel != 24) {
    if (IMG_ConvertImage(image, nullptr, &IMG_StandardFormats[IMG_FMT_RGB24], &rgb) != 0 ||
        rgb == nullptr) {
      return nullptr;
    }
    from = rgb;
  }
  auto out = std::make_shared<REC_Image>();
  out->width = w, out->height = h;
  out->pixels.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = IMG_PixelAddress(from, sx + x, sy + y, nullptr, nullptr, nullptr);
      // The bytes are packed red first: 18, 52, 86 become 0x123456. A pixel without an address is
      // stored as black.
      out->pixels[size_t(y) * w + x] =
          p == nullptr ? 0 : uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
  }
  // Only the temporary copy is destroyed; the image passed in stays with the caller.
  IMG_DestroyImage(rgb);
  return out;
}

// Pen and brush of slot 48 as the device makes them from the bundles.
void SetShapeBrush(RecordingDevice& d, DID_Context* ctx, const OB_LineAttributes* line,
                   const OB_FillAttributes* fill) {
  // Both start off, so a style without a branch below leaves no brush, and a fill without an edge
  // leaves no pen from the previous call.
  d.penOn = d.brushOn = false;
  const int style = fill != nullptr ? fill->interiorStyle : 0;
  const bool edgeVisible = fill != nullptr && fill->edgeVisibility != 0;
  // In this state the override colour belongs to the edge. The brush is resolved without the
  // override and keeps its own colour, while the pen takes the override and becomes at least 4
  // pixels wide.
  const bool highlight = style == 2 && ctx->overrideFlags == 8 && edgeVisible;
  // A hollow interior without a visible edge is outlined in its fill colour.
  const OB_ColorEntry* edgeColour = style == 1 && !edgeVisible ? fill->color : nullptr;
  // A style other than 0 can only have come from a fill bundle, so `fill` is not null in these
  // branches.
  if (style == 2 || style == 3 || style == 4) {
    d.brushOn = true;
    ResolveRgb(ctx, fill->color, !highlight, d.brushRgb);
  } else if (style == 7) {
    d.brushOn = true;
    // The background colour is copied directly, so neither the override nor a sprite mask changes
    // it.
    std::copy(ctx->backgroundColor, ctx->backgroundColor + 3, d.brushRgb);
  }
  // A visible edge still needs a line bundle; without one the pen stays off.
  if (line != nullptr && (edgeVisible || highlight || edgeColour != nullptr)) {
    d.penOn = true;
    d.pen = BundlePen(ctx, *line, highlight, edgeColour);
  }
}

// Markers in the thin pen: dots and circles as conics, the other types as
// their strokes.
void AddMarkers(RecordingDevice& d, DID_Context* ctx, const HV_PolymarkerObject& markers,
                double reference) {
  const OB_MarkerAttributes& m = markers.marker;
  // `h` is half the marker size and `hd` its share along each axis of a diagonal, so diagonal arms
  // are as long as straight ones. A size of 10 gives 5 and about 3.54.
  const double h = m.markerSize * 0.5, hd = h * std::cos(M_PI / 4);
  const bool scaled = m.sizeMode == 1;
  const UT_Transform& t = *ctx->current;
  // The hypot is the scale of the current transform along x. With size 10, scale 2 and reference
  // 50, L is trunc(5 * 2 * 50 / 100) = 5, and D is 3.54 rounded to 4.
  const double L = std::trunc(h * std::hypot(t.a, t.b) * reference / 100.0);
  const double D = std::round(L * std::cos(M_PI / 4));
  // When scaled, the length mapped is the reference fraction alone and the marker size is
  // multiplied in afterwards. If that fraction maps to 1 pixel and the size is 11, the radius is
  // trunc(11 / 2) = 5.
  float length = scaled ? float(reference / 100.0) : m.markerSize;
  DID_WorldToDeviceLength(ctx, &length);
  const double radius = std::trunc(std::trunc(scaled ? m.markerSize * length : length) / 2);
  // Collects the arms of all the markers of this call into a single shape.
  REC_Shape strokes = PathShape(d);
  for (int i = 0; markers.points != nullptr && i < markers.npoints; ++i) {
    const double x = markers.points[i].x, y = markers.points[i].y;
    const UT_Point c = DevicePoint(ctx, x, y);
    // Arm from offset (ax, ay) to its mirror: device pixels when scaled,
    // world units otherwise.
    auto arm = [&](double ax, double ay, double wx, double wy) {
      if (scaled) {
        // The pixel offsets are applied around the centre after it was rounded, so every marker of
        // a call has the same form wherever it lies.
        strokes.strokes.push_back({{float(c.x + ax), float(c.y + ay)}, {float(c.x - ax), float(c.y - ay)}});
      } else {
        // Both ends are mapped and rounded on their own, so here the arms follow the full current
        // transform.
        strokes.strokes.push_back({DevicePoint(ctx, x + wx, y + wy), DevicePoint(ctx, x - wx, y - wy)});
      }
    };
    auto ring = [&](double r) {
      REC_Shape shape = PathShape(d);
      shape.kind = REC_Shape::kConic;
      // The two axes are (r, 0) and (0, r) in device pixels around the mapped centre, so a circle
      // stays round under a skewed or uneven transform.
      shape.ellipse = UT_Transform{float(r), 0, 0, float(r), c.x, c.y};
      shape.sweep = 2 * M_PI;
      shape.closure = OB_ARC_CLOSED;
      shape.stroke = true;
      d.shapes.push_back(std::move(shape));
    };
    const int type = m.markerType;
    // A dot has a fixed radius of 1.5 pixels, whatever the marker size.
    if (type == 1) ring(1.5);
    if (type == 4) ring(radius);
    // The y offsets for device and world have opposite signs, so both forms give the same stroke
    // under a transform that flips y. Type 3 passes both tests and gets four strokes through its
    // centre.
    if (type == 2 || type == 3) arm(0, -L, 0, h), arm(L, 0, h, 0);
    if (type == 3 || type == 5) arm(D, -D, -hd, -hd), arm(-D, -D, -hd, hd);
  }
  // For dots and circles no arms were collected, and AddShape drops the empty path.
  AddShape(d, std::move(strokes));
}

// An image shape over the device rectangle (left, top)-(right, bottom).
void AddImage(RecordingDevice& d, std::shared_ptr<REC_Image> image, double left, double top,
              double right, double bottom) {
  // ImagePixels gives null when nothing is left of the image; when it does give one, width and
  // height are at least 1, so the divisions below never meet zero.
  if (image == nullptr) return;
  REC_Shape shape;
  shape.kind = REC_Shape::kImage;
  image->origin[0] = left, image->origin[1] = top;
  // The step of one source pixel on the device: 10 pixels laid over 10 to 30 give a column step of
  // (2, 0).
  image->column[0] = (right - left) / image->width, image->column[1] = 0;
  image->row[0] = 0, image->row[1] = (bottom - top) / image->height;
  shape.image = std::move(image);
  d.shapes.push_back(std::move(shape));
}

// Slots that take only the context record their name and answer.
#define REC_PLAIN(fn, slot)   \
  int fn(DID_Context* ctx) {  \
    Dev(ctx).Log(#fn);        \
    return Answer(ctx, slot); \
  }

int CreateOffscreen(DID_Context* ctx, double x1, double y1, double x2, double y2, int kind,
                    DID_Buffer* out) {
  RecordingDevice& d = Dev(ctx);
  // Only the answer 1 hands out a buffer. A test that sets another answer plays a failed creation:
  // the caller gets that answer together with a null buffer.
  const int answer = Answer(ctx, 1);
  DID_Buffer made = answer == 1 ? d.NewBuffer() : nullptr;
  if (out != nullptr) *out = made;
  d.Log("CreateOffscreen", x1, y1, x2, y2, kind, d.Name(made));
  return answer;
}

int ComposeFrame(DID_Context* ctx, DID_Buffer b1, DID_Buffer b2, DID_Buffer b3, DID_Buffer b4,
                 DID_Buffer b5, int mode, int dx, int dy) {
  RecordingDevice& d = Dev(ctx);
  // Nothing is composed; the names tell which buffers were passed and which of them were null.
  d.Log("ComposeFrame", d.Name(b1), d.Name(b2), d.Name(b3), d.Name(b4), d.Name(b5), mode, dx, dy);
  return Answer(ctx, 2);
}

int DrawConic(DID_Context* ctx, const HV_ArcObject* arc, int extra) {
  RecordingDevice& d = Dev(ctx);
  // The detail form reads the arc itself, so the arc must not be null here; the plain form only
  // names the pointer.
  if (d.detail) {
    d.Log("DrawConic", ObPoints(&arc->geometry.centre, 1), extra, Override(ctx));
    REC_Shape shape = PathShape(d);
    shape.kind = REC_Shape::kConic;
    shape.closure = arc->geometry.closure;
    // When the arc has no form on the device the call is still logged, but no shape is recorded.
    if (DID_ConicOnDevice(ctx, &arc->geometry, &shape.ellipse, &shape.from, &shape.sweep)) {
      // Open arcs are only stroked.
      shape.fill = d.brushOn && shape.closure != OB_ARC_OPEN;
      shape.stroke = d.penOn;
      // AddShape filters only paths, so a conic that is neither filled nor stroked has to be held
      // back here. An open arc with just a brush is such a case.
      if (shape.fill || shape.stroke) d.shapes.push_back(std::move(shape));
    }
    return Answer(ctx, 3);
  }
  Dev(ctx).Log("DrawConic", Dev(ctx).Name(arc), extra);
  return Answer(ctx, 3);
}

int DrawPolybezier(DID_Context* ctx, const DID_Cubic* cubic, int extra) {
  RecordingDevice& d = Dev(ctx);
  const UT_Point* points = nullptr;
  int count = 0, straight = 0;
  // A curve that cannot be flattened adds no shape, yet the log line below is written either way.
  if (d.detail && cubic != nullptr &&
      DID_FlattenPolybezier(ctx, cubic, 1.0f, &points, &count, &straight) && count > 0) {
    // The flattened curve, device-rounded, is what a device draws.
    std::vector<UT_Point> line(points, points + count);
    for (UT_Point& p : line)
      p = UT_Point{float(DID_RoundToDevice(p.x)), float(DID_RoundToDevice(p.y))};
    REC_Shape shape = PathShape(d);
    // A curve that came out straight encloses no area, so it can only be stroked.
    if (!straight && d.brushOn) shape.fills.push_back(line);
    if (d.penOn) shape.strokes.push_back(line);
    AddShape(d, std::move(shape));
  }
  d.Log("DrawPolybezier", d.Name(cubic), extra);
  return Answer(ctx, 4);
}

// Uses the answers table like the other plain slots; its zero is a default set in the constructor.
REC_PLAIN(ReservedAnswerZero, 5)

int DrawHighlightBox(DID_Context* ctx, const float* box) {
  Dev(ctx).Log("DrawHighlightBox", Box(box));
  return Answer(ctx, 6);
}

int DrawPointMarks(DID_Context* ctx, const float* xy, int count) {
  Dev(ctx).Log("DrawPointMarks", count, Xy(xy, count));
  return Answer(ctx, 7);
}

void FreeCellData(void* data) {
  // Logs nothing when no device is open, since there is neither a context nor another device to
  // record into.
  if (g_lastOpened != nullptr) g_lastOpened->Log("FreeCellData", g_lastOpened->Name(data));
}

// Nothing is copied and the result is null whatever `answers` holds.
void* CopyCellData(const void* data) {
  if (g_lastOpened != nullptr) g_lastOpened->Log("CopyCellData", g_lastOpened->Name(data));
  return nullptr;
}

int DrawSpans(DID_Context* ctx, int count, const int16_t* spans, int16_t x, int16_t y) {
  std::ostringstream s;
  s << '[';
  // Each span takes four values: start x, start y, end x, end y. They are logged as given, with
  // the offset as separate arguments.
  for (int i = 0; spans != nullptr && i < count; ++i)
    s << (i ? " " : "") << spans[4 * i] << ',' << spans[4 * i + 1] << ',' << spans[4 * i + 2] << ','
      << spans[4 * i + 3];
  s << ']';
  RecordingDevice& d = Dev(ctx);
  if (d.detail && spans != nullptr) {
    // Each run, end pixel included, in the pen's colour.
    REC_Shape shape = PathShape(d);
    // PathShape filled in the brush colour; spans are painted in the pen's, so it is replaced, and
    // the brush does not have to be on.
    std::copy(d.pen.rgb, d.pen.rgb + 3, shape.fillRgb);
    for (int i = 0; i < count; ++i) {
      const float x1 = spans[4 * i] + x, y1 = spans[4 * i + 1] + y;
      // The added 1 turns the last pixel into the far edge of the rectangle. A span 2, 3, 6, 3
      // with the offset 10, 20 covers (12, 23) to (17, 24).
      const float x2 = spans[4 * i + 2] + x + 1.0f, y2 = spans[4 * i + 3] + y + 1.0f;
      shape.fills.push_back({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
    }
    AddShape(d, std::move(shape));
  }
  d.Log("DrawSpans", count, s.str(), x, y);
  return Answer(ctx, 10);
}

REC_PLAIN(EraseBackground, 11)
REC_PLAIN(ReleaseGdiObjects, 12)

int BlitBackBuffer(DID_Context* ctx, int x, int y) {
  Dev(ctx).Log("BlitBackBuffer", x, y);
  return Answer(ctx, 13);
}

REC_PLAIN(UseWindowDC, 14)
REC_PLAIN(ReleaseGdiObjects2, 15)

int CreateBackBuffer(DID_Context* ctx, const UT_Point* p, const UT_Point* q, double scale,
                     double width, double height) {
  Dev(ctx).Log("CreateBackBuffer", Point(p), Point(q), scale, width, height);
  return Answer(ctx, 16);
}

int CloneOffscreen(DID_Context* ctx, DID_Buffer base, DID_Buffer sprite, DID_Buffer mask, int width,
                   int height, IMG_Image** out) {
  RecordingDevice& d = Dev(ctx);
  // No image is ever made, so the caller finds null here even when the answer reports success.
  if (out != nullptr) *out = nullptr;
  d.Log("CloneOffscreen", d.Name(base), d.Name(sprite), d.Name(mask), width, height);
  return Answer(ctx, 17);
}

void DestroyOffscreen(DID_Context* ctx, DID_Buffer buffer) {
  // The handle is no memory to free, and it keeps its name, so a later use shows up under the same
  // name in the log.
  Dev(ctx).Log("DestroyOffscreen", Dev(ctx).Name(buffer));
}

int Close(DID_Context* ctx) {
  // The device is fetched once at the start because the context loses its pointer to it further
  // down. That is also why the answer is read from `d` at the end and not through Answer, which
  // would follow the null pointer.
  RecordingDevice& d = Dev(ctx);
  d.Log("Close");
  ++d.closed;
  // Closing an older device leaves a newer one in place for slots 8 and 9; closing the newest one
  // stops them from writing into a device that may soon be gone.
  if (g_lastOpened == &d) g_lastOpened = nullptr;
  ctx->deviceState = nullptr;
  return d.answers[19];
}

REC_PLAIN(ReleaseCachedOffscreen, 20)
REC_PLAIN(ReleaseDCs, 21)
REC_PLAIN(ReservedEmpty, 22)

int FillRect(DID_Context* ctx, const UT_Point* c1, const UT_Point* c2) {
  Dev(ctx).Log("FillRect", Point(c1), Point(c2));
  return Answer(ctx, 23);
}

REC_PLAIN(Flush, 24)
REC_PLAIN(ReservedAfterFlush, 25)
REC_PLAIN(HasDC, 26)

int GetPalette(DID_Context* ctx, DID_Handle* palette) {
  // There is no palette to give, so the result is null whatever the answer.
  if (palette != nullptr) *palette = nullptr;
  Dev(ctx).Log("GetPalette");
  return Answer(ctx, 27);
}

int GetOverhang(DID_Context* ctx, int* left, int* right, int* top, int* bottom) {
  RecordingDevice& d = Dev(ctx);
  // The values come from the device's `overhang` array in the order left, right, top, bottom, and
  // a caller may pass null for any it does not need.
  int* outs[4] = {left, right, top, bottom};
  for (int i = 0; i < 4; ++i)
    if (outs[i] != nullptr) *outs[i] = d.overhang[i];
  d.Log("GetOverhang");
  return Answer(ctx, 28);
}

REC_PLAIN(RealizePalette, 29)

int DrawImageInQuad(DID_Context* ctx, IMG_Image* image, double ox, double oy, const float* colX,
                    const float* colY, const float* rowX, const float* rowY, int r, int g, int b,
                    int flag) {
  RecordingDevice& d = Dev(ctx);
  if (d.detail && image != nullptr && colX != nullptr && colY != nullptr && rowX != nullptr &&
      rowY != nullptr) {
    // The whole image is taken, so the step arrays are read for as many entries as the image has
    // columns and rows.
    std::shared_ptr<REC_Image> pixels = ImagePixels(image, 0, 0, image->Width, image->Height);
    if (pixels != nullptr) {
      // The steps walk the parallelogram; their mean is the step per cell.
      double across[2] = {0, 0}, down[2] = {0, 0};
      for (int i = 0; i < pixels->width; ++i) across[0] += colX[i], across[1] += colY[i];
      for (int j = 0; j < pixels->height; ++j) down[0] += rowX[j], down[1] += rowY[j];
      pixels->origin[0] = ox, pixels->origin[1] = oy;
      // Uneven steps are averaged: x steps of 1, 2, 1, 2 over four columns sum to 6 and give 1.5
      // per column.
      pixels->column[0] = across[0] / pixels->width, pixels->column[1] = across[1] / pixels->width;
      pixels->row[0] = down[0] / pixels->height, pixels->row[1] = down[1] / pixels->height;
      REC_Shape shape;
      shape.kind = REC_Shape::kImage;
      shape.image = std::move(pixels);
      d.shapes.push_back(std::move(shape));
    }
  }
  d.Log("DrawImageInQuad", d.Name(image), ox, oy, d.Name(colX), d.Name(colY), d.Name(rowX),
        d.Name(rowY), r, g, b, flag);
  return Answer(ctx, 30);
}

int DrawPolygonSet(DID_Context* ctx, const HV_PolylineObject* polyline, int extra) {
  RecordingDevice& d = Dev(ctx);
  // A missing polyline, or one without points, adds no shape but is still logged.
  const OB_PolylineGeometry* g = polyline != nullptr ? &polyline->geometry : nullptr;
  if (d.detail && g != nullptr && g->points != nullptr && g->npoints > 0) {
    // Sub-polygons end at flags 3 and 4 (and at the last point); edges
    // after flags 2 and 4 are visible.
    auto flag = [&](int i) { return g->edgeFlags != nullptr ? g->edgeFlags[i] : 2; };
    REC_Shape shape = PathShape(d);
    std::vector<UT_Point> piece, run;
    // `piece` gathers the sub-polygon for the fill and `run` the points of the current stroke.
    // Without edge flags every point counts as 2, so four points give one fill of four points and
    // one stroke of five that returns to the start.
    for (int i = 0; i < g->npoints; ++i) {
      const UT_Point p = DevicePoint(ctx, g->points[i].x, g->points[i].y);
      piece.push_back(p);
      run.push_back(p);
      const bool visible = flag(i) == 2 || flag(i) == 4;
      const bool closes = i == g->npoints - 1 || flag(i) == 3 || flag(i) == 4;
      // Three points with flags 2, 2, 4 give a stroke of four points, back to the first one. With
      // flags 2, 2, 3 the stroke stays open after the third.
      if (closes && visible) run.push_back(piece.front());
      if (!visible || closes) {
        if (d.penOn && run.size() > 1) shape.strokes.push_back(run);
        run.clear();
        if (!closes) run.push_back(p);
      }
      if (closes) {
        // The fill takes each point of the sub-polygon whatever its edge flag; fewer than three
        // points enclose nothing.
        if (d.brushOn && piece.size() > 2) shape.fills.push_back(piece);
        piece.clear();
      }
    }
    AddShape(d, std::move(shape));
  }
  Dev(ctx).Log("DrawPolygonSet", Dev(ctx).Name(polyline), extra);
  return Answer(ctx, 31);
}

int DrawPolygon(DID_Context* ctx, const OB_Point* points, int count, int kind, int style, int edge,
                int extra) {
  RecordingDevice& d = Dev(ctx);
  if (d.detail) {
    d.Log("DrawPolygon", count, kind, style, edge, extra, ObPoints(points, count), Override(ctx));
    std::vector<UT_Point> line;
    for (int i = 0; points != nullptr && i < count; ++i)
      line.push_back(DevicePoint(ctx, points[i].x, points[i].y));
    REC_Shape shape = PathShape(d);
    if (d.brushOn && line.size() > 2) shape.fills.push_back(line);
    // Each pair of points is a stroke of its own, so five points give two strokes and the last
    // point is left out.
    if (d.penOn && kind == OB_DISJOINT_PAIRS) {
      for (size_t i = 0; i + 1 < line.size(); i += 2) shape.strokes.push_back({line[i], line[i + 1]});
    } else if (d.penOn) {
      // The points are stroked as given, and no edge back to the first one is added.
      shape.strokes.push_back(line);
    }
    AddShape(d, std::move(shape));
  } else {
    d.Log("DrawPolygon", count, kind, style, edge, extra, d.Name(points));
  }
  return Answer(ctx, 32);
}

int DrawMarkers(DID_Context* ctx, const HV_PolymarkerObject* markers, double reference, int extra) {
  RecordingDevice& d = Dev(ctx);
  // The detail form reads the markers and needs a valid pointer; the plain form only names it.
  if (d.detail) {
    d.Log("DrawMarkers", ObPoints(markers->points, markers->npoints), reference, extra,
          Override(ctx));
    AddMarkers(d, ctx, *markers, reference);
  } else {
    d.Log("DrawMarkers", d.Name(markers), reference, extra);
  }
  return Answer(ctx, 33);
}

REC_PLAIN(ReservedAnswerOne, 34)

int DrawTileArray(DID_Context* ctx, IMG_Image* image, double left, double top, double right,
                  double bottom, void** deviceData, IMG_Image** imageField,
                  const OB_ColorEntry* colour2, int rop, int drawState, int extra) {
  RecordingDevice& d = Dev(ctx);
  if (d.detail && image != nullptr)
    AddImage(d, ImagePixels(image, 0, 0, image->Width, image->Height), left, top, right, bottom);
  d.Log("DrawTileArray", d.Name(image), left, top, right, bottom, d.Name(deviceData),
        d.Name(imageField), d.Name(colour2), rop, drawState, extra);
  return Answer(ctx, 35);
}

int ReservedTwoValues(DID_Context* ctx, int v1, int v2) {
  Dev(ctx).Log("ReservedTwoValues", v1, v2);
  return Answer(ctx, 36);
}

int ClearToColor(DID_Context* ctx, int r, int g, int b) {
  Dev(ctx).Log("ClearToColor", r, g, b);
  return Answer(ctx, 37);
}

int SetOrigin(DID_Context* ctx, int x, int y) {
  Dev(ctx).Log("SetOrigin", x, y);
  return Answer(ctx, 38);
}

int SetClipRect(DID_Context* ctx, double l, double t, double r, double b) {
  Dev(ctx).Log("SetClipRect", l, t, r, b);
  return Answer(ctx, 39);
}

int SetClipRects(DID_Context* ctx, const DID_Rect* rects, int count) {
  std::ostringstream s;
  // Rectangles are listed in the order given, which lets a test compare order as well as content.
  for (int i = 0; i < count; ++i) s << (i ? " " : "") << REC_Rect(rects[i]);
  Dev(ctx).Log("SetClipRects", count, s.str());
  return Answer(ctx, 40);
}

int AttachDC(DID_Context* ctx, DID_Handle dc, int kind) {
  Dev(ctx).Log("AttachDC", Dev(ctx).Name(dc), kind);
  return Answer(ctx, 41);
}

int SelectTarget(DID_Context* ctx, DID_Buffer buffer, int kind) {
  Dev(ctx).Log("SelectTarget", Dev(ctx).Name(buffer), kind);
  return Answer(ctx, 42);
}

int SetWindow(DID_Context* ctx, DID_Handle window, DID_Handle dc, int makeCurrent) {
  Dev(ctx).Log("SetWindow", Dev(ctx).Name(window), Dev(ctx).Name(dc), makeCurrent);
  return Answer(ctx, 43);
}

int SetButtCapMode(DID_Context* ctx, int mode) {
  Dev(ctx).Log("SetButtCapMode", mode);
  return Answer(ctx, 44);
}

int SetLinePen(DID_Context* ctx, const OB_ColorEntry* colour, int unused) {
  if (Dev(ctx).detail) {
    int rgb[3];
    // The override is not asked here, unlike in SetEdgePen. With a red override active, a blue
    // entry gives a blue pen here and a red one there; a sprite mask turns both black.
    ResolveRgb(ctx, colour, false, rgb);
    ThinPen(Dev(ctx), rgb);
  }
  Dev(ctx).Log("SetLinePen", Dev(ctx).Name(colour), unused);
  return Answer(ctx, 45);
}

int SetClearOffscreenFlag(DID_Context* ctx, int flag) {
  Dev(ctx).Log("SetClearOffscreenFlag", flag);
  return Answer(ctx, 46);
}

int SetEdgePen(DID_Context* ctx, const OB_ColorEntry* colour) {
  if (Dev(ctx).detail) {
    int rgb[3];
    ResolveRgb(ctx, colour, true, rgb);
    ThinPen(Dev(ctx), rgb);
  }
  Dev(ctx).Log("SetEdgePen", Dev(ctx).Name(colour));
  return Answer(ctx, 47);
}

int SetFillBrush(DID_Context* ctx, const OB_LineAttributes* line, const OB_FillAttributes* fill,
                 int rop, DID_Buffer pattern) {
  RecordingDevice& d = Dev(ctx);
  if (d.detail) {
    // The pen and brush set here stay in force for the following shapes until this slot,
    // SetLinePen or SetEdgePen sets them again.
    SetShapeBrush(d, ctx, line, fill);
    // The style and line type are -1 when the bundle is missing, which keeps a missing fill apart
    // from one with style 0.
    d.Log("SetFillBrush", d.Name(line), d.Name(fill), rop, d.Name(pattern),
          "style=" + std::to_string(fill ? fill->interiorStyle : -1),
          "type=" + std::to_string(line ? line->lineType : -1));
    return Answer(ctx, 48);
  }
  d.Log("SetFillBrush", d.Name(line), d.Name(fill), rop, d.Name(pattern));
  return Answer(ctx, 48);
}

REC_PLAIN(CreateMemoryDC, 49)

int SaveWindowToOffscreen(DID_Context* ctx, int flag) {
  Dev(ctx).Log("SaveWindowToOffscreen", flag);
  return Answer(ctx, 50);
}

REC_PLAIN(CreateMemoryDC2, 51)

int DrawGlyphPolygon(DID_Context* ctx, const UT_IPoint* points, int count) {
  std::ostringstream s;
  s << '[';
  for (int i = 0; points != nullptr && i < count; ++i)
    s << (i ? " " : "") << points[i].x << ',' << points[i].y;
  s << ']';
  RecordingDevice& d = Dev(ctx);
  if (d.detail && points != nullptr && count > 0) {
    // Outlines fill by the winding rule.
    REC_Shape shape = PathShape(d);
    shape.evenOdd = false;
    std::vector<UT_Point> outline;
    // The points are already device coordinates, so they are not sent through the current
    // transform.
    for (int i = 0; i < count; ++i) outline.push_back(UT_Point{float(points[i].x), float(points[i].y)});
    if (d.brushOn && count > 2) shape.fills.push_back(outline);
    if (d.penOn) shape.strokes.push_back(outline);
    AddShape(d, std::move(shape));
  }
  d.Log("DrawGlyphPolygon", count, s.str());
  return Answer(ctx, 52);
}

REC_PLAIN(DeletePalette, 53)

int BlitOffscreenAt(DID_Context* ctx, DID_Context* destination, const UT_Point* world, double width,
                    double height) {
  Dev(ctx).Log("BlitOffscreenAt", Dev(ctx).Name(destination), Point(world), width, height);
  return Answer(ctx, 54);
}

int SetColorMap(DID_Context* ctx, IMG_ColorMap* map, uint32_t* /*pixels*/) {
  Dev(ctx).Log("SetColorMap", Dev(ctx).Name(map));
  return Answer(ctx, 55);
}

REC_PLAIN(PrepareColorMap, 56)

int DrawRaster(DID_Context* ctx, RAS_Raster* raster, double sx, double sy, double sw, double sh,
               int x, int y, int w, int h, const DID_RasterTransparency* transparency) {
  RecordingDevice& d = Dev(ctx);
  if (d.detail && raster != nullptr) {
    // The image made from the raster belongs to this function. ImagePixels copies what it needs,
    // so it can be destroyed as soon as the shape is added.
    IMG_Image* image = RAS_ToImage(raster);
    // `sw` and `sh` are used as the opposite corner, not as a size, and the corners may come in
    // either order. With sx 4 and sw 1.5 the columns run from 1 to 4, both included, which makes
    // four.
    const int x0 = int(std::floor(std::min(sx, sw))), y0 = int(std::floor(std::min(sy, sh)));
    const int x1 = int(std::floor(std::max(sx, sw))), y1 = int(std::floor(std::max(sy, sh)));
    AddImage(d, ImagePixels(image, x0, y0, x1 - x0 + 1, y1 - y0 + 1), x, y, x + w, y + h);
    IMG_DestroyImage(image);
  }
  d.Log("DrawRaster", d.Name(raster), sx, sy, sw, sh, x, y, w, h, d.Name(transparency));
  return Answer(ctx, 57);
}

int DrawImage(DID_Context* ctx, IMG_Image* image, const IMG_Options* options, int sx, int sy, int w,
              int h, int dx, int dy, int transparent, const uint8_t* c1, const uint8_t* c2,
              const uint8_t* c3) {
  RecordingDevice& d = Dev(ctx);
  if (d.detail && image != nullptr) {
    // Never stretched: the rectangle is cropped to the image.
    const int cx = std::max(sx, 0), cy = std::max(sy, 0);
    // The destination uses the cropped size too, which keeps the step at one device pixel per
    // image pixel. An image 10 wide drawn from 4 with a width of 20 covers 6 pixels.
    const int cw = std::min(w, image->Width - cx), ch = std::min(h, image->Height - cy);
    AddImage(d, ImagePixels(image, cx, cy, cw, ch), dx, dy, dx + cw, dy + ch);
  }
  d.Log("DrawImage", d.Name(image), d.Name(options), sx, sy, w, h, dx, dy, transparent, Rgb(c1),
        Rgb(c2), Rgb(c3));
  return Answer(ctx, 58);
}

int CaptureImage(DID_Context* ctx, const float* box, int passed, int height, int width, int depth,
                 RAS_Raster** out, int* errorFlag) {
  // No raster is captured: the caller gets null and a clear error flag whatever the answer.
  if (out != nullptr) *out = nullptr;
  if (errorFlag != nullptr) *errorFlag = 0;
  Dev(ctx).Log("CaptureImage", Box(box), passed, height, width, depth);
  return Answer(ctx, 59);
}

// Like a real device: the context's current transform.
int GetTransform(DID_Context* ctx, UT_Transform* out) {
  // The transform is handed out even when the answer is set to report a failure.
  if (out != nullptr) *out = *ctx->current;
  Dev(ctx).Log("GetTransform");
  return Answer(ctx, 60);
}

// This is slot 62 although it stands before slot 61; the table in REC_AllSlots sets the order, not
// the place of the definition.
int ScrollPicture(DID_Context* ctx, int dx, int dy) {
  Dev(ctx).Log("ScrollPicture", dx, dy);
  return Answer(ctx, 62);
}

int SetBackgroundColor(DID_Context* ctx, int r, int g, int b) {
  Dev(ctx).Log("SetBackgroundColor", r, g, b);
  return Answer(ctx, 61);
}

#undef REC_PLAIN

// The size of one table entry; the byte offsets in REC_ClearSlot and REC_HasSlot depend on all
// entries being plain function pointers.
constexpr size_t kSlotSize = sizeof(void (*)());

}  // namespace

RecordingDevice::RecordingDevice() {
  // Each slot reports 1 until a test writes another value for it; slot 5 is the exception.
  for (int& a : answers) a = 1;
  answers[5] = 0;
}

// Names are given in the order in which pointers are first seen, so a log can be compared between
// runs although the addresses differ. The same address keeps its name, even if another object has
// taken its place since.
std::string RecordingDevice::Name(const void* p) {
  if (p == nullptr) return "null";
  auto it = names_.find(p);
  if (it != names_.end()) return it->second;
  return names_[p] = std::string("p").append(std::to_string(nextPointer_++));
}

DID_Buffer RecordingDevice::NewBuffer() {
  // Handles are never dereferenced; distinct addresses are enough.
  auto* handle = reinterpret_cast<DID_Buffer>(static_cast<uintptr_t>(0x10000 + 16 * nextBuffer_));
  // Entering the name here keeps Name from giving the handle a "p" name. The counter moves on only
  // now, so address and name share a number: buf2 lies at 0x10020.
  names_[handle] = "buf" + std::to_string(nextBuffer_++);
  return handle;
}

std::vector<std::string> RecordingDevice::Take() {
  std::vector<std::string> out;
  // The swap leaves `calls` empty, so the next look sees only what came after. Recorded shapes and
  // pointer names are kept.
  out.swap(calls);
  return out;
}

DID_DeviceSlots REC_AllSlots(void) {
  // The position in this list has to match the number each function passes to Answer: DrawPolygon
  // is the 32nd entry and reads answers[32]. Many neighbours share a signature, so the compiler
  // would accept them swapped. The last three slots, 63 to 65, stay empty.
  return DID_DeviceSlots{CreateOffscreen,
                         ComposeFrame,
                         DrawConic,
                         DrawPolybezier,
                         ReservedAnswerZero,
                         DrawHighlightBox,
                         DrawPointMarks,
                         FreeCellData,
                         CopyCellData,
                         DrawSpans,
                         EraseBackground,
                         ReleaseGdiObjects,
                         BlitBackBuffer,
                         UseWindowDC,
                         ReleaseGdiObjects2,
                         CreateBackBuffer,
                         CloneOffscreen,
                         DestroyOffscreen,
                         Close,
                         ReleaseCachedOffscreen,
                         ReleaseDCs,
                         ReservedEmpty,
                         FillRect,
                         Flush,
                         ReservedAfterFlush,
                         HasDC,
                         GetPalette,
                         GetOverhang,
                         RealizePalette,
                         DrawImageInQuad,
                         DrawPolygonSet,
                         DrawPolygon,
                         DrawMarkers,
                         ReservedAnswerOne,
                         DrawTileArray,
                         ReservedTwoValues,
                         ClearToColor,
                         SetOrigin,
                         SetClipRect,
                         SetClipRects,
                         AttachDC,
                         SelectTarget,
                         SetWindow,
                         SetButtCapMode,
                         SetLinePen,
                         SetClearOffscreenFlag,
                         SetEdgePen,
                         SetFillBrush,
                         CreateMemoryDC,
                         SaveWindowToOffscreen,
                         CreateMemoryDC2,
                         DrawGlyphPolygon,
                         DeletePalette,
                         BlitOffscreenAt,
                         SetColorMap,
                         PrepareColorMap,
                         DrawRaster,
                         DrawImage,
                         CaptureImage,
                         GetTransform,
                         SetBackgroundColor,
                         ScrollPicture,
                         nullptr,
                         nullptr,
                         nullptr};
}

// The table is one function pointer a slot, in slot order (checked where it is
// declared), so slot n lives at offset (n - 1) pointers.
void REC_ClearSlot(DID_DeviceSlots* slots, int n) {
  // A number outside the table is ignored, so no byte beyond it can be cleared.
  if (n < 1 || n > DID_SLOT_COUNT) return;
  std::memset(reinterpret_cast<char*>(slots) + (n - 1) * kSlotSize, 0, kSlotSize);
}

int REC_HasSlot(const DID_DeviceSlots* slots, int n) {
  if (n < 1 || n > DID_SLOT_COUNT) return 0;
  void (*fn)() = nullptr;
  // Copying the bytes reads the entry without treating it as a function of the wrong type,
  // whatever its real signature is.
  std::memcpy(&fn, reinterpret_cast<const char*>(slots) + (n - 1) * kSlotSize, kSlotSize);
  return fn != nullptr;
}

int REC_Open(DID_Context* ctx, RecordingDevice* device, std::initializer_list<int> empty) {
  DID_DeviceSlots slots = REC_AllSlots();
  // The slots listed in `empty` are cleared in a local copy of the table, so other devices are not
  // affected.
  for (int n : empty) REC_ClearSlot(&slots, n);
  // Set before the table is installed, so that a slot finds its device from its first call on. A
  // refused table takes the pointer back out. The context does not own the device, which has to
  // live until Close.
  ctx->deviceState = device;
  if (!DID_SetDeviceSlots(ctx, &slots)) {
    ctx->deviceState = nullptr;
    return 0;
  }
  ctx->deviceFlag = 1;
  ctx->deviceDepth = 24;
  // Set only after success, so slots 8 and 9 never record into a device that failed to open.
  g_lastOpened = device;
  return 1;
}

std::string REC_Rect(const DID_Rect& r) {
  // A stream writes six significant digits by default, so 1234567 appears as 1.23457e+06 and
  // expected strings must allow for that.
  std::ostringstream s;
  s << '[' << r.x1 << ',' << r.y1 << ',' << r.x2 << ',' << r.y2 << ']';
  return s.str();
}

std::string REC_Points(const UT_Point* points, int count) {
  std::ostringstream s;
  s << '[';
  // A null array or a count of 0 gives "[]", so tests can compare an empty result without a
  // special case.
  for (int i = 0; points != nullptr && i < count; ++i)
    s << (i ? " " : "") << points[i].x << ',' << points[i].y;
  s << ']';
  return s.str();
}
