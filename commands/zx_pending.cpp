// The handlers whose commands are still to be built, in their least honest
// form: each says so on standard output in the handlers' diagnostic form and
// fails (0). The comment above each family names the commands that replace
// them.

#include <cstdio>

#include "commands/zx_commands.h"

namespace {

int NotBuilt(const char* handler) {
  std::printf("[%s] ***Command not available yet***\n", handler);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int ZXCMD_NoOp(BshContext*, int, char**) {
  return 1;
}

// Replaced by the saving and closing commands.
int RTCMD_CloseSheet(BshContext*, int, char**) {
  return NotBuilt("RTCMD_CloseSheet");
}
int ZXCMD_CloseWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_CloseWindow");
}
int ZXCMD_SaveRedlining(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SaveRedlining");
}
int ZXCMD_SaveSingleCgm(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SaveSingleCgm");
}
int ZXCMD_SaveWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SaveWindow");
}

// Replaced by the view and magnifier commands.
int ZXCMD_BoxVis(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_BoxVis");
}
int ZXCMD_OpenMagnifier(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_OpenMagnifier");
}
int ZXCMD_RotateWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_RotateWindow");
}
int ZXCMD_SetDisplay(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetDisplay");
}
int ZXCMD_TransformView(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_TransformView");
}
// Replaced by the window commands.
int ZXCMD_HideWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_HideWindow");
}
int ZXCMD_IconifyWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_IconifyWindow");
}
int ZXCMD_MoveWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_MoveWindow");
}
int ZXCMD_ResizeWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ResizeWindow");
}
int ZXCMD_SetBackground(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetBackground");
}
int ZXCMD_SetBusyCursor(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetBusyCursor");
}
int ZXCMD_SetCursor(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetCursor");
}
int ZXCMD_SetWindowTitle(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetWindowTitle");
}
int ZXCMD_ShowWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ShowWindow");
}
int ZXCMD_TargetWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_TargetWindow");
}
int ZXCMD_ToggleWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ToggleWindow");
}
int ZXCMD_UnIconifyWindow(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_UnIconifyWindow");
}

// Replaced by the sheet and colour commands.
int ZXCMD_ChangeSheet(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ChangeSheet");
}
int ZXCMD_ColorSheet(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ColorSheet");
}
int ZXCMD_DefineColor(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DefineColor");
}
int ZXCMD_HideSheet(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_HideSheet");
}
int ZXCMD_ShowSheet(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ShowSheet");
}
int ZXCMD_TransformSheet(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_TransformSheet");
}

// Replaced by the hotspot, highlight, link and group-action commands.
int ZXCMD_ActivateHotspot(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ActivateHotspot");
}
int ZXCMD_Animate(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Animate");
}
int ZXCMD_DeactivateHotspot(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DeactivateHotspot");
}
int ZXCMD_DisplayVideo(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DisplayVideo");
}
int ZXCMD_Execute(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Execute");
}
int ZXCMD_ExecuteLink(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ExecuteLink");
}
int ZXCMD_Export(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Export");
}
int ZXCMD_Highlight(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Highlight");
}
int ZXCMD_HighlightHotspot(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_HighlightHotspot");
}
int ZXCMD_Popup(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Popup");
}
int ZXCMD_UnHighlightHotspot(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_UnHighlightHotspot");
}

// Replaced by the group editing commands.
int ZXCMD_ChangeGroup(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ChangeGroup");
}
int ZXCMD_CreateGroup(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_CreateGroup");
}
int ZXCMD_DeleteGroup(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DeleteGroup");
}

// Replaced by the query and point-prompt commands.
int ZXCMD_PromptLocation(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_PromptLocation");
}
int ZXCMD_PromptVector(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_PromptVector");
}
int ZXCMD_QueryAction(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryAction");
}
int ZXCMD_QueryBuffer(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryBuffer");
}
int ZXCMD_QueryColorNames(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryColorNames");
}
int ZXCMD_QueryColorRgb(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryColorRgb");
}
int ZXCMD_QueryCount(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryCount");
}
int ZXCMD_QueryDisplayCenter(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryDisplayCenter");
}
int ZXCMD_QueryDisplayWidth(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryDisplayWidth");
}
int ZXCMD_QueryGroup(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryGroup");
}
int ZXCMD_QueryHotspots(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryHotspots");
}
int ZXCMD_QueryLinks(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryLinks");
}
int ZXCMD_QueryList(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryList");
}
int ZXCMD_QueryLocation(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryLocation");
}
int ZXCMD_QueryPixelHeight(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryPixelHeight");
}
int ZXCMD_QueryPixelWidth(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryPixelWidth");
}
int ZXCMD_QuerySheet(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QuerySheet");
}
int ZXCMD_QuerySheets(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QuerySheets");
}
int ZXCMD_QuerySymbolNames(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QuerySymbolNames");
}
int ZXCMD_QueryTargetSheet(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryTargetSheet");
}
int ZXCMD_QueryWindowId(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryWindowId");
}
int ZXCMD_QueryWindows(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryWindows");
}
int ZXCMD_QueryZoomBox(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryZoomBox");
}
int ZXCMD_QueryZoomFactor(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryZoomFactor");
}
int ZXCMD_QueryZoomIncrement(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryZoomIncrement");
}

// Replaced by the preference and default-property commands.
int ZXCMD_ChangePreference(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ChangePreference");
}
int ZXCMD_QueryPreference(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryPreference");
}
int ZXCMD_SetBrowse(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetBrowse");
}
int ZXCMD_SetRedlineProperty(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetRedlineProperty");
}
int ZXCMD_SetProperty(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetProperty");
}

// Replaced by the page set-up and print commands.
int ZXCMD_Print(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Print");
}
int ZXCMD_QueryPage(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryPage");
}
int ZXCMD_QueryPrint(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_QueryPrint");
}
int ZXCMD_SetPage(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetPage");
}

// Replaced by the buffer, list, tip, timer, link and exit commands.
int ZXCMD_About(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_About");
}
int ZXCMD_AppendBuffer(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AppendBuffer");
}
int ZXCMD_BlockBegin(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_BlockBegin");
}
int ZXCMD_ChangeList(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ChangeList");
}
int ZXCMD_ClearBuffer(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_ClearBuffer");
}
int ZXCMD_DefineList(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DefineList");
}
int ZXCMD_DeleteList(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DeleteList");
}
int ZXCMD_DisplayUsertip(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_DisplayUsertip");
}
int ZXCMD_EraseUsertip(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_EraseUsertip");
}
int RTCMD_OpenLibrary(BshContext*, int, char**) {
  return NotBuilt("RTCMD_OpenLibrary");
}
int ZXCMD_SaveCursorPosition(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SaveCursorPosition");
}
int ZXCMD_SendToApi(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SendToApi");
}
int ZXCMD_SetSeparator(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetSeparator");
}
int ZXCMD_SetMenu(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SetMenu");
}
int ZXCMD_SysClipboard(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SysClipboard");
}
int ZXCMD_Timer(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_Timer");
}
int ZXCMD_OpenUrl(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_OpenUrl");
}

// Replaced by the selection, mark-up and delete commands.
int ZXCMD_AddCallout(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddCallout");
}
int ZXCMD_AddCircle(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddCircle");
}
int ZXCMD_AddLine(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddLine");
}
int ZXCMD_AddPolyline(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddPolyline");
}
int ZXCMD_AddRectangle(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddRectangle");
}
int ZXCMD_AddText(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_AddText");
}
int RTCMD_Delete(BshContext*, int, char**) {
  return NotBuilt("RTCMD_Delete");
}
int ZXCMD_SelectProperty(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_SelectProperty");
}
int RTCMD_SetObject(BshContext*, int, char**) {
  return NotBuilt("RTCMD_SetObject");
}
int ZXCMD_UnselectProperty(BshContext*, int, char**) {
  return NotBuilt("ZXCMD_UnselectProperty");
}

// Replaced by the object query and change commands.
int ACMD_ChangeObject(BshContext*, int, char**) {
  return NotBuilt("ACMD_ChangeObject");
}
int ACMD_QueryObject(BshContext*, int, char**) {
  return NotBuilt("ACMD_QueryObject");
}
