// The moving-picture commands: displayvideo (plays a clip in a group's box)
// and animate (moves sheets or groups along a path of offsets).
#include <cstdio>
#include <string>
#include <vector>

#include "app/ap_animate.h"
#include "app/ap_video.h"
#include "commands/zx_commands.h"
#include "commands/zx_group_select.h"
#include "foundation/ut_error.h"
#include "foundation/ut_namedlist.h"
#include "foundation/ut_option.h"
#include "foundation/wsys.h"
#include "interact/ap_getters.h"
#include "app/ap_coords.h"

namespace {

constexpr size_t kName = 256;
constexpr size_t kPath = 1024;
constexpr float kOffsetLimit = 500000.0f;

void Diagnostic(const char* handler, const char* text) {
  UT_Diagnostic("[%s] %s\n", handler, text);
}

// The elements of a named list as owned texts; false when the list does not
// exist or is empty.
bool ListCopy(const char* name, std::vector<std::string>& out) {
  const char** elements = nullptr;
  if (UT_GetNamedListElements(name, &elements) != 0 || elements == nullptr) return false;
  for (const char** e = elements; *e != nullptr; ++e) out.emplace_back(*e);
  UT_FreeNameArray(&elements);
  return !out.empty();
}

// Null-ended pointers into the texts.
std::vector<const char*> NullEnded(const std::vector<std::string>& texts) {
  std::vector<const char*> out;
  for (const std::string& t : texts) out.push_back(t.c_str());
  out.push_back(nullptr);
  return out;
}

// Reads pairs of one offset form while both values of a pair come; false
// when a value is no number or lies outside the accepted range.
bool ReadPairs(OB_Window* window, const char* xName, const char* yName, int n,
               std::vector<UT_Point>& pairs, int* argc, char** argv) {
  while (pairs.size() < AP_ANIMATE_MAX_MOVES) {
    float x = 0, y = 0;
    const int gotX =
        AP_TakeScalarOption(window, &x, xName, n, -kOffsetLimit, kOffsetLimit, 1, argc, argv);
    if (gotX == -1) return false;
    const int gotY =
        AP_TakeScalarOption(window, &y, yName, n, -kOffsetLimit, kOffsetLimit, 1, argc, argv);
    if (gotY == -1) return false;
    if (gotX != 1 || gotY != 1) break;
    pairs.push_back(UT_Point{x, y});
  }
  return true;
}

}  // namespace

int ZXCMD_DisplayVideo(BshContext*, int argc, char** argv) {
  static const char* const kHandler = "ZXCMD_DisplayVideo";
  OB_Window* window = ZX_GraphicsTarget(kHandler, nullptr, nullptr);
  if (window == nullptr) return 0;
  char sheet[kName] = "", group[kName] = "", path[kPath] = "";
  if (UT_GetOption("%s", "sheet", 1, sheet, sizeof sheet, &argc, argv) != 1) {
    Diagnostic(kHandler, "***Expected '-sheet' option for 'displayvideo' command***");
    return 0;
  }
  if (UT_GetOption("%s", "group", 1, group, sizeof group, &argc, argv) != 1 &&
      UT_GetOption("%s", "hotspot", 1, group, sizeof group, &argc, argv) != 1) {
    Diagnostic(kHandler, "***Expected '-group' option for 'displayvideo' command***");
    return 0;
  }
  if (UT_GetOption("%s", "file", 3, path, sizeof path, &argc, argv) != 1) {
    Diagnostic(kHandler, "***Expected '-file' option for 'displayvideo' command***");
    return 0;
  }
  const int fit = UT_TakeFlag("fit", 3, &argc, argv) ? 1 : 0;
  // The player's own result: a clip that failed or stopped is no success.
  return AP_DisplayVideo(window, sheet, group, path, VID_DITHER_GRAY, fit);
}

int ZXCMD_Animate(BshContext*, int argc, char** argv) {
  static const char* const kHandler = "ZXCMD_Animate";
  OB_Window* window = ZX_GraphicsTarget(kHandler, nullptr, nullptr);
  if (window == nullptr) return 0;
  char name[kName] = "";

  // Sheets.
  const int allSheets = UT_HasOption("all", 1, &argc, argv) ? 1 : 0;
  std::vector<std::string> sheetNames;
  if (!allSheets) {
    if (UT_GetOption("%s", "list", 1, name, sizeof name, &argc, argv) == 1) {
      if (!ListCopy(name, sheetNames)) return 0;
    } else {
      while (sheetNames.size() < AP_ANIMATE_MAX_MOVES &&
             UT_GetOption("%s", "sheet", 1, name, sizeof name, &argc, argv) == 1)
        sheetNames.emplace_back(name);
    }
  }

  // Groups.
  const int allGroups = UT_TakeFlag("groupall", 6, &argc, argv) ? 1 : 0;
  std::vector<std::string> groupNames;
  if (!allGroups) {
    if (UT_GetOption("%s", "grouplist", 6, name, sizeof name, &argc, argv) == 1) {
      if (!ListCopy(name, groupNames)) return 0;
    } else if (UT_GetOption("%s", "group", 1, name, sizeof name, &argc, argv) == 1) {
      groupNames.emplace_back(name);
    }
  }

  // Offsets: one form only.
  std::vector<UT_Point> absolute, relative;
  // A refused offset was named in its message box.
  if (!ReadPairs(window, "xoffset", "yoffset", 1, absolute, &argc, argv) ||
      !ReadPairs(window, "rxoffset", "ryoffset", 2, relative, &argc, argv)) {
    Diagnostic(kHandler, "***Offset out of range***");
    return 0;
  }
  if (absolute.empty() == relative.empty()) return 0;
  const bool isRelative = !relative.empty();
  std::vector<UT_Point>& moves = isRelative ? relative : absolute;
  for (UT_Point& p : moves) {
    if (isRelative) {
      AP_ConvertUserLength(window, &p.x, 0);
      AP_ConvertUserLength(window, &p.y, 0);
    } else {
      AP_ConvertUserPoint(window, &p, 0);
    }
  }

  // A duration out of range is refused with the range message; a very short
  // one still takes a tenth of a second.
  float duration = 2.0f;
  if (AP_TakeScalarOption(window, &duration, "duration", 1, 0, 20, 1, &argc, argv) == -1) return 0;
  if (!(duration > 0.1f)) duration = 0.1f;

  const std::vector<const char*> sheets = NullEnded(sheetNames);
  const std::vector<const char*> groups = NullEnded(groupNames);
  return AP_AnimateGroups(window, allSheets || sheetNames.empty() ? nullptr : sheets.data(),
                          allSheets, groupNames.empty() ? nullptr : groups.data(), allGroups,
                          duration, moves.data(), static_cast<int>(moves.size()),
                          isRelative ? 1 : 0);
}
