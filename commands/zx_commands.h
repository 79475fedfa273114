// The command table: the 120 command words of the command language with
// their handlers, in the fixed order that also numbers their script routines
// (row i: function 2i + 1, statement 2i + 2), and the trust each word needs.
// Handlers take (context, argc, argv): argv[0] is the word, argv[argc] null;
// the words belong to the caller; context may be null. They return 1 when
// done and 0 when not.
#pragma once

#include "bsh/bsh.h"

enum { ZX_COMMAND_COUNT = 120 };

// The rows, then an end row {null, null, -1}.
extern const ZXCommandEntry ZX_CommandTable[ZX_COMMAND_COUNT + 1];

// Does nothing and returns 1 ("zerix_test").
int ZXCMD_NoOp(BshContext* context, int argc, char** argv);

// The file-opening commands.
int ZXCMD_OpenRedlines(BshContext* context, int argc, char** argv);
int RTCMD_OpenCgm(BshContext* context, int argc, char** argv);
int ZXCMD_OpenComposite(BshContext* context, int argc, char** argv);
int ZXCMD_OpenFileCommand(BshContext* context, int argc, char** argv);
int ZXCMD_OpenRemoteWindow(BshContext* context, int argc, char** argv);
int ZXCMD_OpenWindow(BshContext* context, int argc, char** argv);

// The saving and closing commands.
int RTCMD_CloseSheet(BshContext* context, int argc, char** argv);
int ZXCMD_CloseWindow(BshContext* context, int argc, char** argv);
int ZXCMD_SaveRedlining(BshContext* context, int argc, char** argv);
int ZXCMD_SaveSingleCgm(BshContext* context, int argc, char** argv);
int ZXCMD_SaveWindow(BshContext* context, int argc, char** argv);

// The view and magnifier commands.
int ZXCMD_BoxVis(BshContext* context, int argc, char** argv);
int ZXCMD_DisplayWindow(BshContext* context, int argc, char** argv);
int ZXCMD_OpenMagnifier(BshContext* context, int argc, char** argv);
int ZXCMD_Pan(BshContext* context, int argc, char** argv);
int ZXCMD_RotateWindow(BshContext* context, int argc, char** argv);
int ZXCMD_SetDisplay(BshContext* context, int argc, char** argv);
int ZXCMD_SetMagnifier(BshContext* context, int argc, char** argv);
int ZXCMD_TransformView(BshContext* context, int argc, char** argv);
int ZXCMD_Zoom(BshContext* context, int argc, char** argv);

// The window commands.
int ZXCMD_HideWindow(BshContext* context, int argc, char** argv);
int ZXCMD_IconifyWindow(BshContext* context, int argc, char** argv);
int ZXCMD_MoveWindow(BshContext* context, int argc, char** argv);
int ZXCMD_ResizeWindow(BshContext* context, int argc, char** argv);
int ZXCMD_SetBackground(BshContext* context, int argc, char** argv);
int ZXCMD_SetBusyCursor(BshContext* context, int argc, char** argv);
int ZXCMD_SetCursor(BshContext* context, int argc, char** argv);
int ZXCMD_SetWindowTitle(BshContext* context, int argc, char** argv);
int ZXCMD_ShowWindow(BshContext* context, int argc, char** argv);
int ZXCMD_TargetWindow(BshContext* context, int argc, char** argv);
int ZXCMD_ToggleWindow(BshContext* context, int argc, char** argv);
int ZXCMD_UnIconifyWindow(BshContext* context, int argc, char** argv);

// The sheet and colour commands.
int ZXCMD_ChangeSheet(BshContext* context, int argc, char** argv);
int ZXCMD_ColorSheet(BshContext* context, int argc, char** argv);
int ZXCMD_DefineColor(BshContext* context, int argc, char** argv);
int ZXCMD_HideSheet(BshContext* context, int argc, char** argv);
int ZXCMD_ShowSheet(BshContext* context, int argc, char** argv);
int ZXCMD_TransformSheet(BshContext* context, int argc, char** argv);

// The hotspot, highlight, link and group-action commands.
int ZXCMD_ActivateHotspot(BshContext* context, int argc, char** argv);
int ZXCMD_Animate(BshContext* context, int argc, char** argv);
int ZXCMD_DeactivateHotspot(BshContext* context, int argc, char** argv);
int ZXCMD_DisplayVideo(BshContext* context, int argc, char** argv);
int ZXCMD_Execute(BshContext* context, int argc, char** argv);
int ZXCMD_ExecuteLink(BshContext* context, int argc, char** argv);
int ZXCMD_Export(BshContext* context, int argc, char** argv);
int ZXCMD_Highlight(BshContext* context, int argc, char** argv);
int ZXCMD_HighlightHotspot(BshContext* context, int argc, char** argv);
int ZXCMD_Popup(BshContext* context, int argc, char** argv);
int ZXCMD_UnHighlightHotspot(BshContext* context, int argc, char** argv);

// The group editing commands.
int ZXCMD_ChangeGroup(BshContext* context, int argc, char** argv);
int ZXCMD_CreateGroup(BshContext* context, int argc, char** argv);
int ZXCMD_DeleteGroup(BshContext* context, int argc, char** argv);

// The query and point-prompt commands.
int ZXCMD_PromptLocation(BshContext* context, int argc, char** argv);
int ZXCMD_PromptVector(BshContext* context, int argc, char** argv);
int ZXCMD_QueryAction(BshContext* context, int argc, char** argv);
int ZXCMD_QueryBuffer(BshContext* context, int argc, char** argv);
int ZXCMD_QueryColorNames(BshContext* context, int argc, char** argv);
int ZXCMD_QueryColorRgb(BshContext* context, int argc, char** argv);
int ZXCMD_QueryCount(BshContext* context, int argc, char** argv);
int ZXCMD_QueryDisplayCenter(BshContext* context, int argc, char** argv);
int ZXCMD_QueryDisplayWidth(BshContext* context, int argc, char** argv);
int ZXCMD_QueryGroup(BshContext* context, int argc, char** argv);
int ZXCMD_QueryHotspots(BshContext* context, int argc, char** argv);
int ZXCMD_QueryLinks(BshContext* context, int argc, char** argv);
int ZXCMD_QueryList(BshContext* context, int argc, char** argv);
int ZXCMD_QueryLocation(BshContext* context, int argc, char** argv);
int ZXCMD_QueryPixelHeight(BshContext* context, int argc, char** argv);
int ZXCMD_QueryPixelWidth(BshContext* context, int argc, char** argv);
int ZXCMD_QuerySheet(BshContext* context, int argc, char** argv);
int ZXCMD_QuerySheets(BshContext* context, int argc, char** argv);
int ZXCMD_QuerySymbolNames(BshContext* context, int argc, char** argv);
int ZXCMD_QueryTargetSheet(BshContext* context, int argc, char** argv);
int ZXCMD_QueryTargetWindow(BshContext* context, int argc, char** argv);
int ZXCMD_QueryWindowId(BshContext* context, int argc, char** argv);
int ZXCMD_QueryWindows(BshContext* context, int argc, char** argv);
int ZXCMD_QueryZoomBox(BshContext* context, int argc, char** argv);
int ZXCMD_QueryZoomFactor(BshContext* context, int argc, char** argv);
int ZXCMD_QueryZoomIncrement(BshContext* context, int argc, char** argv);

// The preference and default-property commands.
int ZXCMD_ChangePreference(BshContext* context, int argc, char** argv);
int ZXCMD_QueryPreference(BshContext* context, int argc, char** argv);
int ZXCMD_SetBrowse(BshContext* context, int argc, char** argv);
int ZXCMD_SetRedlineProperty(BshContext* context, int argc, char** argv);
int ZXCMD_SetProperty(BshContext* context, int argc, char** argv);

// The page set-up and print commands.
int ZXCMD_Print(BshContext* context, int argc, char** argv);
int ZXCMD_QueryPage(BshContext* context, int argc, char** argv);
int ZXCMD_QueryPrint(BshContext* context, int argc, char** argv);
int ZXCMD_SetPage(BshContext* context, int argc, char** argv);

// The buffer, list, tip, timer, link and exit commands.
int ZXCMD_About(BshContext* context, int argc, char** argv);
int ZXCMD_AppendBuffer(BshContext* context, int argc, char** argv);
int ZXCMD_BlockBegin(BshContext* context, int argc, char** argv);
int ZXCMD_ChangeList(BshContext* context, int argc, char** argv);
int ZXCMD_ClearBuffer(BshContext* context, int argc, char** argv);
int ZXCMD_DefineList(BshContext* context, int argc, char** argv);
int ZXCMD_DeleteList(BshContext* context, int argc, char** argv);
int ZXCMD_DisplayUsertip(BshContext* context, int argc, char** argv);
int ZXCMD_EraseUsertip(BshContext* context, int argc, char** argv);
int ZXCMD_Exit(BshContext* context, int argc, char** argv);
int RTCMD_OpenLibrary(BshContext* context, int argc, char** argv);
int ZXCMD_SaveCursorPosition(BshContext* context, int argc, char** argv);
int ZXCMD_SendToApi(BshContext* context, int argc, char** argv);
int ZXCMD_SetSeparator(BshContext* context, int argc, char** argv);
int ZXCMD_SetMenu(BshContext* context, int argc, char** argv);
int ZXCMD_SysClipboard(BshContext* context, int argc, char** argv);
int ZXCMD_Timer(BshContext* context, int argc, char** argv);
int ZXCMD_OpenUrl(BshContext* context, int argc, char** argv);
// Not in the table: what handlers call for a form of their command the host
// does not support. Shows "Unsupported command"; 1.
int ZXCMD_ReportUnsupported(BshContext* context, int argc, char** argv);

// The selection, mark-up and delete commands.
int ZXCMD_AddCallout(BshContext* context, int argc, char** argv);
int ZXCMD_AddCircle(BshContext* context, int argc, char** argv);
int ZXCMD_AddLine(BshContext* context, int argc, char** argv);
int ZXCMD_AddPolyline(BshContext* context, int argc, char** argv);
int ZXCMD_AddRectangle(BshContext* context, int argc, char** argv);
int ZXCMD_AddText(BshContext* context, int argc, char** argv);
int RTCMD_Delete(BshContext* context, int argc, char** argv);
int ZXCMD_SelectProperty(BshContext* context, int argc, char** argv);
int RTCMD_SetObject(BshContext* context, int argc, char** argv);
int ZXCMD_UnselectProperty(BshContext* context, int argc, char** argv);

// The object query and change commands.
int ACMD_ChangeObject(BshContext* context, int argc, char** argv);
int ACMD_QueryObject(BshContext* context, int argc, char** argv);
