// The command table in its fixed order: alphabetical but for "openredlines",
// which stands before "magnify", and "openurl", which stands last. The
// order numbers the script routines, so rows are never moved or inserted.
//
// The trust column is the one list of what documents may run: texts from
// pages, links, URL fragments, hotspot and group actions, command streams,
// menus and command files from URLs and socket peers run under restricted
// trust and reach only the rows marked R.

#include "commands/zx_commands.h"

namespace {
// Binds each command word to the function that runs it and to the trust its caller must have.
// ZX_CommandTable is the centre: a row holds the word, the handler's address, a field that is -1
// throughout, and R or F, the short names declared here to keep the trust column readable. The
// handlers share one signature, so functions from several families can stand side by side and be
// called alike with a context, argc and argv. A row's position is its number, which makes the
// order part of the interface, and a row of null pointers closes the table.
constexpr int R = BSH_TRUST_RESTRICTED;
// Marks a row that restricted text cannot reach. Trust belongs to the row and not to the handler:
// "magnify" and "openmagnifier" both run ZXCMD_OpenMagnifier, so changing row 43 to F alone would
// leave row 50 open to the same texts. Near neighbours can differ as well: "showsheet" and
// "hidesheet" are R, while "showwindow" and "hidewindow" are F. Among the words that start with
// "query", only "querysymbolnames" is F; its handler takes a file path from the command text.
// Check such pairs and exceptions before changing a mark.
constexpr int F = BSH_TRUST_FULL;
}  // namespace

// The test word: runs nothing and succeeds.
int ZXCMD_NoOp(BshContext*, int, char**) {
  // Needs no target window and reads no arguments, so a 1 shows that the word was found and its
  // handler called, whatever windows are open. Its row, 44, is marked R, so restricted callers get
  // the same answer as fully trusted ones. The parameters are unnamed because they are unused, but
  // they must stay, since the address has to fit the table's handler type.
  return 1;
}

// The size leaves one place beyond ZX_COMMAND_COUNT for the closing null row, where a scan by name
// can stop. Too many rows will not compile, but too few would pass and leave zeroed entries at the
// end, so the count must change with the rows. A new word keeps the old numbers only if it goes
// directly before the null row, as number 120. Search the names one by one, not by halving:
// "setdisplay" at 94 stands before "setbackground" at 95, and "setseparator" at 101 before
// "setmenu" at 102. The numbers at the right count from 0 and are not checked by the compiler.
const ZXCommandEntry ZX_CommandTable[ZX_COMMAND_COUNT + 1] = {
    {"about", &ZXCMD_About, -1, F},                            // 0
    {"activatehotspot", &ZXCMD_ActivateHotspot, -1, R},        // 1
    {"addcallout", &ZXCMD_AddCallout, -1, F},                  // 2
    {"addcircle", &ZXCMD_AddCircle, -1, F},                    // 3
    {"addline", &ZXCMD_AddLine, -1, F},                        // 4
    {"addmultiline", &ZXCMD_AddPolyline, -1, F},               // 5
    {"addrectangle", &ZXCMD_AddRectangle, -1, F},              // 6
    {"addtext", &ZXCMD_AddText, -1, F},                        // 7
    {"animate", &ZXCMD_Animate, -1, R},                        // 8
    {"appendbuffer", &ZXCMD_AppendBuffer, -1, R},              // 9
    {"blockbegin", &ZXCMD_BlockBegin, -1, F},                  // 10
    {"boxvis", &ZXCMD_BoxVis, -1, R},                          // 11
    {"changegroup", &ZXCMD_ChangeGroup, -1, R},                // 12
    {"changelist", &ZXCMD_ChangeList, -1, F},                  // 13
    {"changeobject", &ACMD_ChangeObject, -1, F},               // 14
    {"changepreference", &ZXCMD_ChangePreference, -1, F},      // 15
    {"changesheet", &ZXCMD_ChangeSheet, -1, F},                // 16
    {"clearbuffer", &ZXCMD_ClearBuffer, -1, R},                // 17
    {"closesheet", &RTCMD_CloseSheet, -1, F},                  // 18
    {"closewindow", &ZXCMD_CloseWindow, -1, F},                // 19
    {"colorsheet", &ZXCMD_ColorSheet, -1, F},                  // 20
    {"creategroup", &ZXCMD_CreateGroup, -1, F},                // 21
    {"deactivatehotspot", &ZXCMD_DeactivateHotspot, -1, R},    // 22
    {"definecolor", &ZXCMD_DefineColor, -1, F},                // 23
    {"definelist", &ZXCMD_DefineList, -1, F},                  // 24
    {"delete", &RTCMD_Delete, -1, F},                          // 25
    {"deletegroup", &ZXCMD_DeleteGroup, -1, F},                // 26
    {"deletelist", &ZXCMD_DeleteList, -1, F},                  // 27
    {"displayusertip", &ZXCMD_DisplayUsertip, -1, R},          // 28
    {"displayvideo", &ZXCMD_DisplayVideo, -1, F},              // 29
    {"displaywindow", &ZXCMD_DisplayWindow, -1, R},            // 30
    {"eraseusertip", &ZXCMD_EraseUsertip, -1, R},              // 31
    {"execute", &ZXCMD_Execute, -1, R},                        // 32
    {"executelink", &ZXCMD_ExecuteLink, -1, R},                // 33
    {"exitzerix", &ZXCMD_Exit, -1, F},                         // 34
    {"exitpictora", &ZXCMD_Exit, -1, F},                       // 35
    {"export", &ZXCMD_Export, -1, R},                          // 36
    {"hidesheet", &ZXCMD_HideSheet, -1, R},                    // 37
    {"hidewindow", &ZXCMD_HideWindow, -1, F},                  // 38
    {"highlight", &ZXCMD_Highlight, -1, R},                    // 39
    {"highlighthotspot", &ZXCMD_HighlightHotspot, -1, R},      // 40
    {"iconifywindow", &ZXCMD_IconifyWindow, -1, F},            // 41
    {"openredlines", &ZXCMD_OpenRedlines, -1, F},              // 42
    {"magnify", &ZXCMD_OpenMagnifier, -1, R},                  // 43
    {"zerix_test", &ZXCMD_NoOp, -1, R},                        // 44
    {"movewindow", &ZXCMD_MoveWindow, -1, F},                  // 45
    {"opencgm", &RTCMD_OpenCgm, -1, F},                        // 46
    {"opencomposite", &ZXCMD_OpenComposite, -1, F},            // 47
    {"openfile", &ZXCMD_OpenFileCommand, -1, F},               // 48
    {"openlibrary", &RTCMD_OpenLibrary, -1, F},                // 49
    {"openmagnifier", &ZXCMD_OpenMagnifier, -1, R},            // 50
    {"openremotewindow", &ZXCMD_OpenRemoteWindow, -1, F},      // 51
    {"openwindow", &ZXCMD_OpenWindow, -1, F},                  // 52
    {"pan", &ZXCMD_Pan, -1, R},                                // 53
    {"popup", &ZXCMD_Popup, -1, R},                            // 54
    {"print", &ZXCMD_Print, -1, F},                            // 55
    {"promptlocation", &ZXCMD_PromptLocation, -1, F},          // 56
    {"promptvector", &ZXCMD_PromptVector, -1, F},              // 57
    {"queryaction", &ZXCMD_QueryAction, -1, R},                // 58
    {"querybuffer", &ZXCMD_QueryBuffer, -1, R},                // 59
    {"querycolornames", &ZXCMD_QueryColorNames, -1, R},        // 60
    {"querycolorrgb", &ZXCMD_QueryColorRgb, -1, R},            // 61
    {"querycount", &ZXCMD_QueryCount, -1, R},                  // 62
    {"querydisplaycenter", &ZXCMD_QueryDisplayCenter, -1, R},  // 63
    {"querydisplaywidth", &ZXCMD_QueryDisplayWidth, -1, R},    // 64
    {"querygroup", &ZXCMD_QueryGroup, -1, R},                  // 65
    {"queryhotspots", &ZXCMD_QueryHotspots, -1, R},            // 66
    {"querylinks", &ZXCMD_QueryLinks, -1, R},                  // 67
    {"querylist", &ZXCMD_QueryList, -1, R},                    // 68
    {"querylocation", &ZXCMD_QueryLocation, -1, R},            // 69
    {"queryobject", &ACMD_QueryObject, -1, R},                 // 70
    {"querypage", &ZXCMD_QueryPage, -1, R},                    // 71
    {"querypixelheight", &ZXCMD_QueryPixelHeight, -1, R},      // 72
    {"querypixelwidth", &ZXCMD_QueryPixelWidth, -1, R},        // 73
    {"querypreference", &ZXCMD_QueryPreference, -1, R},        // 74
    {"queryprint", &ZXCMD_QueryPrint, -1, R},                  // 75
    {"querysheet", &ZXCMD_QuerySheet, -1, R},                  // 76
    {"querysheets", &ZXCMD_QuerySheets, -1, R},                // 77
    {"querysymbolnames", &ZXCMD_QuerySymbolNames, -1, F},      // 78
    {"querytargetsheet", &ZXCMD_QueryTargetSheet, -1, R},      // 79
    {"querytargetwindow", &ZXCMD_QueryTargetWindow, -1, R},    // 80
    {"querywindowid", &ZXCMD_QueryWindowId, -1, R},            // 81
    {"querywindows", &ZXCMD_QueryWindows, -1, R},              // 82
    {"queryzoombox", &ZXCMD_QueryZoomBox, -1, R},              // 83
    {"queryzoomfactor", &ZXCMD_QueryZoomFactor, -1, R},        // 84
    {"queryzoomincrement", &ZXCMD_QueryZoomIncrement, -1, R},  // 85
    {"resizewindow", &ZXCMD_ResizeWindow, -1, F},              // 86
    {"rotatewindow", &ZXCMD_RotateWindow, -1, F},              // 87
    {"savecursorposition", &ZXCMD_SaveCursorPosition, -1, F},  // 88
    {"saveredlining", &ZXCMD_SaveRedlining, -1, F},            // 89
    {"savesinglecgm", &ZXCMD_SaveSingleCgm, -1, F},            // 90
    {"savewindow", &ZXCMD_SaveWindow, -1, F},                  // 91
    {"selectproperty", &ZXCMD_SelectProperty, -1, F},          // 92
    {"sendtoapi", &ZXCMD_SendToApi, -1, F},                    // 93
    {"setdisplay", &ZXCMD_SetDisplay, -1, R},                  // 94
    {"setbackground", &ZXCMD_SetBackground, -1, F},            // 95
    {"setbrowse", &ZXCMD_SetBrowse, -1, F},                    // 96
    {"setbusycursor", &ZXCMD_SetBusyCursor, -1, F},            // 97
    {"setcursor", &ZXCMD_SetCursor, -1, F},                    // 98
    {"setmagnifier", &ZXCMD_SetMagnifier, -1, R},              // 99
    {"setredlineobject", &ZXCMD_SetRedlineProperty, -1, F},    // 100
    {"setseparator", &ZXCMD_SetSeparator, -1, F},              // 101
    {"setmenu", &ZXCMD_SetMenu, -1, F},                        // 102
    {"setobject", &RTCMD_SetObject, -1, F},                    // 103
    {"setpage", &ZXCMD_SetPage, -1, F},                        // 104
    {"setproperty", &ZXCMD_SetProperty, -1, F},                // 105
    {"setwindowtitle", &ZXCMD_SetWindowTitle, -1, F},          // 106
    {"showsheet", &ZXCMD_ShowSheet, -1, R},                    // 107
    {"showwindow", &ZXCMD_ShowWindow, -1, F},                  // 108
    {"sysclipboard", &ZXCMD_SysClipboard, -1, F},              // 109
    {"targetwindow", &ZXCMD_TargetWindow, -1, F},              // 110
    {"timer", &ZXCMD_Timer, -1, F},                            // 111
    {"togglewindow", &ZXCMD_ToggleWindow, -1, F},              // 112
    {"transformsheet", &ZXCMD_TransformSheet, -1, F},          // 113
    {"transformview", &ZXCMD_TransformView, -1, R},            // 114
    {"unhighlighthotspot", &ZXCMD_UnHighlightHotspot, -1, R},  // 115
    {"uniconifywindow", &ZXCMD_UnIconifyWindow, -1, F},        // 116
    {"unselectproperty", &ZXCMD_UnselectProperty, -1, F},      // 117
    {"zoom", &ZXCMD_Zoom, -1, R},                              // 118
    {"openurl", &ZXCMD_OpenUrl, -1, R},                        // 119
    {nullptr, nullptr, -1, F},
};
