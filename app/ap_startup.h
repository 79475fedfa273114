// Exit of the application and what start-up leaves for it: the instance
// handle and host window, the start line's words. Exit asks the windows and
// the user, then tears everything down so that a later start-up in the same
// process starts clean. Start-up itself wires every floor together and
// lives with the window layer (winui/wui_startup.h).
#pragma once

struct OB_Window;

// Exit modes.
enum {
  AP_EXIT_ASK = 0,
  AP_EXIT_FORCED = 1,
  AP_EXIT_CHECK_ONLY = 2,
  AP_EXIT_ASK_IF_VERIFY = 3,
};

// Ends what the start-up began: the profile sheet is unloaded, the object
// model's application record destroyed and the loader's symbol library list
// freed.
void AP_ShutDown(void);
// The words of a start line split at blanks; a line of one word naming an
// existing file (bare or in double quotes) becomes "-cgm", "-f" and the
// name. A new null-ended array of new texts, freed by AP_FreeStartWords.
char** AP_SplitStartLine(const char* line, int* count);
void AP_FreeStartWords(char** words);
// The host resized a window's native window; 0 for a null window or one
// without its application record.
int AP_WindowResized(OB_Window* window, int ignored, int width, int height);
// Mode: 0 ask, 1 forced, 2 check only, 3 ask only with VerifyExit. Question
// kind 0 asks the Author question, 1 the Runtime one, others nothing. 1 only
// for mode 2 when the exit may happen; 0 otherwise, also after an exit.
int AP_ExitRequest(int mode, int questionKind);
// The close-everything operation for when no window system filled the hook
// table's exit slot: tears the application state, the drawing layer and the
// resource directories down. Windows stay for the object model's
// application record, which the host frees.
void AP_ExitWithoutWindowSystem(OB_Window** windows, int count);
// Starts the socket library; 1 ok.
int AP_InitApiToolkit(void);

// The instance handle and host window start-up was given.
void* AP_GetInstanceHandle(void);
void* AP_GetHostWindow(void);
void AP_SetInstanceHandle(void* instance);
void AP_SetHostWindow(void* hostWindow);
