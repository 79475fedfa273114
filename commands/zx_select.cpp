// The selection commands (selectproperty, unselectproperty) and delete.

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ap_dialogs.h"
#include "app/ap_object_edit.h"
#include "app/ap_picklist.h"
#include "app/ap_query.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_structure_view.h"
#include "app/ap_target.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "app/ap_coords.h"
#include "interact/ap_getters.h"
#include "app/ap_markup.h"
#include "interact/ap_pick.h"
#include "interact/ap_select.h"
#include "model/ob_attr.h"
#include "model/ob_color.h"
#include "model/ob_lookup.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Turns the words of the selection and delete commands into calls on the target window's objects.
// Both selection commands run ACMD_Select, which tries the whole-window choices first and
// otherwise builds one AP_ObjectAttributes record from a sheet, a group and one attribute option.
// The attribute comes from the first row of kOptions that is present, and ReadCriterion turns its
// value into the form that row's Parse asks for. Delete works apart from that record: it takes the
// selected objects, the redline sheet's content or objects picked in rounds, and passes each list
// to DeleteList, which also releases the array.
constexpr float kDegree = 0.017453292f;

// How the value of an attribute option is read into the criterion.
enum Parse {
  P_DECORATION_POSITION,
  P_WORD,
  P_COLOR,
  P_EDGE_STYLE,
  P_ON,       // "on" 1, else 0
  P_ON_ANY,   // "On" in any case 1, else 0
  P_OFF_ANY,  // "On" in any case 0, else 1
  P_FILL_PATTERN,
  P_IMAGE_COMPRESSION,
  P_IMAGE_TYPE,
  P_LENGTH,   // real in range, user units
  P_RATIO,    // real in range
  P_ANGLE,    // degrees to radians
  P_DEGREES,  // degrees kept
  P_COUNT,    // real above 0, truncated
  // Accepted from 3 to 120 and then truncated, so 5.9 gives 5 and 120.5 is refused.
  P_SIDES,
  P_POINT,    // two values, user units
  // Fills ObjectName and leaves Criterion alone, unlike the other kinds.
  P_NAME,
  P_FONT,
  P_JUSTIFICATION,
  P_PATH,
};

// One row of the option table. Adding an attribute that fits an existing Parse needs only a new
// row; a new Parse value also needs its own case in ReadCriterion.
struct Option {
  const char* name;
  // Passed together with name to the presence test and to the read, so both look for the option in
  // the same way.
  int n;
  // Copied to the record only after the value was read; the "name" row holds AP_CRIT_NONE because
  // its case returns before that copy.
  int criterion;
  Parse parse;
  // Read for P_LENGTH and P_RATIO alone; other rows hold 0. Both ends are included, except that a
  // min of 0 also refuses 0 itself.
  float min, max;
};

// Serves as "no limit" in the table while still being a finite float, below the largest one of
// about 3.4e38.
constexpr float kBig = 3.0e38f;

// In the order the options are looked for: the first present is the one.
const Option kOptions[] = {
    {"decorationposition", 11, AP_CRIT_DECORATION_POSITION, P_DECORATION_POSITION, 0, 0},
    {"decorationname", 11, AP_CRIT_DECORATION_NAME, P_WORD, 0, 0},
    {"decorationscale", 11, AP_CRIT_DECORATION_SCALE, P_RATIO, 0.001f, 1000},
    {"edgecolor", 5, AP_CRIT_EDGE_COLOR, P_COLOR, 0, 0},
    {"color", 3, AP_CRIT_EDGE_COLOR, P_COLOR, 0, 0},
    {"edgestyle", 5, AP_CRIT_EDGE_STYLE, P_EDGE_STYLE, 0, 0},
    {"edgevisibility", 5, AP_CRIT_EDGE_VISIBILITY, P_ON, 0, 0},
    {"edgewidth", 5, AP_CRIT_EDGE_WIDTH, P_LENGTH, 0.00001f, 100},
    {"gapcolor", 3, AP_CRIT_GAP_COLOR, P_COLOR, 0, 0},
    {"fillcolor", 5, AP_CRIT_FILL_COLOR, P_COLOR, 0, 0},
    {"fillpattern", 5, AP_CRIT_FILL_PATTERN, P_FILL_PATTERN, 0, 0},
    {"imagecompression", 6, AP_CRIT_IMAGE_COMPRESSION, P_IMAGE_COMPRESSION, 0, 0},
    {"imagetype", 7, AP_CRIT_IMAGE_TYPE, P_IMAGE_TYPE, 0, 0},
    {"imagewidth", 6, AP_CRIT_IMAGE_WIDTH, P_LENGTH, 0, kBig},
    {"imageheight", 6, AP_CRIT_IMAGE_HEIGHT, P_LENGTH, 0, kBig},
    {"imagetransparency", 7, AP_CRIT_IMAGE_TRANSPARENCY, P_ON_ANY, 0, 0},
    {"pixelwidth", 6, AP_CRIT_PIXEL_WIDTH, P_COUNT, 0, 0},
    {"pixelheight", 6, AP_CRIT_PIXEL_HEIGHT, P_COUNT, 0, 0},
    {"name", 4, AP_CRIT_NONE, P_NAME, 0, 0},
    {"polygonradius", 9, AP_CRIT_POLYGON_RADIUS, P_LENGTH, 0.00001f, 10000},
    {"polygonrotation", 9, AP_CRIT_POLYGON_ROTATION, P_ANGLE, 0, 0},
    {"polygonnsides", 8, AP_CRIT_POLYGON_SIDES, P_SIDES, 0, 0},
    {"polygonlocation", 8, AP_CRIT_POLYGON_LOCATION, P_POINT, 0, 0},
    {"symbolxscale", 2, AP_CRIT_SYMBOL_XSCALE, P_RATIO, 0, kBig},
    {"symbolyscale", 2, AP_CRIT_SYMBOL_YSCALE, P_RATIO, 0, kBig},
    {"indirection", 3, AP_CRIT_INDIRECTION, P_WORD, 0, 0},
    {"definition", 5, AP_CRIT_DEFINITION, P_WORD, 0, 0},
    {"symbollocation", 7, AP_CRIT_SYMBOL_LOCATION, P_POINT, 0, 0},
    {"symbolrotation", 7, AP_CRIT_SYMBOL_ROTATION, P_ANGLE, 0, 0},
    {"textfont", 5, AP_CRIT_TEXT_FONT, P_FONT, 0, 0},
    {"textheight", 5, AP_CRIT_TEXT_HEIGHT, P_LENGTH, 0.00001f, 10000},
    {"textaspect", 5, AP_CRIT_TEXT_ASPECT, P_RATIO, 0, kBig},
    {"textjustification", 5, AP_CRIT_TEXT_JUSTIFICATION, P_JUSTIFICATION, 0, 0},
    {"textopaque", 5, AP_CRIT_TEXT_OPAQUE, P_OFF_ANY, 0, 0},
    {"textstring", 6, AP_CRIT_TEXT_STRING, P_WORD, 0, 0},
    {"textrotation", 5, AP_CRIT_TEXT_ROTATION, P_ANGLE, 0, 0},
    {"textslant", 6, AP_CRIT_TEXT_SLANT, P_DEGREES, 0, 0},
    {"textlocation", 5, AP_CRIT_TEXT_LOCATION, P_POINT, 0, 0},
    {"textxspacing", 6, AP_CRIT_TEXT_XSPACING, P_RATIO, -kBig, kBig},
    {"textyspacing", 6, AP_CRIT_TEXT_YSPACING, P_RATIO, -kBig, kBig},
    {"textpath", 5, AP_CRIT_TEXT_PATH, P_PATH, 0, 0},
    {"textbackgroundcolor", 6, AP_CRIT_TEXT_BACKGROUND_COLOR, P_COLOR, 0, 0},
    {"arclocation", 4, AP_CRIT_ARC_LOCATION, P_POINT, 0, 0},
    {"arcrotation", 4, AP_CRIT_ARC_ROTATION, P_ANGLE, 0, 0},
    {"endangle", 3, AP_CRIT_END_ANGLE, P_ANGLE, 0, 0},
    {"startangle", 5, AP_CRIT_START_ANGLE, P_ANGLE, 0, 0},
    {"majorradius", 5, AP_CRIT_MAJOR_RADIUS, P_LENGTH, 0.00001f, 10000},
    {"minorradius", 5, AP_CRIT_MINOR_RADIUS, P_LENGTH, 0.00001f, 10000},
};

// The position in this list is the stored code, so the order must not change. It runs down each
// column, left to right: code = 3 * column + row, and "Center right" is 3 * 2 + 1 = 7.
const char* const kAnchors[] = {"Top left",   "Center left",   "Bottom left",
                                "Top center", "Center center", "Bottom center",
                                "Top right",  "Center right",  "Bottom right"};

// Gives the position of the first match, or -1. The count must not exceed the array's length,
// since the array carries no end mark.
int IndexOf(const char* word, const char* const* names, int count, bool anyCase) {
  for (int i = 0; i < count; ++i)
    if ((anyCase ? strcasecmp(word, names[i]) : std::strcmp(word, names[i])) == 0) return i;
  return -1;
}

// Reads the option's value into the criterion; false when it sets none.
bool ReadCriterion(OB_Window* window, const Option& o, AP_ObjectAttributes* c, int* argc,
                   char** argv) {
  char word[AP_CRITERION_WORD] = "";
  float v = 0;
  auto text = [&]() {
    return UT_GetOption("%s", o.name, o.n, word, sizeof word, argc, argv) == 1;
  };
  // The finite test matters for NaN: it compares false with both limits and would otherwise pass
  // the range checks below.
  auto real = [&]() {
    return UT_GetOption("%f", o.name, o.n, &v, 0, argc, argv) == 1 && std::isfinite(v);
  };
  int code = -1;
  switch (o.parse) {
    case P_DECORATION_POSITION: {
      // The position is the code, so "ending" gives 2; case must match exactly.
      static const char* const ends[] = {"none", "beginning", "ending", "both"};
      if (!text() || (code = IndexOf(word, ends, 4, false)) < 0) return false;
      c->Code = code;
      break;
    }
    case P_WORD:
      if (!text() || !AP_SetCriterionText(c->Word, sizeof c->Word, word)) return false;
      break;
    case P_COLOR: {
      // The name is looked up in the target sheet, so a sheet option has to be handled before this
      // runs. The record keeps the entry found there, not the name.
      OB_Sheet* sheet = AP_GetTargetSheet(window);
      OB_ColorEntry* entry = nullptr;
      if (!text() || !sheet || OB_FindColor(sheet, word, &entry) != 0 || !entry) return false;
      c->Color = entry;
      break;
    }
    case P_EDGE_STYLE: {
      // Starts zeroed because a lineType of 0 after the call is taken as an unknown style name.
      OB_LineAttributes line{};
      if (!text()) return false;
      AP_LineStyleName(&line, word, 1);
      if (line.lineType == 0) return false;
      c->Code = line.lineType;
      break;
    }
    case P_ON:
      if (!text()) return false;
      // Any word is accepted here: "on" gives 1, while "off" and even "On" give 0.
      c->Code = std::strcmp(word, "on") == 0 ? 1 : 0;
      break;
    case P_ON_ANY:
    case P_OFF_ANY:
      if (!text()) return false;
      // One comparison serves both kinds. "ON" gives 1 for P_ON_ANY (true == true) and 0 for
      // P_OFF_ANY (true == false); "off" gives 0 and 1.
      c->Code = (strcasecmp(word, "On") == 0) == (o.parse == P_ON_ANY) ? 1 : 0;
      break;
    case P_FILL_PATTERN:
      // Four words in any case have codes of their own. Any other word counts as a pattern name,
      // kept in Word under code 3: "solid" gives 2, "brick" gives 3 with Word "brick". The name
      // test must therefore stay last.
      if (!text()) return false;
      if (std::strcmp(word, "None") == 0 || strcasecmp(word, "None") == 0)
        c->Code = 0;
      else if (strcasecmp(word, "Mask") == 0)
        c->Code = 7;
      else if (strcasecmp(word, "Solid") == 0)
        c->Code = 2;
      else if (strcasecmp(word, "Clear") == 0)
        c->Code = 5;
      else if (AP_SetCriterionText(c->Word, sizeof c->Word, word))
        c->Code = 3;
      else
        return false;
      break;
    case P_IMAGE_COMPRESSION: {
      static const char* const names[] = {"none", "NONE", "rle", "RLE", "lzw", "LZW",
                                          "ccitt-4", "CCITT-4", "jpeg", "JPEG", "png", "PNG"};
      // Runs parallel to names, so both arrays must change together: "LZW" is at position 5 and
      // gives 9. Only the two listed spellings match; "Lzw" is refused.
      static const int codes[] = {1, 1, 0, 0, 9, 9, 4, 4, 10, 10, 11, 11};
      if (!text() || (code = IndexOf(word, names, 12, false)) < 0) return false;
      c->Code = codes[code];
      break;
    }
    case P_IMAGE_TYPE: {
      static const char* const names[] = {"2 color",    "2 COLOR",    "256 color", "256 COLOR",
                                          "True color", "true color", "TRUE COLOR"};
      // Parallel to names as well: "256 COLOR" at position 3 gives 8, which goes into both Code
      // and ImageType.
      static const int bits[] = {1, 1, 8, 8, 24, 24, 24};
      if (!text() || (code = IndexOf(word, names, 7, false)) < 0) return false;
      c->Code = bits[code];
      c->ImageType = bits[code];
      break;
    }
    case P_LENGTH:
      // The limits apply to the number as typed, before the conversion from user units. An
      // edgewidth of 100 passes and 100.5 is refused; an imagewidth of 0 is refused by the last
      // test, as its min is 0.
      if (!real() || v < o.min || v > o.max || (o.min == 0 && v <= 0)) return false;
      AP_ConvertUserLength(window, &v, 0);
      c->Value[0] = v;
      break;
    case P_RATIO:
      // The same limits without a conversion. The text spacings have a negative min, so 0 and
      // negative values pass for them.
      if (!real() || v < o.min || v > o.max || (o.min == 0 && v <= 0)) return false;
      c->Value[0] = v;
      break;
    case P_ANGLE:
      if (!real()) return false;
      // 90 degrees become about 1.5708.
      c->Value[0] = v * kDegree;
      break;
    case P_DEGREES:
      if (!real()) return false;
      c->Value[0] = v;
      break;
    case P_COUNT:
      // The upper bound keeps the cast within the range of int; 640.9 becomes 640.
      if (!real() || !(v > 0) || v > 1e9f) return false;
      c->Code = static_cast<int>(v);
      break;
    case P_SIDES:
      if (!real() || v < 3 || v > 120) return false;
      c->Code = static_cast<int>(v);
      break;
    case P_POINT: {
      float x = 0, y = 0;
      // Both coordinates must be present and finite, because the point is converted as a whole.
      if (UT_GetOptionPair("%f", o.name, o.n, &x, &y, 0, argc, argv) != 1 || !std::isfinite(x) ||
          !std::isfinite(y))
        return false;
      UT_Point p{x, y};
      AP_ConvertUserPoint(window, &p, 0);
      c->Value[0] = p.x, c->Value[1] = p.y;
      break;
    }
    case P_NAME:
      if (AP_GetStringArg(window, word, sizeof word, o.name, o.n, nullptr, "Specify Object Name",
                          nullptr, argc, argv) != 1)
        return false;
      // Names longer than the criterion holds are refused, not cut.
      return AP_SetCriterionText(c->ObjectName, sizeof c->ObjectName, word) != 0;
    case P_FONT: {
      void* font = nullptr;
      if (!text() || !AP_LookupTextFont(word, &font) || !font) return false;
      c->Font = font;
      break;
    }
    case P_JUSTIFICATION:
      if (!text() || (code = IndexOf(word, kAnchors, 9, true)) < 0) return false;
      c->Code = code;
      break;
    case P_PATH: {
      // The position is the code: right 0, left 1, down 2, up 3, in any case.
      static const char* const paths[] = {"right", "left", "down", "up"};
      if (!text() || (code = IndexOf(word, paths, 4, true)) < 0) return false;
      c->Code = code;
      break;
    }
  }
  // Reached only by the cases that break, so a failed read leaves Criterion as it was.
  c->Criterion = o.criterion;
  return true;
}

int ACMD_Select(int select, int argc, char** argv) {
  // Handled before the window lookup, since switching the default tool needs no target window.
  if (select && UT_TakeFlag("toggle", 6, &argc, argv)) {
    const char* tool = AP_GetDefaultSelectTool();
    // Only "selectobject" switches to "selectpoint"; a missing tool or any other one becomes
    // "selectobject".
    AP_SetDefaultSelectTool(tool && std::strcmp(tool, "selectobject") == 0 ? "selectpoint"
                                                                            : "selectobject");
    return 1;
  }
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  if (!window || !AP_GetWindowData(window)) {
    UT_Diagnostic("[ACMD_Select] ***Can't get current target window***\n");
    return 0;
  }
  AP_ObjectAttributes criterion;
  AP_InitAttributeRecord(&criterion);
  char sheetName[AP_CRITERION_WORD] = "";
  if (UT_HasOption("sheet", 5, &argc, argv) &&
      AP_GetStringArg(window, sheetName, sizeof sheetName, "sheet", 5, nullptr, nullptr, nullptr,
                      &argc, argv) == 1) {
    OB_Sheet* sheet = nullptr;
    // The target sheet changes before the attribute options are read, because colour names are
    // resolved against it. It is not set back afterwards.
    if (OB_FindSheet(window, sheetName, &sheet) == 0 && sheet) OB_SetTargetSheet(sheet);
    // The name joins the record even when no such sheet was found, and by itself it is enough of a
    // criterion below.
    AP_SetCriterionText(criterion.SheetName, sizeof criterion.SheetName, sheetName);
  }
  if (!AP_HasSelectionContainer(window)) {
    AP_ShowMessage(window, "Unable to select on active sheet", "Select Error", 2);
    return 0;
  }
  int result = 0;
  int count = 0;
  // The branches exclude each other and the first match wins: with both all and last given, only
  // all takes effect.
  if (UT_TakeFlag("all", 3, &argc, argv)) {
    if (select) {
      result = AP_SelectAll(window, &count);
    } else {
      result = AP_ClearSelection(window);
      count = 0;
    }
    AP_ShowStatusCount(window, "# object& selected", &count);
  } else if (select && UT_TakeFlag("none", 4, &argc, argv)) {
    result = AP_ClearSelection(window);
    AP_ShowStatusCount(window, "# object& selected", &count);
  } else if (UT_TakeFlag("last", 4, &argc, argv)) {
    if (select) {
      result = AP_SelectLast(window, &count);
      AP_ShowStatusCount(window, "# object& selected", &count);
    } else {
      // Unselecting the last object changes nothing here and still reports success.
      result = 1;
    }
  } else if (select && AP_SelectPickTarget(window, &argc, argv)) {
    OB_Object** objects = nullptr;
    count = AP_GetSelectedObjects(window, 4, &objects);
    // A pick that yields no object list still counts as success.
    result = objects ? AP_SelectList(window, objects, count) : 1;
    AP_ShowStatusCount(window, "# object& selected", &count);
  } else {
    // Inverted: 0 when "and" is given, 1 otherwise. Only AP_Select receives it.
    const int andMode = UT_TakeFlag("and", 3, &argc, argv) ? 0 : 1;
    // GroupName points into this buffer instead of holding a copy, so the buffer must last through
    // the AP_Select and AP_Unselect calls.
    char group[AP_CRITERION_NAME] = "";
    int restriction = 0;
    auto groupName = [&](const char* option, int n) {
      return UT_HasOption(option, n, &argc, argv) &&
             AP_GetStringArg(window, group, sizeof group, option, n, "Group", "Specify Group Name",
                             nullptr, &argc, argv) == 1;
    };
    // "groupname" is preferred; "group" is tried only when the first is absent or gives no name.
    // The two differ in the restriction handed on, 0 against 1.
    if (groupName("groupname", 6)) {
      restriction = 0;
      criterion.GroupName = group;
    } else if (groupName("group", 3)) {
      restriction = 1;
      criterion.GroupName = group;
    }
    // The search ends at the first option present, even when its value is refused. With color and
    // textheight both given, only color is read, as its row comes first. An edgewidth of 500 is
    // over its limit of 100, so no attribute is set and no later option is tried.
    for (const Option& o : kOptions) {
      if (!UT_HasOption(o.name, o.n, &argc, argv)) continue;
      if (ReadCriterion(window, o, &criterion, &argc, argv)) criterion.HasCriteria = 1;
      break;
    }
    // A sheet, a group or an attribute is enough alone; with none of them the command ends with 0
    // and does not touch the selection.
    const bool any = criterion.HasCriteria || criterion.SheetName[0] ||
                     (criterion.GroupName && *criterion.GroupName);
    if (!any) {
      AP_FreeAttributeRecord(&criterion);
      AP_UpdateMenus(window);
      return 0;
    }
    if (select) {
      result = AP_Select(window, &criterion, andMode, &count, restriction);
      AP_ShowStatusCount(window, "# object& selected", &count);
    } else {
      result = AP_Unselect(window, &criterion, &count, restriction);
      AP_ShowStatusCount(window, "# object& unselected", &count);
    }
  }
  AP_FreeAttributeRecord(&criterion);
  // The structure view hears only of successful commands, while the menus are refreshed either
  // way.
  if (result) AP_StructureViewNotify(window, nullptr, 0x2000000);
  AP_UpdateMenus(window);
  return result;
}

// Deletes the listed objects in one undo step; 1 when something went.
int DeleteList(OB_Window* window, OB_Object** objects, int count) {
  // An empty list gives 0 without calling AP_DeleteObjects.
  if (!objects || count <= 0) return 0;
  const int done = AP_DeleteObjects(window, count, objects, 1);
  // Frees the array whether or not the deletion worked, so callers must neither use nor free it
  // after a non-empty call.
  std::free(objects);
  return done;
}

}  // namespace

int ZXCMD_SelectProperty(BshContext*, int argc, char** argv) {
  return ACMD_Select(1, argc, argv);
}

// The 0 also switches off the toggle, none and pick-target branches of ACMD_Select.
int ZXCMD_UnselectProperty(BshContext*, int argc, char** argv) {
  return ACMD_Select(0, argc, argv);
}

int RTCMD_Delete(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (!window || mode < 2 || mode > 8 || !AP_GetWindowData(window)) {
    UT_Diagnostic("[RTCMD_Delete] ***Can't get current target window***\n");
    return 0;
  }
  // Comes before the redline sheet lookup, so deleting the selection does not depend on there
  // being such a sheet.
  if (UT_TakeFlag("selected", 3, &argc, argv)) {
    OB_Object** objects = nullptr;
    const int count = AP_GetSelectedObjects(window, 0, &objects);
    const int done = DeleteList(window, objects, count);
    if (done) AP_UpdateMenus(window);
    return done;
  }
  // Noted before the redline lookup and the picking, so that the end of the command can make this
  // sheet the target again.
  OB_Sheet* previous = AP_GetTargetSheet(window);
  OB_Sheet* redline = nullptr;
  if (!AP_FindRedlineSheet(window, &redline)) return 0;
  const bool noloop = UT_TakeFlag("noloop", 3, &argc, argv) != 0;
  int result = 0;
  bool deleted = false;
  if (UT_TakeFlag("all", 1, &argc, argv)) {
    OB_Object** objects = nullptr;
    // Lists the redline sheet alone; objects on other sheets are not part of "all".
    const int count = AP_ListContainerObjects(redline, 3, &objects);
    result = DeleteList(window, objects, count);
    deleted = result != 0;
    AP_ClearSelection(window);
  } else {
    const int host = AP_GetHostType();
    // Each round picks and deletes its own list. result holds the outcome of the latest round that
    // picked something, while deleted remembers whether any round succeeded: outcomes 1 and then 0
    // return 0 but still refresh the menus.
    for (;;) {
      OB_Object** objects = nullptr;
      UT_Point box[3] = {};
      const int picked = AP_IndicateObjects(window, &objects, 9, box, &argc, argv);
      if (picked > 0) {
        result = DeleteList(window, objects, picked);
        deleted = deleted || result != 0;
        AP_ClearSelection(window);
      } else {
        // DeleteList frees the array only in the other branch; free accepts the null pointer left
        // when nothing was allocated.
        std::free(objects);
      }
      // A pick result of -1 ends the loop, while 0 merely starts another round. Under a plug-in or
      // ActiveX host there is one round, just as with noloop.
      if (picked == -1 || noloop || host == AP_HOST_PLUGIN || host == AP_HOST_ACTIVEX) break;
      // The window may be gone after a round; the return then skips the sheet and menu calls,
      // which would use it.
      if (!OB_IsWindow(window)) return result;
    }
  }
  if (previous && OB_IsWindow(window)) OB_SetTargetSheet(previous);
  if (deleted) AP_UpdateMenus(window);
  return result;
}
