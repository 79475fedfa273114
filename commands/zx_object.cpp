// "queryobject" and "changeobject": the attributes of the selected objects,
// answered or changed.

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_command_support.h"
#include "app/ap_coords.h"
#include "app/ap_dialogs.h"
#include "app/ap_group.h"
#include "app/ap_markup.h"
#include "app/ap_object_edit.h"
#include "app/ap_picklist.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "geom/curve.h"
#include "interact/ap_getters.h"
#include "model/ob_access.h"
#include "model/ob_app.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_lookup.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_symbol.h"
#include "raster/img_image.h"
#include "raster/ras_raster.h"

namespace {

// Reads the attributes of the selected objects and sends them as replies, or gathers new values
// from the command line and applies them. Both commands get their window from GraphicsTarget and
// their objects as an array that they free at the end. A query turns its flags into a table of
// wanted answers, walks the objects and sends what it finds through a Replier in user units. A
// change first reads the whole command line into one record, so a refused value stops it before an
// object is touched. The anchor names are shared, so both directions use the same codes.
OB_Window* GraphicsTarget(const char* handler) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  // Modes outside 2 to 8 are treated like a missing window, and the message is the same for all
  // causes.
  if (window == nullptr || mode < 2 || mode > 8 || !AP_GetWindowData(window)) {
    UT_Diagnostic("[%s] ***Can't get current target window***\n", handler);
    return nullptr;
  }
  return window;
}

// The place of a name is its anchor code. The query prints from this list and ReadChange searches
// it, so a new order would change the meaning of stored codes.
const char* const kAnchors[] = {"Top left",   "Center left",   "Bottom left",
                                "Top center", "Center center", "Bottom center",
                                "Top right",  "Center right",  "Bottom right"};

// Anchor codes 0..8 run column by column from the top left.
void AnchorAlignments(int anchor, int* h, int* v) {
  // The quotient gives the column and the remainder the row. Code 5, "Bottom center", has 5 / 3 =
  // 1 and 5 % 3 = 2, so h is 2 and v is 5. The code must be within 0..8, as it is not checked
  // here.
  static const int kH[3] = {1, 2, 3};  // left, centre, right
  static const int kV[3] = {1, 3, 5};  // top, half, bottom
  *h = kH[anchor / 3];
  *v = kV[anchor % 3];
}

// Degrees in 0..360 of a direction vector, to 0.01 as slants are.
double Degrees(float x, float y) {
  // atan2 answers from -180 to 180 degrees, so negative angles are moved up a turn: the vector
  // (0,-1) gives -90 and then 270.
  double d = std::atan2(y, x) * 57.29577951308232;
  if (d < 0) d += 360.0;
  d = std::round(d * 100.0) / 100.0;
  // Rounding can reach a full turn: 359.996 becomes 360 and is answered as 0.
  return d >= 360.0 ? d - 360.0 : d;
}

// Units below 256 are kept as one byte and others become '?', so the reply has one character for
// each unit. A null text gives an empty string.
std::string Narrow(const uint16_t* text) {
  std::string s;
  for (const uint16_t* p = text; p && *p; ++p) s += *p < 256 ? static_cast<char>(*p) : '?';
  return s;
}

// Turns a missing entry or name into an empty string, so the result can be passed straight to
// Replier::Text.
const char* ColorName(const OB_ColorEntry* c) {
  return c && c->name ? c->name : "";
}

// The first and second columns of a rotation by `degrees`.
void RotationVectors(float degrees, float* first, float* second) {
  // The remainder keeps the sign of the angle, so -30 first stays -30 and then becomes 330.
  double a = std::fmod(double(degrees), 360.0);
  if (a < 0) a += 360.0;
  const double r = a * 0.017453292;
  first[0] = static_cast<float>(std::cos(r));
  first[1] = static_cast<float>(std::sin(r));
  // The second vector is the first turned by a quarter: at 90 degrees they are (0,1) and (-1,0).
  second[0] = static_cast<float>(-std::sin(r));
  second[1] = static_cast<float>(std::cos(r));
}

// Looks for an exact name, upper and lower case included. A failed font listing counts as not
// known.
bool KnownFont(const char* name) {
  char** names = nullptr;
  int count = 0;
  if (OB_ListFontNames(&names, &count) != 0 || !names) return false;
  bool found = false;
  // Runs to the end even after a match, because each name has to be freed as well as the array
  // itself.
  for (int i = 0; i < count; ++i) {
    if (names[i] && std::strcmp(names[i], name) == 0) found = true;
    std::free(names[i]);
  }
  std::free(names);
  return found;
}

// The options of queryobject in answering order, with their minimum lengths.
enum QueryOption {
  // The values index both kQueryOptions and the `want` table, and the query walks them upwards.
  // Moving one moves its answer in the reply and needs the same move in the table.
  Q_TYPE,
  Q_GROUP,
  Q_SURROUNDER,
  Q_TEXTASPECT,
  Q_TEXTHEIGHT,
  Q_TEXTCOLOR,
  Q_TEXTFONT,
  Q_TEXTJUSTIFICATION,
  Q_TEXTROTATION,
  Q_TEXTSLANT,
  Q_TEXTSTRING,
  Q_TEXTXSPACING,
  Q_TEXTYSPACING,
  Q_TEXTPATH,
  Q_EDGEWIDTH,
  Q_EDGECOLOR,
  Q_EDGESTYLE,
  Q_EDGEVISIBILITY,
  Q_FILLCOLOR,
  Q_FILLPATTERN,
  Q_IMAGECOMPRESSION,
  Q_IMAGETYPE,
  Q_IMAGEWIDTH,
  Q_IMAGEHEIGHT,
  Q_XSCALE,
  Q_YSCALE,
  Q_ROTATION,
  Q_COLOR,
  Q_COORDINATES,
  Q_SYMBOLNAME,
  Q_SYMBOLDEFINITION,
  Q_NAME,
  // Must stay last: it is the size of the tables and the end of the query's loop.
  Q_COUNT
};

struct OptionWord {
  const char* name;
  // How many letters must be typed before an abbreviation is accepted.
  int minimum;
};

// Rows must stand in the order of QueryOption. A missing row would not be reported by the compiler
// but leave a null name at the end. The minimum lengths keep similar words apart: textslant and
// textstring need six letters, as they first differ at the sixth.
constexpr OptionWord kQueryOptions[Q_COUNT] = {
    {"type", 4},
    {"group", 5},
    {"surrounder", 5},
    {"textaspect", 5},
    {"textheight", 5},
    {"textcolor", 5},
    {"textfont", 5},
    {"textjustification", 5},
    {"textrotation", 5},
    {"textslant", 6},
    {"textstring", 6},
    {"textxspacing", 6},
    {"textyspacing", 6},
    {"textpath", 6},
    {"edgewidth", 5},
    {"edgecolor", 5},
    {"edgestyle", 5},
    {"edgevisibility", 5},
    {"fillcolor", 5},
    {"fillpattern", 5},
    {"imagecompression", 6},
    {"imagetype", 6},
    {"imagewidth", 6},
    {"imageheight", 6},
    {"xscale", 2},
    {"yscale", 2},
    {"rotation", 1},
    {"color", 1},
    {"coordinates", 5},
    {"symbolname", 7},
    {"symboldefinition", 7},
    {"name", 4},
};

// Name and number of an object type; the number goes out only when a script captures the answers.
struct TypeName {
  const char* text;
  int code;
};

// The ten known classes have separate bits, and 1791 for an unknown class is the sum of those ten.
// The one bit missing below 2048 is 256, which ACMD_QueryObject uses for a group.
TypeName TypeOf(int objectClass) {
  switch (objectClass) {
    case AP_CLASS_ARC:
      return {"arc", 4};
    case AP_CLASS_BEZIER:
      return {"bezier curve", 1024};
    case AP_CLASS_CALLOUT:
      return {"callout", 1};
    case AP_CLASS_CELL_ARRAY:
      return {"cell array", 2};
    case AP_CLASS_POLYGON:
      return {"polygon", 8};
    case AP_CLASS_POLYLINE:
      return {"polyline", 16};
    case AP_CLASS_POLYMARKER:
      return {"polymarker", 32};
    case AP_CLASS_SYMBOL:
      return {"symbol instance", 512};
    case AP_CLASS_TEXT:
      return {"text", 64};
    case AP_CLASS_TILE_ARRAY:
      return {"tile array", 128};
    default:
      return {"unknown", 1791};
  }
}

// Sends one answer at a time to the window's caller. Positions and lengths are converted to user
// units here, so callers pass them as the model holds them.
struct Replier {
  OB_Window* window;
  void Text(const char* text) const { AP_ReplyString(window, text); }
  void Real(double v) const { AP_ReplySingle(window, v); }
  // The value is a copy, so converting it in place does not alter the object's description.
  void Length(float v) const {
    AP_ConvertUserLength(window, &v, 1);
    AP_ReplySingle(window, v);
  }
  void Point(float x, float y) const {
    UT_Point p{x, y};
    AP_ConvertUserPoint(window, &p, 1);
    AP_ReplyPoint(window, p.x, p.y);
  }
  // Converts both corners as points, not as a corner and a size.
  void Box(float x0, float y0, float x1, float y1) const {
    UT_Point a{x0, y0}, b{x1, y1};
    AP_ConvertUserPoint(window, &a, 1);
    AP_ConvertUserPoint(window, &b, 1);
    AP_ReplyBox(window, a.x, a.y, b.x, b.y);
  }
  void Count(int n) const {
    // A capturing script gets a real integer; otherwise the number goes out as text.
    if (AP_GetScriptCapture()) {
      AP_CaptureInteger(n);
      return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", n);
    AP_Reply(window, text);
  }
};

}  // namespace

// Answers the wanted attributes of the first selected object, or gathered ones with -all or -sort.
// Returns 0 when nothing is selected, an object cannot be read or -coordinates meets an object
// without points.
int ACMD_QueryObject(BshContext*, int argc, char** argv) {
  // Done before the first check, so that a failing query does not leave the answers of an earlier
  // one behind.
  AP_ClearCaptureBuffers();
  OB_Window* window = GraphicsTarget("ACMD_QueryObject");
  if (!window) return 0;
  const bool target = UT_TakeFlag("target", 1, &argc, argv) != 0;
  const bool all = UT_TakeFlag("all", 3, &argc, argv) != 0;
  const bool sort = UT_TakeFlag("sort", 4, &argc, argv) != 0;
  bool want[Q_COUNT];
  // The flags are all taken before the first answer, so replies follow the table and not the order
  // in which the options were typed.
  for (int i = 0; i < Q_COUNT; ++i)
    want[i] = UT_TakeFlag(kQueryOptions[i].name, kQueryOptions[i].minimum, &argc, argv) != 0;

  OB_Object** objects = nullptr;
  const int count = AP_GetSelectedObjects(window, target ? 4 : 0, &objects);
  if (count <= 0) {
    const int none = 0;
    AP_ShowStatusCount(window, "# object& available for query", &none);
    return 0;
  }
  void* container = nullptr;
  AP_GetTargetContainer(window, &container);
  OB_Sheet* targetSheet = AP_GetTargetSheet(window);
  // The target container is either the sheet itself or a group being edited; the pointer is null
  // in the first case.
  OB_Group* targetGroup =
      container && container != targetSheet ? static_cast<OB_Group*>(container) : nullptr;
  const int examined = all || sort ? count : 1;
  // With -all or -sort the single answers are held back. Of the wanted options, just the joined
  // box and the sorted names are then sent, after the last object.
  const bool quiet = all || sort;
  const Replier r{window};
  // The first object's box starts the union. Starting from the zeros instead would stretch the box
  // to the origin.
  bool unionSet = false;
  float unionBox[4] = {0, 0, 0, 0};
  std::vector<std::string> names;
  int result = 1;

  for (int i = 0; i < examined; ++i) {
    AP_ObjectDescription d{};
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    AP_QueryObjectRequest request{objects[i], lo, hi, &d};
    // Result 0 also holds back the gathered answers below, so no partial box or list goes out.
    if (!AP_QueryObjectProperties(&request)) {
      result = 0;
      break;
    }
    if (!unionSet) {
      unionBox[0] = lo[0], unionBox[1] = lo[1], unionBox[2] = hi[0], unionBox[3] = hi[1];
      unionSet = true;
    } else {
      // Smallest lower and largest upper corner: (1,1)-(3,3) joined with (2,0)-(5,2) gives
      // (1,0)-(5,3).
      unionBox[0] = std::min(unionBox[0], lo[0]), unionBox[1] = std::min(unionBox[1], lo[1]);
      unionBox[2] = std::max(unionBox[2], hi[0]), unionBox[3] = std::max(unionBox[3], hi[1]);
    }
    int objectClass = d.objectClass;
    bool stop = false;
    for (int q = 0; q < Q_COUNT && !stop; ++q) {
      if (!want[q]) continue;
      // The gathered answers are given after the last object.
      if (q == Q_NAME) {
        // Objects without a name add nothing, neither an empty reply nor an empty list entry.
        if (!d.name[0]) continue;
        if (sort) {
          // Keeps a name shared by several objects in the list once.
          if (std::find(names.begin(), names.end(), d.name) == names.end()) names.push_back(d.name);
          continue;
        }
        if (!quiet) r.Text(d.name);
        continue;
      }
      if (q == Q_SURROUNDER) {
        if (!quiet) r.Box(lo[0], lo[1], hi[0], hi[1]);
        continue;
      }
      if (q == Q_COORDINATES) {
        // Only arcs, callouts, polylines, symbol instances and texts have
        // points to answer; any other object ends the command here.
        std::vector<UT_Point> points;
        // The class alone is not enough: the matching part of the description must be there too,
        // otherwise the object counts as one without points.
        if (objectClass == AP_CLASS_ARC && d.arc) {
          points = {{d.arc->centre.x, d.arc->centre.y},
                    {d.arc->start.x, d.arc->start.y},
                    {d.arc->end.x, d.arc->end.y}};
        } else if ((objectClass == AP_CLASS_CALLOUT || objectClass == AP_CLASS_POLYLINE) &&
                   d.polyline) {
          for (int k = 0; k < d.polyline->npoints; ++k)
            points.push_back({d.polyline->points[k].x, d.polyline->points[k].y});
        } else if (objectClass == AP_CLASS_SYMBOL && d.instance) {
          points = {{d.instance->insertX, d.instance->insertY}};
        } else if (objectClass == AP_CLASS_TEXT && d.content) {
          points = {{d.content->location.x, d.content->location.y}};
        } else {
          // The break leaves the option loop and `stop` then ends the object loop. Answers sent
          // before this stay sent.
          stop = true;
          result = 0;
          break;
        }
        // The points are worked out even when quiet, because an object without points must still
        // end a query with -all or -sort. Otherwise the count goes first, so the reader knows how
        // many points follow.
        if (!quiet) {
          r.Count(static_cast<int>(points.size()));
          for (const UT_Point& p : points) r.Point(p.x, p.y);
        }
        continue;
      }
      // The options below give single answers only, so nothing is left to do for them when answers
      // are gathered.
      if (quiet) continue;
      char buffer[256];
      switch (q) {
        case Q_TYPE: {
          OB_Group* group = d.group;
          TypeName t = TypeOf(objectClass);
          // A member of a group answers as "group", unless that group is the one being edited;
          // then its own type counts.
          if (group && group != targetGroup) t = {"group", 256};
          // A script receives name and code as two values, while a plain reply carries the name
          // alone.
          if (AP_GetScriptCapture()) {
            AP_CaptureString(t.text);
            AP_CaptureInteger(t.code);
          } else {
            AP_Reply(window, t.text);
          }
          break;
        }
        case Q_GROUP: {
          // The name is handed over to this code and must be freed. It stays null for an object
          // outside a group, which free accepts.
          char* name = nullptr;
          if (d.group) OB_GetObjectName(d.group, &name);
          r.Text(name ? name : "no group");
          std::free(name);
          break;
        }
        case Q_TEXTASPECT:
          // A clear mask bit means the object has no such attribute. Nothing is sent then, so the
          // caller can get fewer answers than it asked for.
          if (d.textMask & OB_TEXT_EXPANSION) r.Real(d.text.expansion);
          break;
        case Q_TEXTHEIGHT:
          // A height is a length and goes through the unit conversion, unlike the aspect above,
          // which is sent as it is.
          if (d.textMask & OB_TEXT_HEIGHT) r.Length(d.text.height);
          break;
        case Q_TEXTCOLOR:
          if (d.textMask & OB_TEXT_COLOR) r.Text(ColorName(d.text.color));
          break;
        case Q_TEXTFONT:
          if (d.textMask & OB_TEXT_FONT_NAME) {
            const char* face = OB_TextFontName(&d.text);
            r.Text(face ? face : "");
          }
          break;
        case Q_TEXTJUSTIFICATION:
          // A code outside the list must not index it, so it is answered by a fixed text.
          if (d.textMask & OB_TEXT_ANCHOR)
            r.Text(d.text.anchor >= 0 && d.text.anchor <= 8 ? kAnchors[d.text.anchor]
                                                            : "Unknown type");
          break;
        case Q_TEXTROTATION:
          if (d.textMask & OB_TEXT_VECTORS)
            r.Real(Degrees(d.text.baseVector[0], d.text.baseVector[1]));
          break;
        case Q_TEXTSLANT:
          if (d.textMask & OB_TEXT_VECTORS) {
            // The slant is not read from a field but worked out from the up and base vectors.
            float degrees = 0;
            DID_VectorAngleDegrees(d.text.upVector[0], d.text.upVector[1], d.text.baseVector[0],
                                   d.text.baseVector[1], &degrees);
            r.Real(degrees);
          }
          break;
        case Q_TEXTSTRING:
          if (d.content && d.content->text) r.Text(Narrow(d.content->text).c_str());
          break;
        case Q_TEXTXSPACING:
          if (d.textMask & OB_TEXT_HADVANCE) r.Real(d.text.hAdvance);
          break;
        case Q_TEXTYSPACING:
          if (d.textMask & OB_TEXT_VADVANCE) r.Real(d.text.vAdvance);
          break;
        case Q_TEXTPATH:
          if (d.textMask & OB_TEXT_PATH) {
            // The order matches the path codes that ReadChange stores: 0 and 1 for horizontal
            // spacing, 2 and 3 for vertical spacing.
            static const char* const paths[] = {"right", "left", "down", "up"};
            r.Text(d.text.path >= 0 && d.text.path <= 3 ? paths[d.text.path] : "none");
          }
          break;
        case Q_EDGEWIDTH:
          if (d.lineMask & OB_LINE_WIDTH) r.Length(d.line.lineWidth);
          break;
        case Q_EDGECOLOR:
          if (d.lineMask & OB_LINE_COLOR) r.Text(ColorName(d.line.color));
          break;
        case Q_EDGESTYLE:
          if (d.lineMask & OB_LINE_TYPE) {
            // The last argument 0 asks for the name of the style in `buffer`; ReadChange passes 1
            // for the other direction.
            AP_LineStyleName(&d.line, buffer, 0);
            r.Text(buffer);
          }
          break;
        case Q_EDGEVISIBILITY:
          if (d.fillMask & OB_FILL_EDGE_VISIBILITY)
            r.Text(d.fill.edgeVisibility == 1 ? "on" : "off");
          break;
        case Q_FILLCOLOR:
          if (d.fillMask & OB_FILL_COLOR) r.Text(ColorName(d.fill.color));
          break;
        case Q_FILLPATTERN:
          if ((d.fillMask & OB_FILL_PATTERN) && (d.fillMask & OB_FILL_STYLE)) {
            const int style = d.fill.interiorStyle;
            // The numbers are the ones ReadChange stores for the same words. Style 3 without a
            // named pattern is answered as "None".
            r.Text(style == 3 && d.fill.pattern && d.fill.pattern->name ? d.fill.pattern->name
                   : style == 2                                         ? "Solid"
                   : style == 7                                         ? "Mask"
                   : style == 5                                         ? "Clear"
                                                                        : "None");
          }
          break;
        case Q_IMAGECOMPRESSION: {
          // Only a cell array has a compression; other objects answer "None"
          // and their class stays what it is.
          int code = -1;
          if (objectClass == AP_CLASS_CELL_ARRAY && d.cells) code = d.cells->geometry.compression;
          AP_CompressionName(&code, buffer, 0);
          r.Text(buffer);
          break;
        }
        case Q_IMAGETYPE:
          if (objectClass == AP_CLASS_CELL_ARRAY && d.cells) {
            const IMG_Image* image = d.cells->geometry.image;
            // The depth comes from the loaded image if there is one, otherwise from the raster.
            // With neither it stays 0 and the answer is "Unknown", as for a depth of 4.
            int bits = image ? image->Format.BitsPerPixel : 0;
            int h = 0, w = 0;
            if (!image && d.cells->geometry.raster)
              RAS_GetInfo(d.cells->geometry.raster, &h, &w, &bits, nullptr, nullptr, nullptr);
            r.Text(bits == 1    ? "2 color"
                   : bits == 8  ? "256 color"
                   : bits == 24 ? "True color"
                                : "Unknown");
          }
          break;
        case Q_IMAGEWIDTH:
          if (objectClass == AP_CLASS_CELL_ARRAY && d.cells) r.Real(d.cells->geometry.nx);
          break;
        case Q_IMAGEHEIGHT:
          if (objectClass == AP_CLASS_CELL_ARRAY && d.cells) r.Real(d.cells->geometry.ny);
          break;
        case Q_XSCALE:
          // `instance` is null for objects that are no symbol instance, so it is tested before its
          // mask.
          if (d.instance && (d.instanceMask & OB_INSTANCE_XSCALE)) r.Real(d.instance->xScale);
          break;
        case Q_YSCALE:
          if (d.instance && (d.instanceMask & OB_INSTANCE_YSCALE)) r.Real(d.instance->yScale);
          break;
        case Q_ROTATION:
          if (d.instance && (d.instanceMask & OB_INSTANCE_VECTORS))
            r.Real(Degrees(d.instance->baseVector[0], d.instance->baseVector[1]));
          break;
        case Q_COLOR:
          if (d.symbolMask & OB_SYMBOL_COLOR)
            r.Text(d.symbol.color ? ColorName(d.symbol.color) : "native");
          break;
        case Q_SYMBOLNAME:
        case Q_SYMBOLDEFINITION:
          if (d.instance && (d.instanceMask & OB_INSTANCE_SYMBOL) && d.instance->symbol) {
            char* text = nullptr;
            // The two options differ only in the argument 0 or 1. The returned text belongs to
            // this code and is freed after the reply.
            OB_GetLibrarySheetName(d.instance->symbol, q == Q_SYMBOLNAME ? 0 : 1, &text);
            r.Text(text ? text : "");
            std::free(text);
          }
          break;
        default:
          break;
      }
    }
    // Ends the object loop after -coordinates failed, since the break above left the inner loop
    // only.
    if (stop) break;
  }
  // With -sort the box is not sent, even if -all and -surrounder were given too.
  if (result == 1 && all && want[Q_SURROUNDER] && !sort && unionSet)
    r.Box(unionBox[0], unionBox[1], unionBox[2], unionBox[3]);
  if (result == 1 && sort && want[Q_NAME] && !names.empty()) {
    // Sorts by byte value, so capitals come before small letters and the order does not depend on
    // the locale.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<const char*> list;
    // The list borrows the characters of `names`, which must not change until the strings are
    // joined.
    for (const std::string& n : names) list.push_back(n.c_str());
    char* joined = nullptr;
    if (AP_JoinStrings(list.data(), static_cast<int>(list.size()), &joined) && joined)
      r.Text(joined);
    std::free(joined);
  }
  std::free(objects);
  return result;
}

namespace {

// Copies a value read within the field's size into the field.
template <size_t N>
void PutName(char (&field)[N], const char* word) {
  // The size N comes from the field itself, so a caller cannot pass a wrong one; the copy includes
  // the ending zero.
  const size_t length = std::strlen(word);
  if (length >= N) return;  // never: values are read within N bytes
  std::memcpy(field, word, length + 1);
}

// Reads changeobject's options into the record; false (the command's result
// 0) when an image or decoration value is refused, or a name is longer than
// the field that keeps it (nothing changes then).
bool ReadChange(OB_Window* window, AP_ChangeObjectRecord* c, int* argc, char** argv) {
  char word[1024] = "";
  float v = 0;
  // Once set, `text` refuses further values, so there is a single message, and the final return
  // makes the command change nothing.
  bool tooLong = false;
  // A value is read within `capacity` bytes; one that does not fit stays
  // in argv and is reported once.
  auto text = [&](const char* name, int n, size_t capacity = sizeof word) {
    if (tooLong) return false;
    if (UT_GetOption("%s", name, n, word, capacity, argc, argv) == 1) return true;
    // An option that could not be read but is still among the arguments is taken as too long. If
    // it is absent, the result is just false.
    if (UT_HasOption(name, n, argc, argv)) {
      char message[128];
      std::snprintf(message, sizeof message,
                    "The value of -%s is too long: at most %zu characters are kept", name,
                    capacity - 1);
      AP_ShowMessage(window, message, "Change Error", 2);
      tooLong = true;
    }
    return false;
  };
  auto real = [&](const char* name, int n) {
    return UT_GetOption("%f", name, n, &v, 0, argc, argv) == 1;
  };
  // Values that are not positive are passed over without a message and leave the mask bit clear.
  if (real("textaspect", 5) && v > 0) c->text.expansion = v, c->textMask |= OB_TEXT_EXPANSION;
  if (text("textcolor", 5, sizeof c->textColor)) {
    OB_ColorEntry* entry = nullptr;
    // A colour name that is not found leaves the text colour unchanged and does not fail the
    // command.
    if (OB_FindColor(nullptr, word, &entry) == 0 && entry) {
      PutName(c->textColor, word);
      c->textMask |= OB_TEXT_COLOR;
    }
  }
  // The null titles are in the places where other commands pass prompt texts. The range is 0.00001
  // to 10000.
  if (AP_GetScalarArg(window, &v, "textheight", 5, 0.00001f, 10000, nullptr, nullptr, nullptr, 0,
                      argc, argv) == 1 &&
      v > 0)
    c->text.height = v, c->textMask |= OB_TEXT_HEIGHT;
  // KnownFont runs only when a name was read; an unknown font is passed over.
  if (text("textfont", 5, sizeof c->fontName) && KnownFont(word)) {
    PutName(c->fontName, word);
    c->textMask |= OB_TEXT_FONT_NAME | OB_TEXT_FONT;
  }
  if (text("textjustification", 5)) {
    for (int a = 0; a < 9; ++a) {
      // Case does not matter here, and a word that matches no anchor leaves the text as it is.
      if (strcasecmp(word, kAnchors[a]) == 0) {
        c->text.anchor = a;
        AnchorAlignments(a, &c->text.hAlign, &c->text.vAlign);
        c->textMask |= OB_TEXT_ANCHOR | OB_TEXT_HALIGN | OB_TEXT_VALIGN;
      }
    }
  }
  if (real("textrotation", 5)) {
    // Fills both direction vectors from one angle, so base and up stay at right angles.
    RotationVectors(v, c->text.baseVector, c->text.upVector);
    c->textMask |= OB_TEXT_ORIENT_TO_BASE;
  }
  // Despite the field's name this is the slant; -textrotation above goes into the vectors instead.
  if (real("textslant", 6)) c->text.rotation = v, c->textMask |= OB_TEXT_ROTATION;
  if (AP_GetTextArg(window, c->newText, sizeof c->newText, "textstring", 5, nullptr, nullptr,
                    nullptr, argc, argv) != 1)
    c->newText[0] = '\0';
  if (real("textxspacing", 6) && v != 0) {
    // Spacing along one direction clears the other, and its sign picks the path: -2 gives path 1,
    // which the query calls "left".
    c->text.hAdvance = v, c->text.vAdvance = 0, c->text.path = v < 0 ? 1 : 0;
    c->textMask |= OB_TEXT_HADVANCE | OB_TEXT_VADVANCE | OB_TEXT_PATH;
  }
  if (real("textyspacing", 6) && v != 0) {
    // Read after -textxspacing, so the vertical spacing wins when both are given. A negative value
    // gives path 2, "down", and a positive one path 3, "up".
    c->text.hAdvance = 0, c->text.vAdvance = v, c->text.path = v < 0 ? 2 : 3;
    c->textMask |= OB_TEXT_HADVANCE | OB_TEXT_VADVANCE | OB_TEXT_PATH;
  }
  if (text("decorationname", 11, sizeof c->lineEndSymbol)) {
    PutName(c->lineEndSymbol, word);
    c->lineMask |= OB_LINE_END_SYMBOL;
  }
  if (real("decorationscale", 11))
    c->line.endSymbolSize = v, c->lineMask |= OB_LINE_END_SYMBOL_SIZE;
  if (text("decorationposition", 11)) {
    static const char* const ends[] = {"none", "beginning", "ending", "both", "uniform"};
    // The place in the list is the stored code, so "both" gives 3; -1 means no match.
    int end = -1;
    for (int e = 0; e < 5; ++e)
      if (std::strcmp(word, ends[e]) == 0) end = e;
    // Tested first because "selected" is not in the list and would otherwise be refused as
    // unknown. It sets a separate field and leaves `endSymbolEnds` alone.
    if (std::strcmp(word, "selected") == 0) {
      c->endsFromSelection = 1;
      c->lineMask |= OB_LINE_END_SYMBOL_ENDS;
    } else if (end < 0) {
      AP_ShowMessage(window, "The decoration location entered is not supported", "Change Error", 2);
      return false;
    } else {
      c->line.endSymbolEnds = end;
      c->lineMask |= OB_LINE_END_SYMBOL_ENDS;
    }
  }
  if (AP_GetScalarArg(window, &v, "edgewidth", 5, 0.00001f, 10000, nullptr, nullptr, nullptr, 0,
                      argc, argv) == 1 &&
      v > 0)
    c->line.lineWidth = v, c->lineMask |= OB_LINE_WIDTH;
  if (text("edgecolor", 5, sizeof c->lineColor)) {
    PutName(c->lineColor, word);
    c->lineMask |= OB_LINE_COLOR;
  }
  if (text("edgestyle", 5)) {
    // The last argument 1 turns the name into the style fields of the line.
    AP_LineStyleName(&c->line, word, 1);
    c->lineMask |= OB_LINE_TYPE;
  }
  if (text("edgevisibility", 5)) {
    c->fill.edgeVisibility = std::strcmp(word, "on") == 0 ? 1 : 0;
    c->fillMask |= OB_FILL_EDGE_VISIBILITY;
  }
  if (text("fillcolor", 5, sizeof c->fillColor)) {
    PutName(c->fillColor, word);
    c->fillMask |= OB_FILL_COLOR;
  }
  if (text("fillpattern", 5, sizeof c->patternName)) {
    if (std::strcmp(word, "None") == 0) {
      // Removing the fill also shows the edge, so that the object can still be seen.
      c->fill.interiorStyle = 0, c->fill.edgeVisibility = 1;
      c->fillMask |= OB_FILL_STYLE | OB_FILL_EDGE_VISIBILITY;
    } else if (strcasecmp(word, "Mask") == 0) {
      c->fill.interiorStyle = 7, c->fillMask |= OB_FILL_STYLE;
    } else if (strcasecmp(word, "Solid") == 0) {
      c->fill.interiorStyle = 2, c->fillMask |= OB_FILL_STYLE;
    } else if (strcasecmp(word, "Clear") == 0) {
      c->fill.interiorStyle = 5, c->fillMask |= OB_FILL_STYLE;
    } else {
      // A word that is none of the fixed styles is kept as a pattern name, with style 3 to go with
      // it.
      PutName(c->patternName, word);
      c->fill.interiorStyle = 3, c->fillMask |= OB_FILL_STYLE | OB_FILL_PATTERN;
    }
  }
  auto symbolValue = [&](AP_ChangeValue* block, const char* name, int n, bool positive) {
    // Asked before the value is read, since reading takes the option out of the arguments. It also
    // notes an option whose value is then passed over, so NothingGiven does not see an empty
    // command.
    if (UT_HasOption(name, n, argc, argv)) c->symbolGiven = 1;
    if (real(name, n) && (!positive || v > 0)) {
      block->value = v;
      block->flags |= AP_CHANGE_GIVEN;
    }
  };
  symbolValue(&c->xScale, "xscale", 2, true);
  symbolValue(&c->yScale, "yscale", 2, true);
  // Unlike the scales, a rotation may be zero or negative.
  symbolValue(&c->rotation, "rotation", 1, false);
  if (text("color", 1, sizeof c->colorName)) {
    PutName(c->colorName, word);
    c->colorFlags |= AP_CHANGE_GIVEN, c->symbolGiven = 1;
  }
  if (text("indirection", 3, sizeof c->propertyName)) {
    PutName(c->propertyName, word);
    c->propertyFlags |= AP_CHANGE_GIVEN, c->symbolGiven = 1;
  }
  if (UT_TakeFlag("noindirection", 3, argc, argv)) {
    // An empty name together with the given flag is a change in itself, different from not naming
    // a property at all. As it is read later, it overrides -indirection.
    c->propertyName[0] = '\0';
    c->propertyFlags |= AP_CHANGE_GIVEN, c->symbolGiven = 1;
  }
  // Image values are checked before anything changes.
  if (text("imagecompression", 9)) {
    int code = -1;
    // The list ends with a null. Entries called "not used" only hold a place and cannot be chosen;
    // the first match gives the code.
    for (int i = 0; AP_ImageCompressionNames[i]; ++i)
      if (code < 0 && std::strcmp(AP_ImageCompressionNames[i], "not used") != 0 &&
          std::strcmp(word, AP_ImageCompressionNames[i]) == 0)
        code = i;
    if (code < 0) {
      AP_ShowMessage(window, "The compression type entered is not supported", "Change Error", 2);
      return false;
    }
    c->compression = {AP_CHANGE_GIVEN, code};
  }
  // Both sizes are read in the same way. `block` points into the record, so writing through it
  // changes `c`.
  for (auto [block, name] :
       {std::pair{&c->imageHeight, "imageheight"}, std::pair{&c->imageWidth, "imagewidth"}}) {
    if (AP_GetScalarArg(window, &v, name, 6, 0.00001f, 1e38f, nullptr, nullptr, nullptr, 0, argc,
                        argv) == 1 &&
        v > 0)
      block->value = v, block->flags |= AP_CHANGE_GIVEN;
  }
  if (text("imagetransparency", 11)) {
    // The words must match exactly; a different one refuses the whole change without a message.
    if (std::strcmp(word, "on") == 0)
      c->transparency = {AP_CHANGE_GIVEN, 1};
    else if (std::strcmp(word, "off") == 0)
      c->transparency = {AP_CHANGE_GIVEN, 0};
    else
      return false;
  }
  if (UT_HasOption("imagetranscolor", 11, argc, argv)) {
    // Exactly three integers, each a byte: a value outside 0..255 would wrap.
    char* words[3] = {nullptr, nullptr, nullptr};
    int at = -1;
    // Starts at 1 to pass over the command's name. If the option is repeated, the last one is
    // used.
    for (int i = 1; i < *argc; ++i)
      if (argv[i] && UT_MatchOption("-imagetranscolor", argv[i], 11) == 0) at = i;
    // Three words must follow the option: at position 1 this needs at least five arguments, as 1 +
    // 3 < 5.
    bool ok = at > 0 && at + 3 < *argc;
    int rgb[3] = {0, 0, 0};
    for (int k = 0; ok && k < 3; ++k) {
      words[k] = argv[at + 1 + k];
      char* end = nullptr;
      const long value = words[k] ? std::strtol(words[k], &end, 10) : -1;
      // The whole word must be a number, so "12x" is refused, as are an empty word, -1 and 256.
      ok = words[k] && end != words[k] && *end == '\0' && value >= 0 && value <= 255;
      rgb[k] = static_cast<int>(value);
    }
    if (!ok) {
      AP_ShowMessage(window, "The entered color specified in rgb is invalid", "Change Error", 2);
      return false;
    }
    // Closes the gap left by the option and its three values. With seven arguments and the option
    // at 2, one pointer moves from 6 to 2 and three arguments remain.
    std::memmove(argv + at, argv + at + 4, sizeof(char*) * (*argc - at - 4));
    *argc -= 4;
    // Keeps the argument array ended by a null after it has become shorter.
    argv[*argc] = nullptr;
    c->transColorFlags = AP_CHANGE_GIVEN;
    for (int k = 0; k < 3; ++k) c->transColor[k] = static_cast<unsigned char>(rgb[k]);
  }
  if (text("name", 4, sizeof c->name)) PutName(c->name, word);
  // A value that was too long fails the command here, after the other options have been read.
  return !tooLong;
}

bool NothingGiven(const AP_ChangeObjectRecord& c) {
  // Tests each kind of change ReadChange can record. A new option needs its flag here too, or a
  // command using it alone could open the group dialog instead.
  return !c.textMask && !c.newText[0] && !c.lineMask && !c.fillMask && !c.symbolGiven &&
         !(c.compression.flags & AP_CHANGE_GIVEN) && !(c.transparency.flags & AP_CHANGE_GIVEN) &&
         !(c.imageHeight.flags & AP_CHANGE_GIVEN) && !(c.imageWidth.flags & AP_CHANGE_GIVEN) &&
         !c.transColorFlags && !c.name[0];
}

}  // namespace

// Does one of three things: puts the selection in a group, calls the grouping without a name, or
// changes attributes. Attribute options are not read in the first two cases.
int ACMD_ChangeObject(BshContext* context, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ACMD_ChangeObject");
  if (!window) return 0;
  if (!AP_HasTargetContainer(window)) {
    AP_ShowMessage(window, "Unable to edit active sheet", "Change Error", 2);
    return 0;
  }
  const bool target = UT_TakeFlag("target", 1, &argc, argv) != 0;
  OB_Object** objects = nullptr;
  // Uses 2 where the query uses 0 when -target is missing, so the two commands do not ask for
  // their objects in the same way.
  const int count = AP_GetSelectedObjects(window, target ? 4 : 2, &objects);
  if (count <= 0) {
    const int none = 0;
    AP_ShowStatusCount(window, "# object& changed", &none);
    return 0;
  }
  int result = 1;
  // Only looks for the option and leaves it in place, because AP_GetStringArg below still has to
  // read the name.
  if (UT_HasOption("group", 1, &argc, argv)) {
    char name[256] = "";
    // Grouping is tried only when a name was obtained; otherwise the result is 0 and the objects
    // stay as they are.
    result =
        AP_GetStringArg(window, name, sizeof name, "group", 1, "Group name", "Specify Group Name",
                        nullptr, &argc, argv) == 1
            ? AP_GroupObjects(window, name, nullptr, 0, reinterpret_cast<void**>(objects), count)
            : 0;
    AP_UpdateMenus(window);
  } else if (UT_TakeFlag("nogroup", 3, &argc, argv)) {
    // The same call as for -group, but with a null name.
    result = AP_GroupObjects(window, nullptr, nullptr, 0, reinterpret_cast<void**>(objects), count);
    AP_UpdateMenus(window);
  } else {
    AP_ChangeObjectRecord change;
    AP_InitChangeObjectRecord(&change);
    // `change` may be partly filled when this fails, so it is not used then.
    if (!ReadChange(window, &change, &argc, argv)) {
      result = 0;
    } else {
      // A selection that is exactly one group, with nothing to change, is
      // handed to the group editor.
      void* container = nullptr;
      AP_GetTargetContainer(window, &container);
      const bool noTargetGroup = container == AP_GetTargetSheet(window);
      OB_Group* group = nullptr;
      bool oneGroup = true;
      for (int i = 0; i < count; ++i) {
        OB_Group* g = nullptr;
        OB_GetObjectGroup(objects[i], &g);
        // Cleared by an object without a group or by one in another group than those before it.
        // Three objects in groups A, A, B therefore do not count as one group.
        if (!g || (group && g != group)) oneGroup = false;
        if (!group) group = g;
      }
      // All of these must hold. With an attribute given, a group being edited or another selection
      // policy, the objects are changed directly.
      if (NothingGiven(change) && noTargetGroup && oneGroup && group &&
          AP_GetGroupSelectionPolicy() == 1) {
        // The command may be called without a shell context; the application's own is used then.
        BSH_Run(context ? context : AP_GetCommandContext(), "changegroup -selectedgroup -dialog");
      } else {
        AP_ChangeObjects(window, count, objects, 0, &change);
      }
    }
  }
  // Reached by all three branches, so the array is released whether or not the change succeeded.
  std::free(objects);
  return result;
}
