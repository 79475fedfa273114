// The query commands and the two point prompts "promptvector" and
// "promptlocation". Answers leave through the reply channel: while a script
// calls a command the values go to the capture buffers, otherwise as one
// text line.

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
#include "app/ap_group_ext.h"
#include "app/ap_query.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "commands/zx_commands.h"
#include "commands/zx_query_util.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_access.h"
#include "model/ob_color.h"
#include "model/ob_group.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Only the value 1 counts as capturing; in any other state an answer goes out as a text line.
bool Capturing() {
  return AP_GetScriptCapture() == 1;
}

// Sends one whole number through the channel in use. While capturing, the format plays no part.
// Otherwise "%lu" prints the value as unsigned and any other format prints it as a plain int, so
// the caller's string is compared but never handed to snprintf.
void ReplyInteger(OB_Window* window, long value, const char* format = "%d") {
  if (Capturing()) {
    AP_CaptureInteger(static_cast<int>(value));
    return;
  }
  char text[64];
  if (std::strcmp(format, "%lu") == 0)
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
  else
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  AP_Reply(window, text);
}

// Replies a new text and frees it; 1 when there was one.
int ReplyOwned(OB_Window* window, char* text) {
  // A null text sends nothing and gives 0, while an empty string is still replied and counts as an
  // answer.
  if (!text) return 0;
  AP_ReplyString(window, text);
  std::free(text);
  return 1;
}

// Converts a copy of the point in place and returns it, so the caller's window coordinates stay as
// they were.
UT_Point ToUser(OB_Window* window, float x, float y) {
  UT_Point p{x, y};
  AP_ConvertUserPoint(window, &p, 1);
  return p;
}

// Puts the query separator between items only, with a newline when none is set: "a" and "b" become
// "a\nb". An empty list gives an empty text.
std::string Joined(const std::vector<std::string>& items) {
  const char* sep = AP_GetQuerySeparator();
  if (!sep) sep = "\n";
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text += sep;
    text += items[i];
  }
  return text;
}

// The group queries read the group records directly; the group unit's own
// query operations take their place when they come.
OB_Group* GroupOnSheet(OB_Sheet* sheet, const char* name) {
  return sheet && name ? OB_FindGroup(sheet, name) : nullptr;
}

// Merges the boxes of the group's objects into one, as minimum x, minimum y, maximum x, maximum y.
// The box is zeroed first, so a group that can't be listed or has no object with a box leaves four
// zeros, which the surrounder question reads as "none".
bool GroupExtent(OB_Group* group, float* box) {
  box[0] = box[1] = box[2] = box[3] = 0;
  OB_Object** objects = nullptr;
  int count = 0;
  if (OB_ListGroupObjects(group, &objects, &count) != 0) return false;
  bool first = true;
  for (int i = 0; i < count; ++i) {
    float b[4];
    // An object that yields no box is passed over and doesn't spoil the extent of the others.
    if (OB_GetObjectBox(objects[i], b, 0) != 0) continue;
    // The first box is copied, not merged with the zeros: a group lying from 5 to 8 would
    // otherwise get 0 as its minimum. After that, x ranges 1 to 3 and 0 to 2 give 0 to 3.
    if (first) {
      std::memcpy(box, b, sizeof b);
      first = false;
    } else {
      box[0] = std::fmin(box[0], b[0]), box[1] = std::fmin(box[1], b[1]);
      box[2] = std::fmax(box[2], b[2]), box[3] = std::fmax(box[3], b[3]);
    }
  }
  std::free(objects);
  return true;
}

// The sheet named by -sheet, else the window's target sheet.
OB_Sheet* SheetOption(OB_Window* window, int* argc, char** argv, bool* named) {
  char name[1024] = "";
  *named = false;
  if (UT_GetOption("%s", "sheet", 1, name, sizeof name, argc, argv) == 1) {
    *named = true;
    // A sheet that was named but can't be found gives null; it doesn't fall back to the target
    // sheet, so the command won't answer for a sheet the user didn't ask about.
    OB_Sheet* sheet = nullptr;
    return AP_FindSheet(window, name, &sheet) ? sheet : nullptr;
  }
  return AP_GetTargetSheet(window);
}

// A query window for querysheet and querygroup: a graphics window, with the
// handler's own diagnostics.
OB_Window* ZerixWindow(const char* handler) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (!window) {
    ZX_Diagnostic(handler, "***Cannot get current target window***\n");
    return nullptr;
  }
  // Modes 2 to 8 are the graphics windows, the same range ZX_GraphicsTarget tests. Here a missing
  // window and a window of the wrong kind get different messages.
  if (mode < 2 || mode > 8) {
    ZX_Diagnostic(handler, "***Target window must be a Zerix graphics window***\n");
    return nullptr;
  }
  return window;
}

}  // namespace

// Like most queries here, it clears the capture buffers before anything can fail, so a script
// doesn't take an earlier command's values for this answer. The null handler keeps a missing
// graphics window silent: the command just returns 0.
int ZXCMD_QueryZoomBox(BshContext*, int argc, char** argv) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  float x1, y1, x2, y2;
  if (!window || !AP_QueryZoomBox(window, &x1, &y1, &x2, &y2)) return 0;
  if (UT_TakeFlag("limit", 1, &argc, argv)) {
    float min[2], max[2];
    if (!AP_GetDrawingExtent(window, min, max)) return 1;
    // Cuts the zoom box down to the drawing by raising its minimum and lowering its maximum. A
    // view from 0 to 10 over a drawing from 2 to 8 is reported as 2 to 8.
    x1 = std::fmax(x1, min[0]), y1 = std::fmax(y1, min[1]);
    x2 = std::fmin(x2, max[0]), y2 = std::fmin(y2, max[1]);
  }
  // Conversion comes after the cut, because the zoom box and the drawing extent are compared
  // before either is in user units.
  const UT_Point a = ToUser(window, x1, y1), b = ToUser(window, x2, y2);
  AP_ReplyBox(window, a.x, a.y, b.x, b.y);
  return 1;
}

// The factor goes out as it was read; unlike the display centre and width, it isn't converted to
// user units.
int ZXCMD_QueryZoomFactor(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  float factor = 0;
  if (!window || !AP_QueryZoomFactor(window, &factor)) return 0;
  AP_ReplySingle(window, factor);
  return 1;
}

int ZXCMD_QueryZoomIncrement(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  float value = 0;
  if (!window || !AP_QueryZoomIncrement(window, &value)) return 0;
  AP_ReplySingle(window, value);
  return 1;
}

// The centre is a position, so it is converted as a point before the reply.
int ZXCMD_QueryDisplayCenter(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  float x = 0, y = 0;
  if (!window || !AP_QueryDisplayCenter(window, &x, &y)) return 0;
  const UT_Point p = ToUser(window, x, y);
  AP_ReplyPoint(window, p.x, p.y);
  return 1;
}

int ZXCMD_QueryDisplayWidth(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  float width = 0;
  if (!window || !AP_QueryDisplayWidth(window, &width)) return 0;
  // A width is a distance, so it goes through the length conversion, not the point conversion used
  // for the centre.
  AP_ConvertUserLength(window, &width, 1);
  AP_ReplySingle(window, width);
  return 1;
}

// A pixel count is replied as a whole number and without any unit conversion.
int ZXCMD_QueryPixelHeight(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  int value = 0;
  if (!window || !AP_QueryPixelHeight(window, &value)) return 0;
  ReplyInteger(window, value);
  return 1;
}

int ZXCMD_QueryPixelWidth(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  int value = 0;
  if (!window || !AP_QueryPixelWidth(window, &value)) return 0;
  ReplyInteger(window, value);
  return 1;
}

int ZXCMD_QueryWindowId(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  unsigned long id = 0;
  if (!window || !AP_QueryWindowId(window, &id)) return 0;
  // The id passes through a long, and "%lu" turns it back into an unsigned value, so a text reply
  // never shows a large id as negative.
  ReplyInteger(window, static_cast<long>(id), "%lu");
  return 1;
}

// Asks about the windows as a whole, so no target window has to exist and the reply is sent with a
// null window.
int ZXCMD_QueryWindows(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  char* text = nullptr;
  if (!AP_QueryWindows(&text, nullptr)) return 0;
  return ReplyOwned(nullptr, text);
}

int ZXCMD_QueryTargetWindow(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  char* name = nullptr;
  if (!AP_QueryTargetWindow(&name)) return 0;
  return ReplyOwned(nullptr, name);
}

int ZXCMD_QueryTargetSheet(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = nullptr;
  // The mode isn't looked at here, so a target window of any kind will do, whereas the list of
  // sheets needs a graphics window.
  AP_GetTargetWindow(&window, nullptr);
  char* name = nullptr;
  if (!window || !AP_QueryTargetSheet(window, &name)) return 0;
  return ReplyOwned(window, name);
}

int ZXCMD_QuerySheets(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  char* text = nullptr;
  if (!window || !AP_QuerySheets(window, &text, nullptr)) return 0;
  return ReplyOwned(window, text);
}

// The window's text buffer (the buffer commands fill it); nothing to answer
// while it is empty.
int ZXCMD_QueryBuffer(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_QueryBuffer");
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (!data || !data->TextBuffer) return 0;
  // The text belongs to the window's data, so it is replied directly and must not go through
  // ReplyOwned, which would free it.
  return AP_ReplyString(window, data->TextBuffer) ? 1 : 0;
}

int ZXCMD_QueryColorNames(BshContext*, int, char**) {
  AP_ClearCaptureBuffers();
  // A target window must exist, but it only serves as a precondition: the names are asked for and
  // replied without it.
  OB_Window* window = ZX_AnyTarget("ZXCMD_QueryColorNames");
  if (!window) return 0;
  char* text = nullptr;
  if (!AP_QueryColorNames(nullptr, &text, nullptr)) return 0;
  return ReplyOwned(nullptr, text);
}

int ZXCMD_QueryColorRgb(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_AnyTarget("ZXCMD_QueryColorRgb");
  if (!window) return 0;
  char name[256] = "";
  if (UT_GetOption("%s", "name", 1, name, sizeof name, &argc, argv) != 1) return 0;
  OB_ColorEntry* entry = nullptr;
  if (OB_FindColor(nullptr, name, &entry) != 0 || !entry) {
    AP_ShowMessage(window, "Specified color name does not exist", "Query Color RGB Error", 2);
    return 0;
  }
  // Cleared only once the colour is known, so a missing -name or an unknown colour returns before
  // this command touches the buffers.
  AP_ClearCaptureBuffers();
  // A script gets three separate integers in the order red, green, blue; otherwise they share one
  // line with two spaces between them, such as "255  0  0".
  if (Capturing()) {
    AP_CaptureInteger(entry->red);
    AP_CaptureInteger(entry->green);
    AP_CaptureInteger(entry->blue);
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%d  %d  %d", static_cast<int>(entry->red),
                  static_cast<int>(entry->green), static_cast<int>(entry->blue));
    AP_Reply(window, text);
  }
  return 1;
}

int ZXCMD_QueryLocation(BshContext*, int, char**) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_QueryLocation");
  if (!window) return 0;
  // The user unit conversion is handed over as a callback, since the reply is made inside the
  // called function and not here.
  return AP_QueryLocation(window, &AP_ConvertUserPoint) ? 1 : 0;
}

int ZXCMD_QueryCount(BshContext*, int argc, char** argv) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZX_AnyTarget("ZXCMD_QueryCount");
  if (!window) return 0;
  // The first flag found in the order of these tests decides the kind, whatever their order on the
  // line. With none of them the command ends with 1 and no reply.
  int kind = -1;
  if (UT_TakeFlag("windows", 1, &argc, argv))
    kind = 0;
  else if (UT_TakeFlag("sheets", 2, &argc, argv))
    kind = 1;
  else if (UT_TakeFlag("selectedobjects", 2, &argc, argv))
    kind = 2;
  else if (UT_TakeFlag("objects", 1, &argc, argv))
    kind = 3;
  if (kind < 0) return 1;
  const int count = AP_QueryCount(window, kind);
  // A negative count means there is nothing to tell: no reply is sent, though the command still
  // returns 1.
  if (count >= 0) ReplyInteger(window, count);
  return 1;
}

int ZXCMD_QueryList(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  // Without a graphics window the lists are replied through the main window, so this query also
  // works before any graphics window is the target.
  if (!window) window = AP_GetMainWindow();
  if (!window) ZX_Diagnostic("ZXCMD_QueryList", "***Can't get main window***\n");
  char name[1024] = "";
  if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) == 1)
    return AP_ReplyNamedList(window, name);
  // Reached only when -list gave no name. A null name stands for all the lists, and the result is
  // 1 whatever that call returns, while a single list passes on its own result.
  if (UT_TakeFlag("all", 1, &argc, argv)) {
    AP_ReplyNamedList(window, nullptr);
    return 1;
  }
  return 0;
}

int ZXCMD_QueryHotspots(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  char sheet[1024] = "";
  if (!window || UT_GetOption("%s", "sheet", 1, sheet, sizeof sheet, &argc, argv) != 1) return 0;
  char* text = nullptr;
  if (!AP_QueryHotspots(window, sheet, &text, nullptr)) return 0;
  AP_Reply(window, text);
  std::free(text);
  return 1;
}

int ZXCMD_QueryLinks(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  char sheet[1024] = "", hotspot[1024] = "";
  if (!window || UT_GetOption("%s", "sheet", 1, sheet, sizeof sheet, &argc, argv) != 1 ||
      UT_GetOption("%s", "hotspot", 1, hotspot, sizeof hotspot, &argc, argv) != 1)
    return 0;
  char* text = nullptr;
  // An empty text counts as no links and gives 0. The text may be null at this point, which free
  // accepts.
  if (!AP_QueryLinks(window, sheet, hotspot, &text, nullptr) || !text || !*text) {
    std::free(text);
    return 0;
  }
  AP_Reply(window, text);
  std::free(text);
  return 1;
}

int ZXCMD_QueryAction(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(nullptr);
  char sheet[1024] = "", hotspot[1024] = "", link[1024] = "";
  // The action is found by sheet, hotspot and link together, so all three options are required and
  // the first one missing ends the command without a reply.
  if (!window || UT_GetOption("%s", "sheet", 1, sheet, sizeof sheet, &argc, argv) != 1 ||
      UT_GetOption("%s", "hotspot", 1, hotspot, sizeof hotspot, &argc, argv) != 1 ||
      UT_GetOption("%s", "link", 1, link, sizeof link, &argc, argv) != 1)
    return 0;
  char* text = nullptr;
  if (!AP_QueryAction(window, sheet, hotspot, link, &text) || !text || !*text) {
    std::free(text);
    return 0;
  }
  AP_Reply(window, text);
  std::free(text);
  return 1;
}

// The flags are tested one after another and not as alternatives, so one line can ask several
// questions; the answers come in the order of the tests. A question that can't be answered stops
// the command and returns what was reached so far: with -modified answered and then no extent for
// -cgmvdcextent, the result is still 1.
int ZXCMD_QuerySheet(BshContext*, int argc, char** argv) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZerixWindow("ZXCMD_QuerySheet");
  if (!window) return 0;
  bool named = false;
  OB_Sheet* sheet = SheetOption(window, &argc, argv, &named);
  if (!sheet) return 0;
  int result = 0;
  if (UT_TakeFlag("modified", 8, &argc, argv)) {
    int modified = 0;
    if (!AP_IsSheetModified(sheet, &modified)) return result;
    AP_ReplyString(window, modified ? "True" : "False");
    result = 1;
  }
  if (UT_TakeFlag("zdepth", 6, &argc, argv)) {
    // A sheet without the core's record has no depth to tell.
    if (const AP_SheetData* data = AP_PeekSheetData(sheet)) AP_ReplySingle(window, data->zDepth);
    result = 1;
  }
  if (UT_TakeFlag("filename", 5, &argc, argv)) {
    OB_SheetProperties* p = nullptr;
    if (OB_GetSheetProperties(sheet, &p, OB_SP_FILE_NAME) != 0 || !p) return result;
    AP_ReplyString(window, p->fileName && *p->fileName ? p->fileName : "none");
    // The file name lives inside the properties record, so the record is freed only after the
    // reply.
    OB_FreeSheetProperties(p, OB_SP_FILE_NAME);
    result = 1;
  }
  if (UT_TakeFlag("cgmvdcextent", 7, &argc, argv)) {
    float box[4];
    int set = 0;
    // Both conditions must hold: the call has to succeed and the sheet must really have an extent
    // set, or the box would hold nothing to report.
    if (!AP_GetSheetVdcExtent(sheet, box, &set) || !set) return result;
    const UT_Point a = ToUser(window, box[0], box[1]), b = ToUser(window, box[2], box[3]);
    AP_ReplyBox(window, a.x, a.y, b.x, b.y);
    result = 1;
  }
  if (UT_TakeFlag("cgmscalefactor", 4, &argc, argv)) {
    float factor = 0;
    int flag = 0;
    if (!AP_QuerySheetMetricScale(sheet, &factor, &flag)) return result;
    AP_ReplySingle(window, factor);
    result = 1;
  }
  if (UT_TakeFlag("objectnames", 6, &argc, argv)) {
    char* text = nullptr;
    if (!AP_QuerySheetObjectNames(sheet, &text, nullptr)) return result;
    ReplyOwned(window, text);
    result = 1;
  }
  return result;
}

namespace {

// One group's extensions as text: with a name that extension's kind name,
// value or constraint, without one the names of them all. 0 without a reply
// when the group lacks the extension.
int ReplyExtensions(OB_Window* window, OB_Sheet* sheet, const char* group, const char* extension,
                    int kind) {
  // The query is initialised before the first step that can fail and freed after the last, so each
  // way through the chain below ends in the same clean-up.
  AP_ExtensionQuery query;
  AP_InitExtensionQuery(&query);
  char* text = nullptr;
  // Each step runs only if the one before it succeeded, as the later ones work on what the query
  // already holds. The kinds passed in are 1 for names, 2 for the kind name, 4 for the value and
  // 16 for the constraint.
  const int found = AP_SetExtensionQuery(extension, group, AP_EXT_ONE_GROUP, &query) &&
                    AP_QueryGroupExtensions(sheet, &query) &&
                    AP_FormatExtensionQuery(kind, &query, &text);
  if (found) AP_ReplyString(window, text ? text : "");
  std::free(text);
  AP_FreeExtensionQuery(&query);
  return found ? 1 : 0;
}

// Whether a querygroup line asks about extensions: -extension, or no
// question of the group's own (which answers the extension names).
bool AsksExtensions(int argc, char** argv) {
  // This test must come first: -type is also a qualifier of -extension, so "-extension x -type"
  // would otherwise be taken for a question about the group's own type.
  if (UT_HasOption("extension", 1, &argc, argv)) return true;
  static const struct {
    const char* option;
    int minimum;
  } kOwn[] = {{"-color", 2},      {"-flashcolor", 7}, {"-sensitivity", 2},
              {"-visibility", 2}, {"-surrounder", 5}, {"-type", 1}};
  for (int i = 1; i < argc; ++i)
    for (const auto& own : kOwn)
      if (argv[i] && UT_MatchOption(own.option, argv[i], own.minimum) == 0) return false;
  return true;
}

}  // namespace

// Works in three stages: -targetname is answered at once, then the group is chosen by -group or
// -targetgroup, and last the question about it is answered. With no group chosen, the reply is the
// names of all groups on the sheet.
int ZXCMD_QueryGroup(BshContext*, int argc, char** argv) {
  AP_ClearCaptureBuffers();
  OB_Window* window = ZerixWindow("ZXCMD_QueryGroup");
  if (!window) return 0;
  bool named = false;
  OB_Sheet* sheet = SheetOption(window, &argc, argv, &named);
  if (!sheet) return 0;
  OB_Group* target = nullptr;
  OB_GetTargetGroup(sheet, &target);
  // The minimum of 7 is where -targetname and -targetgroup part: "targetn" and "targetg" differ
  // only in their seventh letter.
  if (UT_TakeFlag("targetname", 7, &argc, argv)) {
    AP_ReplyString(window, target && target->properties.name ? target->properties.name : "");
    return 1;
  }
  char name[1024] = "";
  std::string groupName;
  if (UT_GetOption("%s", "group", 1, name, sizeof name, &argc, argv) == 1) {
    groupName = name;
  } else if (UT_TakeFlag("targetgroup", 7, &argc, argv)) {
    if (!target || !target->properties.name) return 0;
    groupName = target->properties.name;
  } else {
    std::vector<std::string> names;
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
      OB_Group* g = OB_ListRecord<OB_Group>(l);
      // A group without a name adds an empty item, so the reply keeps one item for each group.
      names.emplace_back(g->properties.name ? g->properties.name : "");
    }
    AP_ReplyString(window, Joined(names).c_str());
    return 1;
  }
  OB_Group* group = GroupOnSheet(sheet, groupName.c_str());
  if (!group) {
    // The error code tells which sort of question failed: 12003 for one about extensions, 12004
    // for one about the group itself. The line is examined here because none of the question flags
    // has been taken yet.
    UT_LastError = AsksExtensions(argc, argv) ? 12003 : 12004;
    UT_Diagnostic("One of the groups entered is not in the entered sheet\n");
    return 0;
  }
  const OB_GroupProperties& p = group->properties;
  if (UT_TakeFlag("color", 2, &argc, argv)) {
    char* color = nullptr;
    // The colour is looked up by group name and comes back as a text of our own to free, unlike
    // the flash colour, which is read straight from the group's record.
    if (!AP_QueryGroupColor(sheet, groupName.c_str(), &color) || !color) return 0;
    AP_ReplyString(window, color);
    std::free(color);
  } else if (UT_TakeFlag("flashcolor", 7, &argc, argv)) {
    AP_ReplyString(window, p.flashColor ? p.flashColor : "");
  } else if (UT_TakeFlag("sensitivity", 2, &argc, argv)) {
    AP_ReplyString(window, p.sensitivity ? "on" : "off");
  } else if (UT_TakeFlag("visibility", 2, &argc, argv)) {
    static const char* kWords[] = {"off", "on", "blink", "flash"};
    // The value is used as an index into the four words, so it must be 0 to 3; 2, for example, is
    // replied as "blink".
    if (p.visibility < 0 || p.visibility > 3) return 0;
    AP_ReplyString(window, kWords[p.visibility]);
  } else if (UT_TakeFlag("surrounder", 5, &argc, argv)) {
    float box[4];
    // The result needn't be checked, since a failure leaves the zeroed box. A script gets that box
    // as two points even when it is all zeros; only the text line says "none".
    GroupExtent(group, box);
    if (Capturing()) {
      AP_CapturePoint(box[0], box[1]);
      AP_CapturePoint(box[2], box[3]);
    } else if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
      AP_Reply(window, "none");
    } else {
      char text[256];
      std::snprintf(text, sizeof text, "%f  %f  %f  %f", box[0], box[1], box[2], box[3]);
      AP_Reply(window, text);
    }
  } else if (UT_HasOption("extension", 1, &argc, argv)) {
    // This branch stands before the one for -type, because here -type chooses the extension's kind
    // name and doesn't ask for the group's description.
    char extension[256] = "";
    if (UT_GetOption("%s", "extension", 1, extension, sizeof extension, &argc, argv) != 1) return 0;
    int kind = 0;
    if (UT_TakeFlag("type", 1, &argc, argv))
      kind = 2;
    else if (UT_TakeFlag("value", 1, &argc, argv))
      kind = 4;
    else if (UT_TakeFlag("constraint", 1, &argc, argv))
      kind = 16;
    // Naming an extension isn't enough; without -type, -value or -constraint there is no question
    // to answer.
    if (kind == 0) return 0;
    return ReplyExtensions(window, sheet, groupName.c_str(), extension, kind);
  } else if (UT_TakeFlag("type", 1, &argc, argv)) {
    AP_ReplyString(window, p.description && *p.description ? p.description : "none");
  } else {
    // No question at all means the names of the group's extensions, in line with what
    // AsksExtensions reports for such a line.
    return ReplyExtensions(window, sheet, groupName.c_str(), nullptr, 1);
  }
  return 1;
}

// The prompt runs on the named sheet (or the last one), made the target
// sheet while it runs; the sheet that was the target before is found again
// by name afterwards, since a command run during the prompt may close it.
int ZXCMD_PromptVector(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_AnyTarget("ZXCMD_PromptVector");
  if (!window) return 0;
  int type = -1;
  // The last of the flags on the line wins.
  struct Flag {
    const char* name;
    int minimum;
    int type;
  };
  static const Flag kFlags[] = {{"line", 1, 9},   {"circle", 1, 6},    {"ellipse", 1, 25},
                                {"point", 3, 17}, {"polyline", 3, 12}, {"rectangle", 1, 18},
                                {"sketch", 2, 10}};
  for (int i = 1; i < argc; ++i)
    for (const Flag& f : kFlags)
      if (UT_MatchOption((std::string("-") + f.name).c_str(), argv[i], f.minimum) == 0)
        type = f.type;
  // Runs after the scan has settled the type. The results are ignored: the calls are there to take
  // the shape flags off the line before the point getters read it.
  for (const Flag& f : kFlags) UT_TakeFlag(f.name, f.minimum, &argc, argv);
  float size[2] = {0, 0};
  const bool widthGiven = UT_HasOption("width", 1, &argc, argv);
  const bool heightGiven = UT_HasOption("height", 1, &argc, argv);
  // A rectangle with a given side becomes type 67, placed by its centre alone. With only "-width
  // 3" the missing height is copied from the width, which makes a 3 by 3 square.
  if (type == 18 && (widthGiven || heightGiven)) {
    type = 67;
    // A given 0 means "as the other side"; other values are lengths within
    // the getter's range (a missing one is asked for).
    auto readSide = [&](const char* name, const char* title, const char* text, float* out) {
      for (int i = 1; i + 1 < argc; ++i) {
        // Zero is looked for before the getter runs, whose range starts at 0.0001. Since strtof
        // also returns 0 for text that isn't a number, the argument must consist of signs, zeros
        // and points only: "0.00" counts as zero, "abc" goes on to the getter.
        if (UT_MatchOption((std::string("-") + name).c_str(), argv[i], 1) == 0 &&
            std::strtof(argv[i + 1], nullptr) == 0.0f &&
            std::strspn(argv[i + 1], "+-0.") == std::strlen(argv[i + 1])) {
          char zero[256];
          // The value is already known to be zero; the option is read only to take it off the
          // line.
          UT_GetOption("%s", name, 1, zero, sizeof zero, &argc, argv);
          *out = 0;
          return;
        }
      }
      if (!AP_GetScalarArg(window, out, name, 1, 0.0001f, 10000, title, text,
                           "AP_ADD_RECTANGLE_CENTER", 0, &argc, argv))
        *out = 0;
    };
    if (widthGiven) readSide("width", "width", "Width", &size[0]);
    if (heightGiven) readSide("height", "height", "Height", &size[1]);
    if (size[0] == 0) size[0] = size[1];
    if (size[1] == 0) size[1] = size[0];
  }
  if (type < 0) return 0;
  OB_Sheet* before = AP_GetTargetSheet(window);
  // The name is copied because the sheet may be gone when it is needed. Whether there was a target
  // is kept apart, since a target without a name gives the same empty string as no target.
  const std::string beforeName = before && before->properties.name ? before->properties.name : "";
  const bool hadTarget = before != nullptr;
  char sheetName[1024] = "";
  OB_Sheet* sheet = nullptr;
  // Minimum 2 keeps -sheet apart from -sketch, which shares its first letter. An absent or unknown
  // name falls back to the last sheet in the window's list, unlike in SheetOption.
  if (UT_GetOption("%s", "sheet", 2, sheetName, sizeof sheetName, &argc, argv) != 1 ||
      !AP_FindSheet(window, sheetName, &sheet))
    sheet = window->sheets.tail ? OB_ListRecord<OB_Sheet>(window->sheets.tail) : nullptr;
  if (sheet) OB_SetTargetSheet(sheet);
  const int force = UT_TakeFlag("force", 2, &argc, argv);

  // The prompt writes its points straight into this storage, so it must not be resized or go away
  // while the prompt runs. The limit of 100 set below keeps the points within its 101 places.
  std::vector<UT_Point> points(101);
  int ok = 0;
  PromptContext* context = AP_GetPromptContext(window);
  if (context && AP_SetupPrompt(context, type, points.data(), type == 67 ? size : nullptr)) {
    if (context->MaximumPoints > 100) context->MaximumPoints = 100;
    // With -force there is no confirmation title.
    context->ConfirmationTitle = force ? nullptr : "Verify data";
    ok = AP_GetPointArgs(window, &argc, argv);
  }
  // The window may have closed while the prompt ran.
  if (!OB_IsWindow(window)) return 0;
  // The context is fetched again now that the window is known to exist, and the pointer from
  // before the prompt isn't relied on.
  context = AP_GetPromptContext(window);
  const int count = ok && context ? context->PointCount : 0;
  if (ok && count > 0) {
    std::vector<UT_Point> out;
    for (int i = 0; i < count; ++i) out.push_back(ToUser(window, points[i].x, points[i].y));
    // The single point entered is the centre, and the sides are brought to user units to match it.
    // Centre 5, 5 with a width of 4 and a height of 2 gives the corners 3, 4 and 7, 6, so the
    // reply counts two points.
    if (type == 67) {
      float w = size[0], h = size[1];
      AP_ConvertUserLength(window, &w, 1);
      AP_ConvertUserLength(window, &h, 1);
      const UT_Point c = out[0];
      out = {UT_Point{c.x - w / 2, c.y - h / 2}, UT_Point{c.x + w / 2, c.y + h / 2}};
    }
    // The number of points goes first in both forms, so a reader knows how many follow. With no
    // separator set, two points make three lines: "2" and then one line for each point.
    if (Capturing()) {
      AP_CaptureInteger(static_cast<int>(out.size()));
      for (const UT_Point& p : out) AP_CapturePoint(p.x, p.y);
    } else {
      const char* sep = AP_GetQuerySeparator();
      std::string text = std::to_string(out.size());
      for (const UT_Point& p : out) {
        char item[96];
        std::snprintf(item, sizeof item, "%f %f", p.x, p.y);
        text += sep ? sep : "\n";
        text += item;
      }
      AP_Reply(window, text.c_str());
    }
  } else {
    // A prompt that ended without points counts as failed even if the getters succeeded, but a
    // count of 0 is still replied so the caller has something to read.
    ok = 0;
    if (Capturing())
      AP_CaptureInteger(0);
    else
      AP_Reply(window, "0");
  }
  OB_Sheet* restore = nullptr;
  // If the earlier target can't be found any more, the prompt's sheet stays the target. Where
  // there was no target before, the target is cleared again.
  if (hadTarget && AP_FindSheet(window, beforeName.c_str(), &restore))
    OB_SetTargetSheet(restore);
  else if (!hadTarget)
    OB_ClearTargetSheet(window);
  return ok ? 1 : 0;
}

int ZXCMD_PromptLocation(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_AnyTarget("ZXCMD_PromptLocation");
  if (!window) return 0;
  char title[1024] = "Enter point";
  // The default is written again when the option isn't read, so the title doesn't depend on what
  // the failed call did to the buffer.
  if (UT_GetOption("%s", "title", 1, title, sizeof title, &argc, argv) != 1)
    std::snprintf(title, sizeof title, "Enter point");
  PromptContext* context = AP_GetPromptContext(window);
  UT_Point points[2] = {};
  // For type 64 the last argument is the title, whereas for type 67 it is the two sides. The
  // points and the title are locals, which is enough because the getters finish before this
  // function returns.
  if (!context || !AP_SetupPrompt(context, 64, points, title)) return 0;
  const int ok = AP_GetPointArgs(window, &argc, argv);
  // The window is checked first because it may have closed during the prompt. The point is stored
  // as entered, without conversion to user units.
  if (ok && OB_IsWindow(window)) AP_SetLocatedPoint(window, points[0].x, points[0].y);
  return ok;
}
