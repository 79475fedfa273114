// Start-up of the application. One start-up sequence serves every host: it
// installs the window-system services, the hit-region tables and the
// application core's calls into the floors above it, makes the object
// model's application record and the main window, starts the graphical
// interface, reads the start options and opens the start window. Exit and
// the start line's words are the application core's (app/ap_startup.h).
#pragma once

struct OB_Window;

// Fills the application core's calls into the floors above it
// (app/ap_floors.h) and the executor's script calls: interaction, menu
// bars, scripts. Start-up does it first; programs that use the core without
// start-up (tests) call it themselves.
void AP_InstallFloors(void);

// 1 when the application started, 0 otherwise (also with "-nowindow" and no
// link). A null host window only keeps the instance handle (1).
int AP_StartUp(void* instance, void* hostWindow, const char* commandLine, int hostType);
// Runs "openwindow" with the words and makes its window the target of modes
// 1, 2 and 5; 1 when a start window exists afterwards.
int AP_OpenStartWindow(int argc, char** argv);
// The object-model window "main_app_window" bound to the host window.
void AP_CreateMainWindow(void* hostWindow);
// An object-model window for a native window the host made; null when it
// cannot be made.
OB_Window* AP_CreateHostedWindow(void* nativeWindow);
