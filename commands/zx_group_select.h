// What the group and hotspot commands share: the graphics target window
// with its diagnostics, the sheet of a -sheet option, and the group a
// command acts on.
#pragma once

struct OB_Group;
struct OB_Sheet;
struct OB_Window;

// The target window when it is a graphics window; otherwise prints the
// handler's diagnostic (the texts given, or "***Can't get current target
// window***" and "***Target window must be a graphics window***") and
// gives null.
OB_Window* ZX_GraphicsTarget(const char* handler, const char* notGraphics, const char* noWindow);
// The sheet of -sheet/1 <name> (null when unknown), else the target sheet.
OB_Sheet* ZX_OptionSheet(OB_Window* window, int* argc, char** argv);
// -group/1 <name> (which must exist); else, with `flags` 1, -selectedgroup/13
// takes the group holding the selection and -targetgroup/11 the target
// group; else the selection's group when the selection lies in one group,
// otherwise the sheet's target group. Null when there is none.
OB_Group* ZX_SelectGroup(OB_Window* window, OB_Sheet* sheet, int* argc, char** argv, int flags);

// UT_GetOption, and when that gives no value the bare option word is
// removed, so that every change option of changegroup is consumed.
int ZXCMD_TakeOptionValue(const char* format, const char* name, int minimum, void* value,
                          unsigned long capacity, int* argc, char** argv);
