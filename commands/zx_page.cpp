// The page set-up and print commands "setpage", "querypage", "print" and
// "queryprint".

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/ap_coords.h"
#include "app/ap_dialogs.h"
#include "app/ap_pagesetup.h"
#include "app/ap_reply.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_target.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "DID/draw/did_clip.h"
#include "commands/zx_commands.h"
#include "foundation/ut_error.h"
#include "foundation/ut_option.h"
#include "interact/ap_getters.h"
#include "interact/ap_prompt.h"
#include "model/ob_sheet.h"

namespace {

constexpr char kPageError[] = "Page Setup Error";

// Gives the target window only when its mode is 2 to 8 and it has window data; otherwise a
// diagnostic names `handler` and the result is null, which callers turn into a result of 0.
OB_Window* GraphicsTarget(const char* handler) {
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  if (window == nullptr || mode < 2 || mode > 8 || !AP_GetWindowData(window)) {
    UT_Diagnostic("[%s] ***Can't get current target window***\n", handler);
    return nullptr;
  }
  return window;
}

// The result is 0 on every call, so a command can show the message and fail in one return
// statement.
int PageMessage(OB_Window* window, const char* text) {
  AP_ShowMessage(window, text, kPageError, 1);
  return 0;
}

// A real option value: 1 read, 0 absent, -1 present but not a number.
int RealOption(const char* name, int n, float* value, int* argc, char** argv) {
  return UT_GetOption("%f", name, n, value, 0, argc, argv);
}

// Runs a point prompt of the type for up to `count` points; the number of
// points got.
int PromptPoints(OB_Window* window, int type, UT_Point* points, void* userData, int* argc,
                 char** argv) {
  // A context made here for the one prompt goes with it.
  const bool made = !AP_GetPromptContext(window);
  // A context that already exists is used as it is and left in place; `made` remembers which case
  // applies, so the release below matches.
  if (made) AP_InitPromptContext(window);
  PromptContext* context = AP_GetPromptContext(window);
  // The count stays 0 when there is no context, the set-up fails or no points are got, so callers
  // need only compare it with the number they require.
  int count = 0;
  if (context && AP_SetupPrompt(context, type, points, userData) &&
      AP_GetPointArgs(window, argc, argv))
    count = context->PointCount;
  if (made) AP_FreePromptContext(window);
  return count;
}

// The sheet is marked as changed only when one is found, but the redraw happens either way.
void Finish(OB_Window* window) {
  OB_Sheet* sheet = nullptr;
  if (OB_GetTargetSheet(window, &sheet) == 0 && sheet) AP_SheetChanged(sheet, 0x8000000);
  AP_RedrawWindow(window, 1, nullptr, nullptr, 0);
}

// The code is the index into the table, so the order of the names has to follow the paper codes: 0
// gives "A4" and 10 gives "custom".
const char* PaperName(int code) {
  static const char* const names[] = {"A4", "A3", "A2", "A1", "A0",    "A",
                                      "B",  "C",  "D",  "E",  "custom"};
  return code >= 0 && code <= 10 ? names[code] : "unknown";
}

}  // namespace

// Works on a local copy of the page set-up and writes it back only near the end. An early return
// therefore leaves the window's set-up as it was, except on the paths that clear it. The order
// matters: units come before sizes and margins, which are scaled by them, and the page box is
// worked out last from the final paper.
int ZXCMD_SetPage(BshContext*, int argc, char** argv) {
  OB_Window* window = GraphicsTarget("ZXCMD_SetPage");
  if (window == nullptr) return 0;
  if (!AP_WindowHasSheet(window)) return 0;
  if (argc <= 1 || UT_TakeFlag("dialog", 1, &argc, argv)) {
    AP_RunPageWizard(window);
    AP_UpdateMenus(window);
    return 0;
  }
  if (UT_TakeFlag("none", 1, &argc, argv)) {
    AP_ClearPageSetup(window, 1);
    return 0;
  }
  AP_PageSetup page{};
  AP_CopyPageSetup(window, &page, 1);
  const float inch = 25.4f;
  bool pageChanged = false, orientationChanged = false, marginsChanged = false;

  // With neither flag the current orientation stays, and repeating the current one does not count
  // as a change.
  int orientation = page.Orientation;
  if (UT_TakeFlag("landscape", 2, &argc, argv))
    orientation = 1;
  else if (UT_TakeFlag("portrait", 1, &argc, argv))
    orientation = 0;
  if (orientation != page.Orientation) {
    page.Orientation = orientation;
    pageChanged = orientationChanged = true;
  }

  char word[256] = "";
  // Any leading part of a unit name with at least two letters is accepted, so "mi" and "inch" both
  // work. Other words leave the units unchanged.
  if (UT_GetOption("%s", "units", 1, word, sizeof word, &argc, argv) == 1 &&
      std::strlen(word) >= 2) {
    if (std::strncmp("millimeters", word, std::strlen(word)) == 0)
      page.OutputUnits = 1;
    else if (std::strncmp("inches", word, std::strlen(word)) == 0)
      page.OutputUnits = 0;
  }
  // Paper sizes and margins are held in millimetres whatever the output units are: a width of 8.5
  // in inches is stored as 215.9.
  const float unit = page.OutputUnits == 0 ? inch : 1.0f;

  bool sizeGiven = false;
  if (UT_GetOption("%s", "size", 2, word, sizeof word, &argc, argv) == 1) {
    AP_SetPaperByName(word, &page);
    pageChanged = sizeGiven = true;
  }
  float height = 0, width = 0;
  const int gotHeight = RealOption("height", 1, &height, &argc, argv);
  // Written as a negated test so that NaN is refused along with zero and negative values.
  if (gotHeight != 0 && !(height > 0)) return PageMessage(window, "Invalid page height");
  const int gotWidth = RealOption("width", 1, &width, &argc, argv);
  if (gotWidth != 0 && !(width > 0)) return PageMessage(window, "Invalid page width");
  // Noted before the width and height are applied, because they overwrite PaperCode.
  const bool unnamed = sizeGiven && page.PaperCode == AP_PAPER_UNNAMED;
  // Compared in millimetres; a width equal to the present one keeps the paper code, so a named
  // paper keeps its name.
  if (gotWidth == 1 && width * unit != page.PaperWidth) {
    page.PaperWidth = width * unit;
    page.PaperCode = AP_PAPER_OTHER;
    pageChanged = true;
  }
  if (gotHeight == 1 && height * unit != page.PaperHeight) {
    page.PaperHeight = height * unit;
    page.PaperCode = AP_PAPER_OTHER;
    pageChanged = true;
  }
  // A size word that left the paper unnamed brings no dimensions to rely on, so both width and
  // height must be given; otherwise the set-up is cleared.
  if (unnamed) {
    if (gotWidth != 1 || gotHeight != 1) {
      AP_ClearPageSetup(window, 1);
      return PageMessage(window, "Invalid page size");
    }
    page.PaperCode = AP_PAPER_OTHER;
  }
  // Decides whether the sides are swapped. A portrait 210 by 297 page turned with -landscape
  // becomes 297 by 210. Turning a landscape page to portrait together with a new size needs no
  // swap, since that size already arrives portrait.
  const bool newSize = sizeGiven || (gotWidth == 1 && gotHeight == 1);
  // Sizes are given portrait; a landscape page keeps the longer side across.
  if ((page.Orientation == 1 && newSize) || (orientationChanged && !newSize)) {
    const float w = page.PaperWidth;
    page.PaperWidth = page.PaperHeight;
    page.PaperHeight = w;
  }

  float margin = 0;
  // A common margin takes precedence; the four single options are read only without it.
  if (RealOption("margin", 1, &margin, &argc, argv) == 1) {
    for (float& m : page.Margins) m = margin * unit;
    marginsChanged = true;
  } else {
    // The order is that of page.Margins: left, right, top, bottom. ZXCMD_QueryPage reads them by
    // the same indexes.
    static const char* const names[] = {"leftmargin", "rightmargin", "topmargin", "bottommargin"};
    for (int i = 0; i < 4; ++i) {
      if (RealOption(names[i], 1, &margin, &argc, argv) == 1 && margin * unit != page.Margins[i]) {
        page.Margins[i] = margin * unit;
        marginsChanged = true;
      }
    }
  }
  // Checked only now because the test needs the final paper size as well as the final margins.
  if (!AP_MarginsValid(&page)) {
    AP_ClearPageSetup(window, 1);
    return PageMessage(window, "Invalid page margins");
  }

  bool cornersRequest = false, fitRequest = false, scaleRequest = false;
  float scale = 0;
  // The first of corners, fit and scale that is found wins, and the later ones are not read. Each
  // sets LayoutMode to its own value, so at most one placement branch below can match.
  if (UT_TakeFlag("corners", 2, &argc, argv)) {
    page.LayoutMode = 1;
    cornersRequest = true;
  } else if (UT_TakeFlag("fit", 1, &argc, argv)) {
    page.LayoutMode = 0;
    fitRequest = true;
  } else if (const int got = RealOption("scale", 2, &scale, &argc, argv); got != 0) {
    if (!(scale > 0)) return PageMessage(window, "Invalid output scale");
    page.LayoutMode = 2;
    page.Scale = scale;
    scaleRequest = true;
  }

  // A changed page without an explicit request repeats the placement of its stored mode, so modes
  // 1 and 2 prompt for points again.
  if (scaleRequest || (pageChanged && page.LayoutMode == 2)) {
    if (!(page.Scale > 0)) return PageMessage(window, "Invalid output scale");
    const float k = page.OutputUnits == 0 ? AP_MM_TO_INCH : 1.0f;
    // The paper and margins at drawing scale, in the order width, height, left, bottom, right,
    // top. In millimetres, paper 210 wide at a scale of 0.5 covers 420 drawing units.
    float size[6] = {page.PaperWidth / page.Scale * k, page.PaperHeight / page.Scale * k,
                     page.Margins[0] / page.Scale * k, page.Margins[3] / page.Scale * k,
                     page.Margins[1] / page.Scale * k, page.Margins[2] / page.Scale * k};
    UT_Point centre[2]{};
    if (PromptPoints(window, 63, centre, size, &argc, argv) < 1) return 0;
    // PageBox holds the lower x and y, then the upper x and y. A 420 by 594 page centred on (100,
    // 100) runs from (-110, -197) to (310, 397).
    page.PageBox[0] = centre[0].x - size[0] / 2;
    page.PageBox[1] = centre[0].y - size[1] / 2;
    page.PageBox[2] = centre[0].x + size[0] / 2;
    page.PageBox[3] = centre[0].y + size[1] / 2;
    page.Active = 1;
    AP_RecomputeDrawingBox(&page);
  } else if (cornersRequest || (pageChanged && page.LayoutMode == 1)) {
    // Height over width of the paper, handed to the prompt; 1 stands in when the width is not
    // positive, which avoids a division by zero.
    float aspect = page.PaperWidth > 0 ? page.PaperHeight / page.PaperWidth : 1.0f;
    UT_Point corners[3]{};
    if (PromptPoints(window, 19, corners, &aspect, &argc, argv) < 2) return 0;
    // The two corners may be picked in any order, so they are sorted into lower and upper values.
    page.PageBox[0] = std::fmin(corners[0].x, corners[1].x);
    page.PageBox[1] = std::fmin(corners[0].y, corners[1].y);
    page.PageBox[2] = std::fmax(corners[0].x, corners[1].x);
    page.PageBox[3] = std::fmax(corners[0].y, corners[1].y);
    // A box without width would make the scale below divide by zero, and one without height holds
    // no page.
    if (!(page.PageBox[2] > page.PageBox[0]) || !(page.PageBox[3] > page.PageBox[1])) {
      AP_ClearPageSetup(window, 1);
      return 0;
    }
    // The reverse of the scale branch, taken from the widths alone: paper 210 wide over a box 420
    // wide gives 0.5.
    double s = page.PaperWidth / (double(page.PageBox[2]) - page.PageBox[0]);
    if (page.OutputUnits == 0) s *= AP_MM_TO_INCH;
    page.Scale = static_cast<float>(s);
    page.Active = 1;
    AP_RecomputeDrawingBox(&page);
  } else if (fitRequest || (pageChanged && page.LayoutMode == 0)) {
    if (!AP_ComputePageLayout(window, &page, 0, nullptr))
      return PageMessage(window, "Unable to fit page");
    page.Active = 1;
  } else if (marginsChanged && page.Active) {
    // With new margins only, the page box and scale stay and just the drawing box inside is
    // renewed. An inactive page simply stores the margins.
    AP_RecomputeDrawingBox(&page);
  }
  // The last argument gives the direction: 1 read the window's set-up into the copy, 0 stores the
  // copy in the window.
  AP_CopyPageSetup(window, &page, 0);
  AP_UpdateMenus(window);
  Finish(window);
  return 1;
}

// Replies go out in the order of the tests below, not in the order the options were typed.
int ZXCMD_QueryPage(BshContext*, int argc, char** argv) {
  AP_ClearCaptureBuffers();
  OB_Window* window = GraphicsTarget("ZXCMD_QueryPage");
  if (window == nullptr) return 0;
  const AP_PageSetup* page = AP_GetPageSetup(window);
  AP_WindowData* data = AP_GetWindowData(window);
  // Answered before the test for an active page, so the clip box can be asked for without a page
  // set-up. No drawing context or no clip gives four zeros.
  if (UT_TakeFlag("clip", 2, &argc, argv)) {
    float box[4] = {0, 0, 0, 0};
    if (data->DrawingContext && DID_GetClipBox(data->DrawingContext, box)) {
      UT_Point a{box[0], box[1]}, b{box[2], box[3]};
      AP_ConvertUserPoint(window, &a, 1);
      AP_ConvertUserPoint(window, &b, 1);
      AP_ReplyBox(window, a.x, a.y, b.x, b.y);
    } else {
      AP_ReplyBox(window, 0, 0, 0, 0);
    }
  }
  // Ends the command at once; further options are not answered.
  if (UT_TakeFlag("defined", 1, &argc, argv)) {
    AP_ReplyString(window, page->Active ? "defined" : "undefined");
    return 1;
  }
  if (!page->Active) return 0;
  const float out = page->OutputUnits == 0 ? AP_MM_TO_INCH : 1.0f;
  const bool landscape = page->Orientation == 1;
  if (UT_TakeFlag("size", 2, &argc, argv)) AP_ReplyString(window, PaperName(page->PaperCode));
  if (UT_TakeFlag("units", 1, &argc, argv))
    AP_ReplyString(window, page->OutputUnits == 1 ? "millimeters" : "inches");
  // A landscape page is stored with its sides swapped, so they are swapped back here: 297 by 210
  // replies width 210 and height 297, the form in which ZXCMD_SetPage takes sizes.
  if (UT_TakeFlag("width", 1, &argc, argv))
    AP_ReplySingle(window, (landscape ? page->PaperHeight : page->PaperWidth) * out);
  if (UT_TakeFlag("height", 1, &argc, argv))
    AP_ReplySingle(window, (landscape ? page->PaperWidth : page->PaperHeight) * out);
  if (UT_TakeFlag("orientation", 1, &argc, argv))
    AP_ReplyString(window, landscape ? "landscape" : "portrait");
  if (UT_TakeFlag("mode", 1, &argc, argv)) {
    static const char* const modes[] = {"fit", "corners", "scale"};
    const int m = page->LayoutMode;
    AP_ReplyString(window, m >= 0 && m <= 2 ? modes[m] : "");
  }
  static const char* const margins[] = {"leftmargin", "rightmargin", "topmargin", "bottommargin"};
  for (int i = 0; i < 4; ++i)
    if (UT_TakeFlag(margins[i], 1, &argc, argv)) AP_ReplySingle(window, page->Margins[i] * out);
  // The page box is in drawing units, so unlike the paper sizes it is replied without the output
  // factor.
  if (UT_TakeFlag("corners", 2, &argc, argv))
    AP_ReplyBox(window, page->PageBox[0], page->PageBox[1], page->PageBox[2], page->PageBox[3]);
  if (UT_TakeFlag("scale", 2, &argc, argv)) AP_ReplySingle(window, page->Scale);
  return 1;
}

// Fills the window's print settings from the options, prints, and clears them again, so that they
// hold for one call. A window without a sheet gives 0 unless -setup was asked for.
int ZXCMD_Print(BshContext*, int argc, char** argv) {
  OB_Window* window = nullptr;
  AP_GetTargetWindow(&window, nullptr);
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (data == nullptr) {
    UT_Diagnostic("[ZXCMD_Print] Error: No target window found.\n");
    return 0;
  }
  AP_PrintSettings& print = data->Print;
  // A margin of -1 marks that none was given, since 0 is a value the user may ask for. Area itself
  // is left alone; AreaSet tells whether it counts.
  auto reset = [&print] {
    print.AreaSet = 0;
    print.VisibleArea = 0;
    print.Margin = -1.0f;
    print.Printer[0] = '\0';
  };
  reset();
  int result = 0;
  if (UT_TakeFlag("setup", 1, &argc, argv)) {
    result = AP_PrinterSetup(window, 1);
  } else if (AP_WindowHasSheet(window)) {
    float margin = 0;
    if (RealOption("margin", 1, &margin, &argc, argv) == 1)
      print.Margin = AP_GetCoordinateSystem() == 2 ? margin : margin * 25.4f;
    if (UT_TakeFlag("window", 1, &argc, argv)) {
      print.VisibleArea = 1;
    } else {
      static const char* const names[] = {"llx", "lly", "urx", "ury"};
      // Reading stops at the first missing value, and the area counts only when all four were
      // read.
      int got = 0;
      while (got < 4 && RealOption(names[got], 3, &print.Area[got], &argc, argv) == 1) ++got;
      print.AreaSet = got == 4;
    }
    // Copied with a bound, so a name longer than the settings field is cut and still ends with a
    // null.
    char printer[AP_PRINTER_NAME_TEXT] = "";
    if (UT_GetOption("%s", "printer", 1, printer, sizeof printer, &argc, argv) == 1)
      std::snprintf(print.Printer, sizeof print.Printer, "%s", printer);
    const int dialog = UT_TakeFlag("dialog", 1, &argc, argv);
    result = AP_PrintWindow(window, dialog);
  }
  reset();
  return result;
}

// Gives 1 once a graphics window is found, even when no option asked for a reply.
int ZXCMD_QueryPrint(BshContext*, int argc, char** argv) {
  AP_ClearCaptureBuffers();
  OB_Window* window = nullptr;
  const int mode = AP_GetTargetWindow(&window, nullptr);
  AP_WindowData* data = window ? AP_GetWindowData(window) : nullptr;
  if (data == nullptr || mode < 2 || mode > 8) {
    UT_Diagnostic("[ZXCMD_QueryPrint] ***Can't get current target window***\n");
    return 0;
  }
  // An orientation code of 0 makes the printer set-up run before anything is replied; if the code
  // is still 0 afterwards, the reply is "unknown".
  if (data->Print.OrientationCode == 0) AP_PrinterSetup(window, 0);
  const AP_PrintSettings& p = data->Print;
  if (UT_TakeFlag("orientation", 1, &argc, argv)) {
    AP_ReplyString(window, p.OrientationCode == 1   ? "portrait"
                           : p.OrientationCode == 2 ? "landscape"
                                                    : "unknown");
  }
  // The size goes out first, followed by its unit; a PaperUnit other than 1 or 2 adds no unit
  // word.
  if (UT_TakeFlag("papersize", 2, &argc, argv)) {
    AP_ReplyPoint(window, p.PaperWidth, p.PaperHeight);
    if (p.PaperUnit == 1)
      AP_ReplyString(window, "inches");
    else if (p.PaperUnit == 2)
      AP_ReplyString(window, "millimeters");
  }
  if (UT_TakeFlag("formname", 1, &argc, argv)) AP_ReplyString(window, p.FormName);
  if (UT_TakeFlag("printer", 2, &argc, argv)) AP_ReplyString(window, p.DeviceName);
  return 1;
}
