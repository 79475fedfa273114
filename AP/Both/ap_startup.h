// Start-up and exit of the application. One start-up sequence serves every
// host: it installs the window-system services and the hit-region tables,
// makes the object model's application record and the main window, starts
// the graphical interface, reads the start options and opens the start
// window. Exit asks the windows and the user, then tears everything down so
// that a later start-up in the same process starts clean.
#pragma once

struct OB_Window;

// Exit modes.
enum {
  AP_EXIT_ASK = 0,
  AP_EXIT_FORCED = 1,
  AP_EXIT_CHECK_ONLY = 2,
  AP_EXIT_ASK_IF_VERIFY = 3,
};

// 1 when the application started, 0 otherwise (also with "-nowindow" and no
// link). A null host window only keeps the instance handle (1).
int AP_StartUp(void* instance, void* hostWindow, const char* commandLine, int hostType);
// Ends what the start-up began: the profile sheet is unloaded, the object
// model's application record destroyed and the loader's symbol library list
// freed.
void AP_ShutDown(void);
// The words of a start line split at blanks; a line of one word naming an
// existing file (bare or in double quotes) becomes "-cgm", "-f" and the
// name. A new null-ended array of new texts, freed by AP_FreeStartWords.
char** AP_SplitStartLine(const char* line, int* count);
void AP_FreeStartWords(char** words);
// Runs "openwindow" with the words and makes its window the target of modes
// 1, 2 and 5; 1 when a start window exists afterwards.
int AP_OpenStartWindow(int argc, char** argv);
// The object-model window "main_app_window" bound to the host window.
void AP_CreateMainWindow(void* hostWindow);
// An object-model window for a native window the host made; null when it
// cannot be made.
OB_Window* AP_CreateHostedWindow(void* nativeWindow);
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
