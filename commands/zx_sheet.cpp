// The sheet and colour commands: showing, hiding, colouring, changing and
// placing the sheets open in a window, and defining a named colour. Each
// answers with the result of the operation it ran.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_close.h"
#include "app/ap_dialogs.h"
#include "app/ap_records.h"
#include "app/ap_save.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "commands/zx_commands.h"
#include "commands/zx_query_util.h"
#include "foundation/ut_option.h"
#include "foundation/ut_string.h"
#include "foundation/wsys.h"
#include "interact/ap_getters.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"

namespace {

// Runs the sheet and colour commands on the current target window; without one, a handler returns
// 0 before it reads an option. ShowOrHide serves both showing and hiding, and like
// ZXCMD_ColorSheet it picks its sheets in a fixed order: "-all", then a list, then a single
// "-sheet". ZXCMD_ChangeSheet and ZXCMD_DefineColor fall back on the window's own target when no
// sheet is named. The handlers read their options first and then hand the work to AP_ and OB_
// calls, whose results decide the 1 or 0 given back.
int ShowOrHide(const char* handler, int hide, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget(handler);
  if (!window) return 0;
  const int redraw = UT_TakeFlag("nodisplay", 4, &argc, argv) ? 0 : 1;
  int form = 0;
  if (!hide) {
    const int boundary = UT_TakeFlag("asboundary", 3, &argc, argv);
    const int geometry = UT_TakeFlag("asgeometry", 3, &argc, argv);
    // Geometry wins when both flags are given: "-asboundary -asgeometry" yields form 1,
    // "-asboundary" alone yields 2. Hiding skips this block, so its form stays 0.
    form = geometry ? 1 : boundary ? 2 : 0;
  }
  if (UT_HasOption("all", hide ? 1 : 2, &argc, argv))
    return AP_SetSheetsHidden(window, hide, form, nullptr, redraw);
  std::vector<std::string> elements;
  std::vector<const char*> pointers;
  // A negative result ends the command with 0, a positive one runs it on the list, and zero means
  // no list, so "-sheet" is tried next.
  if (const int list = ZX_ListOption(&argc, argv, &elements, &pointers))
    return list < 0 ? 0 : AP_SetSheetsHidden(window, hide, form, pointers.data(), redraw);
  char name[1024] = "";
  if (UT_GetOption("%s", "sheet", 1, name, sizeof name, &argc, argv) != 1) return 0;
  // The display form is set before the sheet is shown, because AP_SetSheetHidden may redraw. Only
  // that second call decides the command's result.
  if (form != 0) {
    AP_BoundaryRequest request{window, name, form};
    AP_SetSheetBoundaryDisplay(&request);
  }
  return AP_SetSheetHidden(window, name, hide, redraw);
}

}  // namespace

int ZXCMD_ShowSheet(BshContext*, int argc, char** argv) {
  return ShowOrHide("ZXCMD_ShowSheet", 0, argc, argv);
}

int ZXCMD_HideSheet(BshContext*, int argc, char** argv) {
  return ShowOrHide("ZXCMD_HideSheet", 1, argc, argv);
}

int ZXCMD_ColorSheet(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_ColorSheet");
  if (!window) return 0;
  char colour[256] = "";
  // The colour is required whichever way the sheets are chosen, so it is read before any of them.
  if (UT_GetOption("%s", "color", 1, colour, sizeof colour, &argc, argv) != 1) return 0;
  if (UT_TakeFlag("all", 1, &argc, argv)) return AP_SetSheetsColor(window, colour, nullptr);
  std::vector<std::string> elements;
  std::vector<const char*> pointers;
  if (const int list = ZX_ListOption(&argc, argv, &elements, &pointers))
    return list < 0 ? 0 : AP_SetSheetsColor(window, colour, pointers.data());
  char name[1024] = "";
  if (UT_GetOption("%s", "sheet", 1, name, sizeof name, &argc, argv) != 1) return 0;
  return AP_SetSheetColor(window, name, colour);
}

// The first option matched in the order below decides and the rest are not read: "-readonly -name
// B" makes the sheet read-only and leaves its name alone. With no such option the sheet table is
// only refreshed.
int ZXCMD_ChangeSheet(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_ChangeSheet");
  if (!window) return 0;
  char name[1024] = "";
  OB_Sheet* sheet = nullptr;
  if (UT_GetOption("%s", "sheet", 1, name, sizeof name, &argc, argv) == 1) {
    // A sheet that was named but not found fails; it does not fall back on the target sheet.
    if (!AP_FindSheet(window, name, &sheet)) return 0;
  } else {
    sheet = AP_GetTargetSheet(window);
  }
  if (!sheet) {
    AP_RefreshSheetTable(window);
    return 1;
  }
  // A null name becomes an empty string here, since std::string must not be built from a null
  // pointer.
  const std::string sheetName = sheet->properties.name ? sheet->properties.name : "";
  if (UT_HasOption("editable", 4, &argc, argv))
    return AP_SetSheetWritable(window, sheetName.c_str(), 1);
  if (UT_HasOption("readonly", 4, &argc, argv))
    return AP_SetSheetWritable(window, sheetName.c_str(), 0);
  if (UT_HasOption("notmodified", 4, &argc, argv)) {
    OB_SetSheetModified(sheet, 0);
    return 1;
  }
  char newName[1024] = "";
  if (UT_GetOption("%s", "name", 4, newName, sizeof newName, &argc, argv) == 1) {
    // The other properties stay zero, and the OB_SP_NAME mask tells the call that only the name is
    // meant. Success is 0 here, the reverse of the command's own result.
    OB_SheetProperties p{};
    p.name = newName;
    if (OB_PutSheetProperties(sheet, &p, OB_SP_NAME) != 0) return 0;
    OB_SetSheetModified(sheet, 1);
    WSYS_NotifySheetListChanged(window, 0);
    return 1;
  }
  if (UT_HasOption("zdepth", 2, &argc, argv)) {
    float depth = 0;
    // A refused depth returns before any sheet data is created, so the sheet is left as it was.
    if (!AP_GetScalarArg(window, &depth, "zdepth", 2, -999, 999, nullptr, nullptr, nullptr, 1,
                         &argc, argv))
      return 0;
    // Sheet data is made on first use and then fetched again, because the creation may have
    // failed.
    if (!AP_GetSheetData(sheet)) AP_CreateSheetData(sheet);
    AP_SheetData* data = AP_GetSheetData(sheet);
    if (!data) return 0;
    AP_SetSheetDepth(sheet, depth);
    // The redraw needs a nonzero result from the placing, and "-nodisplay" is looked at only then.
    // The sheet list is notified either way.
    if (AP_PlaceSheetByDepth(sheet) && !UT_TakeFlag("nodisplay", 4, &argc, argv))
      AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
    WSYS_NotifySheetListChanged(window, 0);
    return 1;
  }
  if (UT_HasOption("cgmvdcextent", 7, &argc, argv)) {
    char** values = nullptr;
    UT_GetOptionList("cgmvdcextent", 7, &values, &argc, argv);
    int count = 0;
    float box[4] = {0, 0, 0, 0};
    bool numbers = true;
    // Counts every value but stores only the first four, so five values give count 5 and the error
    // below without writing past box.
    for (; values && values[count]; ++count) {
      char* end = nullptr;
      const float v = std::strtof(values[count], &end);
      // For "12abc" strtof gives 12 and stops at the "a", so *end is not zero and the value is
      // refused. Text with no leading number leaves end at its start.
      if (end == values[count] || *end) numbers = false;
      if (count < 4) box[count] = v;
    }
    UT_StrArrayFreeItems(values, 1);
    if (count != 4) {
      AP_ShowMessage(window, "Incorrect number of values for -cgmvdcextent", "Changesheet Error",
                     2);
      return 0;
    }
    // A value that is not a number fails here without a message box, unlike a wrong count.
    return numbers && AP_PutSheetVdcExtent(sheet, box) ? 1 : 0;
  }
  AP_RefreshSheetTable(window);
  return 1;
}

int ZXCMD_TransformSheet(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_GraphicsTarget("ZXCMD_TransformSheet");
  if (!window) return 0;
  // A bare command word, with argc at 1, counts as a dialog request. That sets all, so no sheet
  // name is demanded.
  const int dialog =
      argc <= 1 || UT_TakeFlag("dialog", 1, &argc, argv) || UT_TakeFlag("menu", 1, &argc, argv);
  bool all = dialog != 0;
  char name[1024] = "";
  if (!dialog) {
    all = UT_TakeFlag("all", 1, &argc, argv) != 0;
    if (!all && UT_GetOption("%s", "sheet", 1, name, sizeof name, &argc, argv) != 1) return 0;
  }
  float scale = 0, x = 0, y = 0;
  // Testing for the option first keeps the getter from running for a value nobody gave. Values not
  // obtained go on as null pointers: "-scale 2" alone passes a scale of 2 and null for both
  // offsets.
  const bool hasScale = UT_HasOption("scale", 2, &argc, argv) &&
                        AP_GetScalarArg(window, &scale, "scale", 2, 0.001f, 500000, nullptr,
                                        nullptr, nullptr, 1, &argc, argv);
  const bool hasX = UT_HasOption("xoffset", 1, &argc, argv) &&
                    AP_GetScalarArg(window, &x, "xoffset", 1, -500000, 500000, nullptr, nullptr,
                                    nullptr, 0, &argc, argv);
  const bool hasY = UT_HasOption("yoffset", 1, &argc, argv) &&
                    AP_GetScalarArg(window, &y, "yoffset", 1, -500000, 500000, nullptr, nullptr,
                                    nullptr, 0, &argc, argv);
  if (dialog && AP_GetHostType() == AP_HOST_AUTHOR) return AP_RefreshViewTables(window);
  return AP_TransformSheet(window, all ? "" : name, 0, hasScale ? &scale : nullptr,
                           hasX ? &x : nullptr, hasY ? &y : nullptr, nullptr, nullptr, 1);
}

int ZXCMD_DefineColor(BshContext*, int argc, char** argv) {
  OB_Window* window = ZX_AnyTarget("ZXCMD_DefineColor");
  if (!window) return 0;
  // No colour is defined by this command while the shared colours flag is set.
  if (AP_GetSharedColorsFlag()) return 0;
  char sheetName[1024] = "";
  UT_GetOption("%s", "sheet", 1, sheetName, sizeof sheetName, &argc, argv);
  char colour[256] = "";
  int red = 0, green = 0, blue = 0;
  const char* text = "Define new color";
  // The || chain stops at the first input not obtained, so nothing has been defined when the
  // command returns 0.
  if (!AP_GetStringArg(window, colour, sizeof colour, "name", 1, "Name", text,
                       "DEFINE_NEW_COLOR_NAME", &argc, argv) ||
      !AP_GetIntegerArg(window, &red, "red", 1, 0, 255, "Red value (0 - 255)", text,
                        "DEFINE_NEW_COLOR_VALUE", &argc, argv) ||
      !AP_GetIntegerArg(window, &green, "green", 1, 0, 255, "Green value (0 - 255)", text,
                        "DEFINE_NEW_COLOR_VALUE", &argc, argv) ||
      !AP_GetIntegerArg(window, &blue, "blue", 1, 0, 255, "Blue value (0 - 255)", text,
                        "DEFINE_NEW_COLOR_VALUE", &argc, argv))
    return 0;
  void* container = nullptr;
  if (!*sheetName) {
    AP_GetTargetContainer(window, &container);
    if (!container) {
      AP_ShowMessage(window, "No target sheet found", "Define Color Error", 2);
      return 0;
    }
  } else {
    OB_Sheet* sheet = nullptr;
    if (!AP_FindSheet(window, sheetName, &sheet)) {
      AP_ShowMessage(window, "Specified sheet not found", "Define Color Error", 2);
      return 0;
    }
    container = sheet;
  }
  const int32_t rgb[3] = {red, green, blue};
  // Both definitions are run and stored before they are combined; joining the calls with || would
  // skip the application's colour once the sheet's succeeded. If the container fails and the
  // application takes it, the results are 0 and 1, and the command returns 1.
  const int inContainer = OB_DefineColor(container, colour, rgb) == 0;
  const int inApplication = OB_DefineColor(nullptr, colour, rgb) == 0;
  return inContainer || inApplication ? 1 : 0;
}
