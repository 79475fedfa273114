// Hotspot events, group actions and user tips. Pointer moments over groups
// become events for the page (HostEvent), the groups' own actions
// (extension values holding command texts or links) and link navigation.
//
// Every action value comes from a document, whoever stored it: it runs
// under restricted trust, nested runs included.
#pragma once

#include "geom/ut_geom.h"
#include "model/ob_template.h"

struct OB_Group;
struct OB_Object;
struct OB_Sheet;
struct OB_Window;

// Group actions that call further group actions (through "execute") stop
// at this depth with a diagnostic.
enum { AP_GROUP_ACTION_DEPTH_MAX = 8 };
// Commands that the actions of one event may run in all, nested ones
// included; the rest are dropped with one diagnostic.
enum { AP_GROUP_ACTION_BUDGET = 1000 };

// Pointer tracking for a move to the window point: group enter and exit
// events; 1 with the picked group (one that takes hotspot events).
int AP_TrackGroupHover(OB_Window* window, const UT_Point* point, OB_Group** group);
// A group event (by name) for the current hover group.
int AP_FireHoverGroupEvent(OB_Window* window, const char* eventName);
// The event texts of the object's group (new texts, free()): the header
// "type sep name sep sheet [sep object]" (a blank for no type) and the
// extension text "name=values sep" per extension. Inside a field a backslash
// stands before each backslash, "=" and separator character.
int AP_FormatGroupEventData(OB_Object* object, char** header, char** extensions, int* length);
// Posts the named event; 0 for an unknown name (shown in the status line)
// or missing data.
int AP_SendHostEvent(OB_Window* window, const char* eventName, const void* data, const char* text,
                     int value);
int AP_ResetHoverExport(OB_Window* window);
int AP_RunHoverAction(OB_Group* group, int entering);
// Runs the group's action for an event or a named action ("@ZX_" + name
// first): 1 when the group had it.
int AP_RunGroupAction(OB_Group* group, const char* actionName);
int AP_FindGroupExtension(OB_Group* group, const char* name, TA_Definition** definition);
// For an event extension: the names of the extensions it lists that the
// group has, and their value lists (new arrays; free each list, its texts
// and the arrays).
int AP_GetActionListValues(OB_Group* group, const TA_Definition* definition, char*** names,
                           char**** values, int* count);
int AP_ShowGroupLinkStatus(OB_Window* window, OB_Group* group);
// "enteraction" (enter 1) or "exitaction" of one named group or of every
// group of the sheet (by name, else the target sheet); 1 when found.
int AP_RunHotspotActions(OB_Window* window, const char* sheetName, const char* groupName,
                         int enter);

// The running group action's names and the last pointer point, for scripts.
int AP_SetScriptGroupName(const char* name);
int AP_SetScriptActionName(const char* name);
int AP_SetScriptPoint(OB_Window* window, float x, float y);
const char* AP_GetScriptGroupName(void);
const char* AP_GetScriptActionName(void);
UT_Point AP_GetScriptPoint(void);

// Point mode 0: a world point; 1: device pixels; no point: the cursor.
int AP_DisplayUsertip(OB_Window* window, const char* text, const UT_Point* point, int pointMode);
int AP_EraseUsertip(OB_Window* window);
