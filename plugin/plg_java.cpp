// The Java glue of the page's class Rarazu: binding the classes and their
// members through the browser's Java runtime, and the native method
// ZXCommand, which runs one command text for the page and returns its reply.
#include <cstdlib>
#include <cstring>

#include "bsh/bsh.h"
#include "model/ob_window.h"
#include "plugin/plg_globals.h"
#include "plugin/plg_run.h"

namespace {

// Looks up two Java classes by name and caches a global reference and the member ids of each, so
// later calls into Java need no lookup. The references live in PLG_Globals and the ids in g_ids;
// the use_ functions fill both, the unuse_ functions clear both, and an id of -1 means not bound.
// The Plugin class must be bound before a page command can run, because ZXCommand first asks the
// applet for its peer through a cached id. Reply lines come back indirectly: the window procedure
// gathers them in pendingReply while the command runs.
struct Member {
  const char* name;
  const char* signature;
};

// The order must match the PLG_RARAZU_ indexes, since ids are stored and fetched by position. The
// signatures must also fit the arguments SendHostEvent builds: an int id, then one, two or three
// strings.
const Member kRarazuMethods[PLG_RARAZU_METHODS] = {
    {"ZXCommand", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"init", "()V"},
    {"cursorenter", "(ILjava/lang/String;)Z"},
    {"button1release", "(ILjava/lang/String;)Z"},
    {"cursorexit", "(ILjava/lang/String;)Z"},
    {"button1press", "(ILjava/lang/String;)Z"},
    {"MouseMove", "(ILjava/lang/String;Ljava/lang/String;)Z"},
    {"cursorentergroup", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"},
    {"button1releasegroup", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"},
    {"cursorexitgroup", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"},
    {"button1pressgroup", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"},
    {"button2releasegroup", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"},
    {"button2pressgroup", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"},
    {"<init>", "()V"},
};
const Member kRarazuField = {"win", "Lnetscape/javascript/JSObject;"};

enum { PLUGIN_GETPEER, PLUGIN_INIT, PLUGIN_DESTROY, PLUGIN_ISACTIVE, PLUGIN_GETWINDOW, PLUGIN_NEW,
       PLUGIN_METHODS };
const Member kPluginMethods[PLUGIN_METHODS] = {
    {"getPeer", "()I"},   {"init", "()V"},
    {"destroy", "()V"},   {"isActive", "()Z"},
    {"getWindow", "()Lnetscape/javascript/JSObject;"}, {"<init>", "()V"},
};
const Member kPluginFields[2] = {{"peer", "I"}, {"window", "Lnetscape/javascript/JSObject;"}};

// Callers test for a negative id, so 0 counts as bound. The arrays need the constructor's loops
// because an initializer of {-1} would set just the first element and leave the rest 0.
struct JavaIds {
  JRIFieldID rarazuField = -1;
  JRIMethodID rarazu[PLG_RARAZU_METHODS];
  JRIFieldID pluginFields[2] = {-1, -1};
  JRIMethodID plugin[PLUGIN_METHODS];
  JavaIds() {
    for (auto& id : rarazu) id = -1;
    for (auto& id : plugin) id = -1;
  }
};

JavaIds g_ids;

}  // namespace

JRIMethodID PLG_RarazuMethod(int index) {
  if (index < 0 || index >= PLG_RARAZU_METHODS) return -1;
  return g_ids.rarazu[index];
}

JRIMethodID PLG_PluginGetPeerMethod(void) {
  return g_ids.plugin[PLUGIN_GETPEER];
}

jclass use_Zidado(JRIEnv* env) {
  PLG_Globals* g = PLG_GetGlobals();
  if (env == nullptr) return nullptr;
  if (g->rarazuClass != nullptr) return JRI_GetGlobalRef(env, g->rarazuClass);
  jclass clazz = JRI_FindClass(env, "Rarazu");
  if (clazz == nullptr) {
    // The cached class stays null here, so the next call tries the lookup again.
    JRI_ThrowNew(env, JRI_FindClass(env, "java/lang/ClassNotFoundException"), "Rarazu");
    return nullptr;
  }
  g_ids.rarazuField = JRI_GetFieldID(env, clazz, kRarazuField.name, kRarazuField.signature);
  for (int i = 0; i < PLG_RARAZU_METHODS; ++i)
    g_ids.rarazu[i] = JRI_GetMethodID(env, clazz, kRarazuMethods[i].name,
                                      kRarazuMethods[i].signature);
  // Keeps the class referenced for as long as the ids taken from it are in use.
  g->rarazuClass = JRI_NewGlobalRef(env, clazz);
  return clazz;
}

// With a null env nothing is cleared, so the reference and its ids stay paired. Once cleared,
// PLG_RarazuMethod gives -1 and SendHostEvent skips the Java call but still writes the event to
// the stream.
void unuse_Zidado(JRIEnv* env) {
  PLG_Globals* g = PLG_GetGlobals();
  if (g->rarazuClass == nullptr || env == nullptr) return;
  g_ids.rarazuField = -1;
  for (auto& id : g_ids.rarazu) id = -1;
  JRI_DisposeGlobalRef(env, g->rarazuClass);
  g->rarazuClass = nullptr;
}

jclass use_netscape_plugin_Plugin(JRIEnv* env) {
  PLG_Globals* g = PLG_GetGlobals();
  if (env == nullptr) return nullptr;
  if (g->pluginClass != nullptr) return JRI_GetGlobalRef(env, g->pluginClass);
  jclass clazz = JRI_FindClass(env, "netscape/plugin/Plugin");
  if (clazz == nullptr) {
    JRI_ThrowNew(env, JRI_FindClass(env, "java/lang/ClassNotFoundException"),
                 "netscape/plugin/Plugin");
    return nullptr;
  }
  for (int i = 0; i < 2; ++i)
    g_ids.pluginFields[i] = JRI_GetFieldID(env, clazz, kPluginFields[i].name,
                                           kPluginFields[i].signature);
  for (int i = 0; i < PLUGIN_METHODS; ++i)
    g_ids.plugin[i] = JRI_GetMethodID(env, clazz, kPluginMethods[i].name,
                                      kPluginMethods[i].signature);
  g->pluginClass = JRI_NewGlobalRef(env, clazz);
  return clazz;
}

void unuse_netscape_plugin_Plugin(JRIEnv* env) {
  PLG_Globals* g = PLG_GetGlobals();
  if (g->pluginClass == nullptr || env == nullptr) return;
  for (auto& id : g_ids.pluginFields) id = -1;
  for (auto& id : g_ids.plugin) id = -1;
  JRI_DisposeGlobalRef(env, g->pluginClass);
  g->pluginClass = nullptr;
}

// The result reports on Rarazu alone; if Plugin was not bound, ZXCommand finds a negative getPeer
// id and answers with an empty string.
jclass PLG_BindJavaClasses(void) {
  JRIEnv* env = NPN_GetJavaEnv();
  if (env == nullptr) return nullptr;
  jclass rarazu = use_Zidado(env);
  use_netscape_plugin_Plugin(env);
  return rarazu;
}

jref PLG_GetJavaClass(void) {
  jclass clazz = PLG_BindJavaClasses();
  if (clazz == nullptr) return nullptr;
  // A new global reference for each call, separate from the cached one that unuse_Zidado disposes
  // of.
  return JRI_NewGlobalRef(NPN_GetJavaEnv(), clazz);
}

jstring native_Zidado_ZXCommand(JRIEnv* env, jref receiver, jstring text) {
  // Made first so that the early returns give the page an empty string, not null.
  jstring result = JRI_NewStringUTF(env, "", 0);
  JRIValue peer{};
  JRIMethodID get_peer = PLG_PluginGetPeerMethod();
  if (receiver == nullptr || get_peer < 0) return result;
  JRI_CallMethod(env, receiver, get_peer, nullptr, 0, &peer);
  if (peer.i == 0) return result;  // the applet has no plug-in instance yet
  // The page talks to the drawing it embeds: while no plug-in window is the
  // target (no document has arrived yet), the instance's window is.
  OB_Window* target = PLG_TargetWindow();
  if (PLG_FindInstanceOfWindow(target) == nullptr) {
    for (PluginInstance* record = PLG_GetGlobals()->head; record != nullptr; record = record->next)
      if (record->window != nullptr && OB_IsWindow(record->window)) {
        PLG_SetTargetWindow(record->window);
        break;
      }
  }
  // The replies of this command only: every line, in order. A command that
  // comes while another waits for a transfer keeps that one's replies aside
  // and gives them back when it is done.
  static int depth = 0;
  // Example: an outer command has gathered "a" when a nested one starts. The nested call sets "a"
  // aside, gathers and returns "b", then puts "a" back; the outer one adds "c" and returns "ac".
  char* outer = PLG_TakePendingReply();
  // At depth 0 no command is waiting, so leftover text belongs to nobody and would otherwise be
  // mixed into this reply.
  if (depth == 0) {
    std::free(outer);
    outer = nullptr;
  }
  ++depth;
  const char* chars = text != nullptr ? JRI_GetStringUTFChars(env, text) : nullptr;
  if (chars != nullptr) PLG_RunText(BSH_TRUST_FULL, chars);
  --depth;
  char* reply = PLG_TakePendingReply();
  // Taking the reply has just set pendingReply to null, so this assignment overwrites no buffer.
  PLG_GetGlobals()->pendingReply = outer;
  if (reply != nullptr) {
    result = JRI_NewStringUTF(env, reply, static_cast<uint32_t>(std::strlen(reply)));
    std::free(reply);
  }
  return result;
}

// args[0] is the receiver and args[1] the command text; without a result slot the command is not
// run at all.
void Java_Zidado_ZXCommand_stub(JRIEnv* env, JRIValue* args, JRIValue* result) {
  if (env == nullptr || args == nullptr || result == nullptr) return;
  result->l = native_Zidado_ZXCommand(env, args[0].l, args[1].l);
}

// Works in place and keeps the length, so CleanString can still pass the size of its copy. A CR LF
// pair becomes two semicolons: a"b, CR, LF, c turns into a b;;c.
void PLG_CleanEventText(char* text) {
  if (text == nullptr) return;
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '\r' || *p == '\n') *p = ';';
    else if (*p == '"' || *p == '\'') *p = ' ';
  }
}
