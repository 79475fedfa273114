// Streams, the print callback, the write-back of replies into a command
// stream, and the "openurl" request to the browser. A document arrives as a
// local file and opens by an argument vector with full trust; what a
// document or stream carries (its URL's fragment, a stream's command data,
// an anchor) runs with restricted trust.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/ap_link.h"
#include "app/ap_view.h"
#include "app/ap_records.h"
#include "app/ap_reply.h"
#include "app/ap_state.h"
#include "app/ap_window.h"
#include "bsh/bsh.h"
#include "model/ob_window.h"
#include "plugin/plg_globals.h"
#include "plugin/plg_run.h"
#include "winui/wui_about.h"
#include "winui/wui_canvas.h"
#include "winui/wui_console.h"
#include "winui/wui_pointer.h"
#include "winui/wui_repaint.h"
#include "winui/wui_draw_to_dc.h"
#include "winui/wui_print.h"

namespace {

char* Copy(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

}  // namespace

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream* stream, uint8_t, uint16_t* stype) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  PLG_Globals* g = PLG_GetGlobals();
  if (stream != nullptr) stream->pdata = instance->pdata;
  if (stype != nullptr) *stype = g->streamMode ? NP_ASFILEONLY : NP_NORMAL;
  return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
  PLG_Globals* g = PLG_GetGlobals();
  if (instance == nullptr || stream == nullptr) return;
  auto* record = static_cast<PluginInstance*>(instance->pdata);
  if (fname == nullptr) {
    if (g->currentTargetRequested) return;
    if (stream->url != nullptr) NPN_GetURL(instance, stream->url, "_current");
    g->currentTargetRequested = 1;
    return;
  }
  g->currentTargetRequested = 0;
  // A window closed by a command (closewindow, the exit words) is gone.
  OB_Window* window = record != nullptr && OB_IsWindow(record->window) ? record->window : nullptr;
  PLG_SetTargetWindow(window);
  std::string name = fname;
  size_t triple = name.find("\\\\\\");
  if (triple != std::string::npos) name.erase(0, triple + 1);

  // openfile by its words: a path or URL holding blanks, ";" or "%" is one
  // word, never a piece of a command text.
  PLG_StreamUrl split{};
  PLG_SplitStreamUrl(stream->url, &split);
  const char* words[5] = {"openfile", "-file", name.c_str(), nullptr, nullptr};
  int count = 3;
  if (!split.local && split.url != nullptr) {
    words[3] = "-url";
    words[4] = split.url;
    count = 5;
  }
  PLG_RunWords(BSH_TRUST_FULL, count, const_cast<char**>(words));

  // The fragment: object addressing in WebCGM and GREXCHANGE documents
  // (the link handler's part), otherwise a command of the document, run with
  // restricted trust.
  int kind = AP_GetProfileKind();
  if (split.fragment != nullptr && *split.fragment != '\0') {
    if (kind != 3 && kind != 1) {
      PLG_RunText(BSH_TRUST_RESTRICTED, split.fragment);
    } else if (OB_Window* window = PLG_TargetWindow()) {
      // The fragment addresses a picture and objects of the document just
      // opened: followed inside the window, never handed back to the browser.
      const std::string link = std::string("#") + split.fragment;
      if (AP_FollowLink(window, link.c_str(), 1, nullptr, 0))
        AP_RedrawWindow(window, 0, nullptr, nullptr, 1);
    }
  }

  // The anchor this instance asked for with "openurl", once.
  if (record != nullptr && record->anchor != nullptr) {
    char* anchor = record->anchor;
    record->anchor = nullptr;
    if (*anchor != '\0')
      PLG_RunText(BSH_TRUST_RESTRICTED, anchor);
    std::free(anchor);
  }

  if (!split.local && split.directory != nullptr && window != nullptr) {
    AP_WindowData* data = AP_GetWindowData(window);
    if (data != nullptr)
      std::snprintf(data->CurrentDirectory, sizeof data->CurrentDirectory, "%s", split.directory);
  }
  PLG_FreeStreamUrl(&split);
  PLG_StartInstanceLinks(record);
}

int32_t NPP_WriteReady(NPP, NPStream*) {
  return PLG_WRITE_READY;
}

int32_t NPP_Write(NPP instance, NPStream* stream, int32_t, int32_t length, void* buffer) {
  PLG_Globals* g = PLG_GetGlobals();
  if (length <= 0) return length < 0 ? 0 : 0;
  if (g->streamMode) {
    AP_SetHostReplyCallback(nullptr);
    return length;
  }
  AP_SetHostReplyCallback(PLG_WriteToStream);
  g->writeBackInstance = instance;
  g->writeBackStream = stream;
  if (buffer == nullptr) return length;
  // Exactly the bytes given: the buffer has no terminating NUL.
  std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length));
  PLG_RunText(BSH_TRUST_RESTRICTED, text.c_str());
  return length;
}

NPError NPP_DestroyStream(NPP, NPStream* stream, NPReason) {
  // An ended stream is no write-back target any more.
  PLG_Globals* g = PLG_GetGlobals();
  if (stream != nullptr && stream == g->writeBackStream) {
    g->writeBackStream = nullptr;
    g->writeBackInstance = nullptr;
  }
  return NPERR_NO_ERROR;
}

int PLG_WriteToStream(const char* text) {
  PLG_Globals* g = PLG_GetGlobals();
  if (text == nullptr || g->writeBackStream == nullptr || g->writeBackInstance == nullptr) return 0;
  size_t length = std::strlen(text);
  if (length > 0x7FFFFFFF) return 0;
  int32_t answer = NPN_Write(g->writeBackInstance, g->writeBackStream,
                             static_cast<int32_t>(length), const_cast<char*>(text));
  return answer >= 0 ? 1 : 0;
}

void NPP_Print(NPP instance, NPPrint* print) {
  if (instance == nullptr) return;
  auto* record = static_cast<PluginInstance*>(instance->pdata);
  OB_Window* window = record != nullptr && OB_IsWindow(record->window) ? record->window : nullptr;
  if (print == nullptr) {
    if (window != nullptr) WUI_PrintWindow(window, 1);
    return;
  }
  if (print->mode == NP_FULL) {
    // The browser prints the page and calls again for the embedded part.
    print->print.fullPrint.pluginPrinted = 0;
    return;
  }
  if (window == nullptr) return;
  const NPWindow& w = print->print.embedPrint.window;
  RECT rect{w.x, w.y, static_cast<LONG>(w.x + static_cast<int32_t>(w.width)),
            static_cast<LONG>(w.y + static_cast<int32_t>(w.height))};
  WUI_DrawWindowToDC(window, static_cast<HDC>(print->print.embedPrint.platformPrint), &rect);
}

int PLG_OpenUrl(int argc, char** argv) {
  if (argc < 2 || argv == nullptr) return 0;
  PluginInstance* record = PLG_FindInstanceOfWindow(PLG_TargetWindow());
  if (record == nullptr || record->instance == nullptr) return 0;
  // "-frame" with its value (any prefix of at least "-f") names the target.
  auto is_frame = [](const char* word) {
    size_t n = std::strlen(word);
    return n >= 2 && std::strncmp(word, "-frame", n) == 0 && n <= 6;
  };
  std::string frame = "_current";
  bool frame_given = false;
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (is_frame(argv[i])) {
      if (i + 1 < argc) {
        frame = argv[i + 1];
        frame_given = true;
      }
      ++i;
      continue;
    }
    text += argv[i];
    text += ' ';
  }
  if (text.empty()) return 0;
  std::string anchor;
  size_t hash = text.find('#');
  if (hash != std::string::npos) {
    anchor = text.substr(hash + 1);
    text.erase(hash);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!anchor.empty() && anchor.back() == ' ') anchor.pop_back();
  // Only addresses a page may be sent to: web, relative and "#" ones, as
  // the address judgement reads them; no script or local-file URLs, user
  // names or other servers behind a relative link reach the browser.
  std::string url;
  if (!text.empty()) {
    std::string why;
    if (!AP_JudgePageLink(text.c_str(), &url, &why)) {
      AP_RefuseLink(PLG_TargetWindow(), "PLG_OpenUrl", text.c_str(), why);
      return 0;
    }
  }
  std::free(record->anchor);
  record->anchor = anchor.empty() ? nullptr : Copy(anchor);
  std::string upper = url;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* target = frame.c_str();
  if (!frame_given && upper.find(".CGM") != std::string::npos) target = nullptr;
  return NPN_GetURL(record->instance, url.c_str(), target) == NPERR_NO_ERROR ? 1 : 0;
}

void PLG_OpenHelpPage(int which) {
  PluginInstance* record = PLG_FindInstanceOfWindow(PLG_TargetWindow());
  if (record == nullptr || record->instance == nullptr) return;
  const char* page = which == 0 || which == 1 ? "https://plotwing.example/guide/"
                                              : "https://plotwing.example/";
  NPN_GetURL(record->instance, page, "_new");
}
