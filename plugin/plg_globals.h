// The plug-in's process-wide state and its instance records. The browser
// calls in on its user-interface thread only; nothing here is locked.
#pragma once

#include <cstdint>

#include "platform/npapi/jri.h"
#include "platform/npapi/npapi.h"
#include "platform/win32/user_api.h"

struct OB_Window;

#define PLG_EXPORT extern "C" __attribute__((visibility("default")))

// One embedded drawing. The browser instance's private data points here.
struct PluginInstance {
  PluginInstance* next;  // toward the tail
  PluginInstance* prev;  // toward the head
  OB_Window* window;     // made with the first window handle
  HWND hwnd;             // key by which the window procedure finds the record
  NPP instance;
  HWND subclassedHwnd;   // the window whose procedure was replaced
  uint16_t mode;         // NP_EMBED or NP_FULL; kept, not read
  // The procedure this instance's window had before: each window gets its
  // own back (one saved procedure for the whole library would put another
  // window's procedure on this one).
  WNDPROC savedProc;
  // The anchor of a document this instance asked the browser for, run once
  // the document arrives; kept here, never in the environment, so that no
  // other instance or process sees it.
  char* anchor;
  // Link start options from the page's attributes ("-stdin", "-server"
  // [port], "-client" [port], "-host" name), applied with the first window.
  char** linkWords;
  int linkCount;
  int linksAfterDocument;  // the element names a document: links start once it is open
  // The browser shows the window's structure view (attribute "structureview").
  int structureView;
};

// Starts the links the instance's attributes asked for, once.
void PLG_StartInstanceLinks(PluginInstance* record);

struct PLG_Globals {
  jglobal rarazuClass;  // bound when the browser offers Java
  jglobal pluginClass;
  NPPluginFuncs* pluginFuncs;    // filled by NP_GetEntryPoints
  NPNetscapeFuncs* browserFuncs;  // given to NP_Initialize; null after NP_Shutdown
  NPStream* writeBackStream;     // the last command stream written, while it lives
  NPP writeBackInstance;
  PluginInstance* head;
  PluginInstance* tail;
  int count;
  char* pendingReply;          // reply lines for the Java bridge, in order
  int currentTargetRequested;  // a stream without a file asked for "_current"
  PluginInstance* matched;     // the instance of the message being handled
  int started;                 // the application was started by NP_Initialize
  int streamMode;              // 1 documents arrive as files, 0 command texts
};

// The one record (zero at load; streamMode starts 1).
PLG_Globals* PLG_GetGlobals(void);

constexpr int32_t PLG_WRITE_READY = 0x0FFFFFFF;

// ---- Entry points and instances -------------------------------------------
PLG_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* table);
PLG_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser);
PLG_EXPORT NPError NP_Shutdown(void);
PLG_EXPORT NPError NP_PlugingInit(NPNetscapeFuncs* browser);
PLG_EXPORT NPError NP_PluginShutdown(void);

NPError NPP_New(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                char* argv[], NPSavedData* saved);
NPError NPP_Destroy(NPP instance, NPSavedData** save);
NPError NPP_SetWindow(NPP instance, NPWindow* window);

// 1 when the application runs afterwards.
int PLG_StartApplication(void);
void PLG_StopApplication(void);
void PLG_ReadRegistry(void);
void PLG_DestroyInstance(PluginInstance* record);
void PLG_SetUpWindow(HWND handle, OB_Window* window);
// The instance whose model window is `window`; null when none.
PluginInstance* PLG_FindInstanceOfWindow(OB_Window* window);

// Calls into the browser through its table; each answers what the browser
// answers (NPERR_INVALID_FUNCTABLE_ERROR, -1 or null without a table).
NPError NPN_GetURL(NPP instance, const char* url, const char* target);
int32_t NPN_Write(NPP instance, NPStream* stream, int32_t length, void* buffer);
const char* NPN_UserAgent(NPP instance);
JRIEnv* NPN_GetJavaEnv(void);
jref NPN_GetJavaPeer(NPP instance);

// ---- Streams, printing, URLs ------------------------------------------------
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, uint8_t seekable,
                      uint16_t* stype);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
int32_t NPP_WriteReady(NPP instance, NPStream* stream);
int32_t NPP_Write(NPP instance, NPStream* stream, int32_t offset, int32_t length, void* buffer);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPP_Print(NPP instance, NPPrint* print);

// Writes a reply or event text into the last command stream; 1 when the
// browser took it.
int PLG_WriteToStream(const char* text);
// The body of "openurl": 1 when the browser was asked, else 0.
int PLG_OpenUrl(int argc, char** argv);
void PLG_OpenHelpPage(int which);

// The "-url" part of a stream's URL: up to its first '?' or '#'; empty for
// a local file URL ("file:///", "file:////").
struct PLG_StreamUrl {
  int local;          // 1: a local file URL, no "-url"
  char* url;          // the URL to pass, owned (null when local)
  char* directory;    // the URL up to its last '/' before the cut, owned or null
  const char* fragment;  // the text after the first '#', inside the stream's URL, or null
};
int PLG_SplitStreamUrl(const char* url, PLG_StreamUrl* out);
void PLG_FreeStreamUrl(PLG_StreamUrl* split);

// ---- Java bridge -------------------------------------------------------------
PLG_EXPORT jclass use_Zidado(JRIEnv* env);
PLG_EXPORT void unuse_Zidado(JRIEnv* env);
PLG_EXPORT jclass use_netscape_plugin_Plugin(JRIEnv* env);
PLG_EXPORT void unuse_netscape_plugin_Plugin(JRIEnv* env);
PLG_EXPORT void Java_Zidado_ZXCommand_stub(JRIEnv* env, JRIValue* args, JRIValue* result);
PLG_EXPORT jstring native_Zidado_ZXCommand(JRIEnv* env, jref receiver, jstring text);

jref PLG_GetJavaClass(void);
jclass PLG_BindJavaClasses(void);
void PLG_CleanEventText(char* text);

// The member ids of the bound classes (-1 when not bound), in the order of
// their lookup.
enum {
  PLG_RARAZU_ZXCOMMAND,
  PLG_RARAZU_INIT,
  PLG_RARAZU_CURSORENTER,
  PLG_RARAZU_BUTTON1RELEASE,
  PLG_RARAZU_CURSOREXIT,
  PLG_RARAZU_BUTTON1PRESS,
  PLG_RARAZU_MOUSEMOVE,
  PLG_RARAZU_CURSORENTERGROUP,
  PLG_RARAZU_BUTTON1RELEASEGROUP,
  PLG_RARAZU_CURSOREXITGROUP,
  PLG_RARAZU_BUTTON1PRESSGROUP,
  PLG_RARAZU_BUTTON2RELEASEGROUP,
  PLG_RARAZU_BUTTON2PRESSGROUP,
  PLG_RARAZU_NEW,
  PLG_RARAZU_METHODS
};
JRIMethodID PLG_RarazuMethod(int index);
JRIMethodID PLG_PluginGetPeerMethod(void);

// ---- Window procedure --------------------------------------------------------
LRESULT PLG_WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Adds a reply line to the pending reply of the Java bridge.
void PLG_AppendPendingReply(const char* text);
// Takes the pending reply (null when none); the caller frees it.
char* PLG_TakePendingReply(void);
