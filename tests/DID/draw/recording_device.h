// A fake drawing device for tests: it fills every one of the 61 device slots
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

#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DID/draw/did_context.h"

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
  // the line type.
  bool detail = false;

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
