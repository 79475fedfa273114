// The command line of plotwing.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tools/host/host.h"

namespace {

const char kHelp[] =
    "usage: plotwing [options] [FILE | http(s) URL]\n"
    "  --headless          no window on screen, even with a display\n"
    "  --size WxH          size of the plug-in window (1024x768)\n"
    "  --plugin PATH       the plug-in library (default: the one built beside plotwing)\n"
    "  --user-agent TEXT   the browser's user agent; without \"Mozilla\" the stream\n"
    "                      carries command texts and replies are written back\n"
    "  --run TEXT          a command text for the plug-in (the page's ZXCommand)\n"
    "  --commands FILE     each line of FILE is one command text\n"
    "  --key NAME          a key press (plus, minus, F, Insert, F1...)\n"
    "  --move X,Y          a mouse move to a point of the plug-in window\n"
    "  --click X,Y         a left click at a point of the plug-in window\n"
    "  --right-click X,Y   a right click at a point of the plug-in window\n"
    "  --popup N           answer the next pop-up menu with the item of command id N\n"
    "                      (0: dismiss)\n"
    "  --menu N            the menu command of id N, as a chosen menu item sends it\n"
    "  --png OUT           save the plug-in window as PNG after the actions, then exit\n"
    "  --printer NAME      the default printer; headless, its print dialog answers OK.\n"
    "                      Where NAME prints to is read from the registry file\n"
    "                      ([HKEY_CURRENT_USER\\Printers] NAME=/file.pdf or NAME=queue);\n"
    "                      not listed there, NAME is the spooler queue\n"
    "Actions run in order after the first paint; then each line of standard input\n"
    "is a command text. Standard output carries only host lines: reply, event,\n"
    "write, geturl, box, and popup with one menu line per entry of a pop-up menu\n"
    "shown (depth, id or \"separator\" or \"submenu\", state, label); fields quoted\n"
    "with C escapes.\n";

bool ParsePair(const char* text, char separator, int* a, int* b) {
  char* end = nullptr;
  long first = std::strtol(text, &end, 10);
  if (end == text || *end != separator) return false;
  const char* second_text = end + 1;
  long second = std::strtol(second_text, &end, 10);
  if (end == second_text || *end != '\0') return false;
  if (first < -1000000 || first > 1000000 || second < -1000000 || second > 1000000) return false;
  *a = static_cast<int>(first);
  *b = static_cast<int>(second);
  return true;
}

}  // namespace

int HOST_ParseOptions(int argc, char** argv, HostOptions* options, std::string* error,
                      FILE* help) {
  HostOptions result;
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i];
    auto value = [&](const char** out) {
      if (i + 1 >= argc) {
        *error = word + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (word == "--help" || word == "-h") {
      std::fputs(kHelp, help);
      return 1;
    } else if (word == "--headless") {
      result.headless = true;
    } else if (word == "--size") {
      if (!value(&v)) return 2;
      if (!ParsePair(v, 'x', &result.width, &result.height) || result.width < 1 ||
          result.height < 1 || result.width > 16384 || result.height > 16384) {
        *error = std::string("bad size: ") + v;
        return 2;
      }
    } else if (word == "--plugin") {
      if (!value(&v)) return 2;
      result.plugin = v;
    } else if (word == "--user-agent") {
      if (!value(&v)) return 2;
      result.user_agent = v;
    } else if (word == "--png") {
      if (!value(&v)) return 2;
      result.png = v;
    } else if (word == "--printer") {
      if (!value(&v)) return 2;
      if (*v == '\0' || std::strlen(v) > 255) {
        *error = "bad printer name";
        return 2;
      }
      result.printer = v;
    } else if (word == "--run") {
      if (!value(&v)) return 2;
      result.actions.push_back({HostAction::Run, v});
    } else if (word == "--commands") {
      if (!value(&v)) return 2;
      std::ifstream file(v);
      if (!file) {
        *error = std::string("cannot read ") + v;
        return 2;
      }
      std::string line;
      while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) result.actions.push_back({HostAction::Run, line});
      }
    } else if (word == "--key") {
      if (!value(&v)) return 2;
      if (HOST_KeyCode(v) == 0) {
        *error = std::string("unknown key: ") + v;
        return 2;
      }
      result.actions.push_back({HostAction::Key, v});
    } else if (word == "--move" || word == "--click" || word == "--right-click") {
      if (!value(&v)) return 2;
      HostAction action{word == "--move"    ? HostAction::Move
                        : word == "--click" ? HostAction::Click
                                            : HostAction::RightClick,
                        ""};
      if (!ParsePair(v, ',', &action.x, &action.y)) {
        *error = std::string("bad point: ") + v;
        return 2;
      }
      result.actions.push_back(action);
    } else if (word == "--popup" || word == "--menu") {
      if (!value(&v)) return 2;
      char* end = nullptr;
      long item = std::strtol(v, &end, 10);
      if (end == v || *end != '\0' || item < 0 || item > 65535) {
        *error = std::string("bad menu item: ") + v;
        return 2;
      }
      HostAction action{word == "--popup" ? HostAction::Popup : HostAction::Menu, ""};
      action.x = static_cast<int>(item);
      result.actions.push_back(action);
    } else if (word.size() > 1 && word[0] == '-') {
      *error = "unknown option " + word;
      return 2;
    } else if (result.document.empty()) {
      result.document = word;
    } else {
      *error = "only one FILE or URL";
      return 2;
    }
  }
  *options = std::move(result);
  return 0;
}
