// A fake drawing device for tests: it fills every one of the 62 device slots
// and records each call, with its arguments, as one line of text, so that a
// test sees what the drawing layer asks of a device without any pixels.
//
// Line format: the slot's name, then its arguments separated by spaces.
// Reals are printed as the stream prints them (2.5, 100); pointers by name:
// "null", the buffers the device made ("buf1", "buf2", ...), and any other
// pointer as "p1", "p2", ... in order of first appearance. Point lists are
// printed as "[x,y x,y ...]", rectangles as "[x1,y1,x2,y2]".
//
// Later drawing tests extend the printing of records (arcs, polylines,
// colours) here rather than writing their own fake.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DID/draw/did_context.h"

// With detail on, the drawing slots also keep what they draw as shapes in
// device pixels, each with the pen and brush it is drawn with, so that a
// frame can be drawn again by other means.
struct REC_Pen {
  double width = 0;  // device pixels as the bundle asks; below 2 the thin pen
  int cap = 0, join = 0, lineType = 1;  // the bundle's codes
  int rgb[3] = {0, 0, 0};
};

// Pixels of an image, converted once: 0x00RRGGBB, rows top down. Pixel
// (i, j) of the image covers the device parallelogram with its corner at
// origin + i * column + j * row.
struct REC_Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  double origin[2] = {0, 0}, column[2] = {1, 0}, row[2] = {0, 1};
};

struct REC_Shape {
  enum Kind { kPath, kConic, kImage };
  Kind kind = kPath;
  // kPath: device points, one list per piece: `fills` are filled as
  // polygons (in the fill colour and rule), `strokes` are drawn by the pen
  // as open polylines.
  std::vector<std::vector<UT_Point>> fills, strokes;
  // kConic: the unit circle to the device, from `from` through `sweep`
  // radians, closed by `closure` (OB_ARC_...).
  UT_Transform ellipse{};
  double from = 0, sweep = 0;
  int closure = 0;
  bool fill = false, stroke = false;  // kConic: what is drawn
  bool evenOdd = true;                // fill rule
  int fillRgb[3] = {0, 0, 0};
  REC_Pen pen;
  std::shared_ptr<REC_Image> image;  // kImage
};

struct RecordingDevice {
  // One line per slot call, in order.
  std::vector<std::string> calls;
  // answers[n] is what slot n answers (1 by default; slot 5 answers 0).
  int answers[DID_SLOT_COUNT + 1];
  // Outputs that the query slots hand back.
  int overhang[4] = {0, 0, 0, 0};  // left, right, top, bottom
  int closed = 0;                  // times slot 19 ran
  // With detail on, the drawing slots 3, 7, 32 and 33 append what they
  // draw: the points (conics: the centre) and the context's override as
  // "ov=<code>:<r>,<g>,<b>" (or "ov=0" without one); slot 48 appends the fill's interior style and
  // the line type. The drawing slots (3, 4, 10, 30, 31, 32, 33, 35, 52, 57,
  // 58) also add to `shapes`: pens as the device makes them (width 0 for its
  // thin pen), colours resolved through the override, pattern and hatch
  // interiors as solid fills in their colour, images converted to pixels.
  bool detail = false;
  std::vector<REC_Shape> shapes;
  // The pen and brush the last pen-and-brush slot set (detail only).
  bool penOn = false, brushOn = false;
  REC_Pen pen;
  int brushRgb[3] = {0, 0, 0};

  RecordingDevice();

  // Name of a pointer as it appears in the lines.
  std::string Name(const void* p);
  // A new buffer handle "bufN".
  DID_Buffer NewBuffer();

  template <typename... Args>
  void Log(const char* slot, const Args&... args) {
    std::ostringstream line;
    line << slot;
    ((line << ' ' << args), ...);
    calls.push_back(line.str());
  }

  // Lines recorded since the last Take, which empties the record.
  std::vector<std::string> Take();

 private:
  std::map<const void*, std::string> names_;
  int nextBuffer_ = 1;
  int nextPointer_ = 1;
};

// A slot table with every slot filled by the recording functions.
DID_DeviceSlots REC_AllSlots(void);
// Empties slot n (1..61) of a table.
void REC_ClearSlot(DID_DeviceSlots* slots, int n);
// 1 when slot n of the table is filled.
int REC_HasSlot(const DID_DeviceSlots* slots, int n);

// Opens the device on a context as a real device's open routine would: the
// device becomes the context's device state (device flag 1, depth 24) and
// its slots, less the `empty` ones, are installed through
// DID_SetDeviceSlots. Returns that call's result; a refused device leaves
// the context without device state.
int REC_Open(DID_Context* ctx, RecordingDevice* device, std::initializer_list<int> empty = {});

// Formatting helpers for the lines.
std::string REC_Rect(const DID_Rect& r);
std::string REC_Points(const UT_Point* points, int count);
