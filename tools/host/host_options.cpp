// The command line of plotwing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tools/host/host.h"

namespace {

// Turns the words of the command line into a HostOptions: settings, element attributes, a document
// and an ordered list of actions. The help text is the contract the parser follows, so an option
// changed in one must change in the other. One pass over the words checks each value as it is met,
// with two small helpers splitting number pairs and "@T" times. A second pass then checks rules
// that span several options, such as the order of event times. The result is built aside and
// handed over at the end, so a failed parse leaves the caller's options as they were.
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
    "  --press X,Y         the left button pressed at a point\n"
    "  --release X,Y       the left button released at a point\n"
    "  --wheel X,Y,N       the wheel turned N notches at a point (N > 0 away from the user)\n"
    "  --right-click X,Y   a right click at a point of the plug-in window\n"
    "  Input actions take \"@T\" after their value: the event's time in milliseconds\n"
    "  (not decreasing); without it an event comes 300 ms after the one before.\n"
    "  Input after --run (or --menu) is queued before the command runs: a command that\n"
    "  waits for points or a drag takes it; other input is played at once.\n"
    "  --popup N           answer the next pop-up menu with the item of command id N\n"
    "                      (0: dismiss)\n"
    "  --menu N            the menu command of id N, as a chosen menu item sends it\n"
    "                      (input after it is queued as after --run). The window's\n"
    "                      menu-bar items have ids from 1 in menu order from the\n"
    "                      start, pop-up items theirs (from 31900) once a pop-up was\n"
    "                      shown: --popup 0 --right-click X,Y prints the pop-up with\n"
    "                      every id (its Redline menu is the menu bar's)\n"
    "  --console           give the plug-in a console: it starts termlet from its\n"
    "                      install folder, which reads command lines from standard\n"
    "                      input and prints the replies on standard output\n"
    "  --api-server PORT   the plug-in listens on 127.0.0.1 PORT (0: a free port, told\n"
    "                      on standard error) for one API peer\n"
    "  --api-client PORT   the plug-in connects to an API server on 127.0.0.1 PORT\n"
    "                      (API links need the secret in ~/.config/plotwing/api.secret,\n"
    "                      mode 0600; the links reach the plug-in as the attributes\n"
    "                      stdin, server and client of its element)\n"
    "  --png OUT           save the plug-in window as PNG after the actions, then exit\n"
    "  --printer NAME      the default printer; headless, its print dialog answers OK,\n"
    "                      with a window it lists the printers. NAME must be one the\n"
    "                      registry file names ([HKEY_CURRENT_USER\\Printers]\n"
    "                      NAME=/file.pdf or NAME=queue, a queue printed with lp)\n"
    "  --structure-view    the page shows the drawing's structure view: each tree the\n"
    "                      plug-in hands over is printed as a structure line and one\n"
    "                      node line per node\n"
    "Actions run in order after the first paint; then each line of standard input\n"
    "is a command text. With links standard input is not read (with --console,\n"
    "termlet reads it) and the host runs until they have all closed. Standard output carries only "
    "host lines: reply, event,\n"
    "write, geturl, box, popup with one menu line per entry of a pop-up menu\n"
    "shown (depth, id or \"separator\" or \"submenu\", state, label), and\n"
    "structure with one node line per node (depth, kind, flags, icon, label);\n"
    "fields quoted with C escapes.\n";

// Reads exactly two decimal numbers with one separator between them, so "1024x768" with 'x' gives
// 1024 and 768. The base is fixed at 10 because with automatic detection "0x10" would be read as
// one hexadecimal number and the separator lost. *a and *b are written only on success. Signs are
// accepted, as are spaces before either number, since strtol skips them.
bool ParsePair(const char* text, char separator, int* a, int* b) {
  char* end = nullptr;
  long first = std::strtol(text, &end, 10);
  // strtol leaves `end` at the start when it finds no digits; without that test an empty first
  // number would pass as 0.
  if (end == text || *end != separator) return false;
  const char* second_text = end + 1;
  long second = std::strtol(second_text, &end, 10);
  if (end == second_text || *end != '\0') return false;
  // An overflowing number comes back from strtol as the limit of long, which also falls outside
  // this range. The test has to come before the narrowing to int.
  if (first < -1000000 || first > 1000000 || second < -1000000 || second > 1000000) return false;
  *a = static_cast<int>(first);
  *b = static_cast<int>(second);
  return true;
}

// "VALUE@T": the value, and the time when one is given.
bool SplitTime(const char* text, std::string* value, long* time) {
  // "F1@500" gives the value "F1" and the time 500; "F1" alone gives the time -1, which marks an
  // event without one. The cut is at the first '@', so "F1@2@3" fails because "2@3" is not a whole
  // number. On a bad time false is returned with *value already set, so callers must look at the
  // result first.
  std::string all = text;
  size_t at = all.find('@');
  *time = -1;
  if (at == std::string::npos) {
    *value = all;
    return true;
  }
  *value = all.substr(0, at);
  // Points into `all`, which must stay unchanged until the number has been read.
  const char* t = all.c_str() + at + 1;
  char* end = nullptr;
  long v = std::strtol(t, &end, 10);
  // Negative times are refused, which keeps -1 free to mean that none was given. The upper limit,
  // 86400000 ms, is 24 hours.
  if (end == t || *end != '\0' || v < 0 || v > 86400000) return false;
  *time = v;
  return true;
}

}  // namespace

// Returns 0 when *options is filled, 1 when the help was printed and 2 when *error says what is
// wrong. Reading starts at argv[0], so the caller must leave out the program name, which would
// otherwise be taken for the document.
int HOST_ParseOptions(int argc, char** argv, HostOptions* options, std::string* error,
                      FILE* help) {
  HostOptions result;
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i];
    // Takes the next word as the value of the option and moves `i` past it, so the loop does not
    // see it again. The word is taken whatever it looks like: "--png --headless" names a file
    // "--headless". On the last word it sets the error, and the caller only has to return 2.
    auto value = [&](const char** out) {
      if (i + 1 >= argc) {
        *error = word + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    const char* v = nullptr;
    // Help ends the parse at once: later words are not looked at, but an error in an earlier word
    // has already been returned.
    if (word == "--help" || word == "-h") {
      std::fputs(kHelp, help);
      return 1;
    } else if (word == "--headless") {
      result.headless = true;
    } else if (word == "--size") {
      if (!value(&v)) return 2;
      if (!ParsePair(v, 'x', &result.width, &result.height) || result.width < 1 ||
          result.height < 1) {
        *error = std::string("bad size: ") + v + " (give WIDTHxHEIGHT in pixels, e.g. 1024x768)";
        return 2;
      }
      // The window system's bitmaps hold at most 2^27 pixels.
      if (result.width > 16384 || result.height > 16384 ||
          int64_t{result.width} * result.height > (int64_t{1} << 27)) {
        *error = std::string("bad size: ") + v +
                 " (a window has at most 16384 pixels a side and 134217728 pixels in all, "
                 "e.g. 16384x8192)";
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
    } else if (word == "--console") {
      result.attributes.emplace_back("stdin", "");
      result.console = true;
    } else if (word == "--api-server" || word == "--api-client") {
      if (!value(&v)) return 2;
      char* end = nullptr;
      const long port = std::strtol(v, &end, 10);
      // Port 0 asks for a free port, which makes sense only for the side that listens; a client
      // must name the port it connects to.
      if (end == v || *end != '\0' || port < 0 || port > 65535 ||
          (port == 0 && word == "--api-client")) {
        *error = "bad port: " + std::string(v);
        return 2;
      }
      // The attribute is written from the parsed number, not the typed text, so "+08080" becomes
      // "8080".
      result.attributes.emplace_back(word == "--api-server" ? "server" : "client",
                                     std::to_string(port));
    } else if (word == "--structure-view") {
      result.structure_view = true;
    } else if (word == "--run") {
      if (!value(&v)) return 2;
      result.actions.push_back({HostAction::Run, v});
    } else if (word == "--commands") {
      if (!value(&v)) return 2;
      // The file is read during the parse, so its commands take their place among the actions
      // given before and after this option.
      std::ifstream file(v);
      if (!file) {
        *error = std::string("cannot read ") + v;
        return 2;
      }
      std::string line;
      while (std::getline(file, line)) {
        // getline removes only the '\n', so a file with CRLF line ends leaves a '\r' on each
        // command. It is removed before the empty test, so that a blank CRLF line is skipped too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) result.actions.push_back({HostAction::Run, line});
      }
    } else if (word == "--key") {
      if (!value(&v)) return 2;
      HostAction action{HostAction::Key, ""};
      // The key name is looked up here only to refuse an unknown one early; the action keeps the
      // name, not the code. The time must be split off first, since "F1@500" as a whole is no key
      // name.
      if (!SplitTime(v, &action.text, &action.time) || HOST_KeyCode(action.text) == 0) {
        *error = std::string("unknown key: ") + v;
        return 2;
      }
      result.actions.push_back(action);
    } else if (word == "--move" || word == "--click" || word == "--press" || word == "--release" ||
               word == "--right-click") {
      if (!value(&v)) return 2;
      const HostAction::Kind kind = word == "--move"    ? HostAction::Move
                                    : word == "--click" ? HostAction::Click
                                    : word == "--press" ? HostAction::Press
                                    : word == "--release" ? HostAction::Release
                                                          : HostAction::RightClick;
      HostAction action{kind, ""};
      std::string point;
      // "10,20@500" splits into the point "10,20" and the time 500, then into x 10 and y 20.
      // Negative coordinates are accepted.
      if (!SplitTime(v, &point, &action.time) || !ParsePair(point.c_str(), ',', &action.x, &action.y)) {
        *error = std::string("bad point: ") + v;
        return 2;
      }
      result.actions.push_back(action);
    } else if (word == "--wheel") {
      if (!value(&v)) return 2;
      HostAction action{HostAction::Wheel, ""};
      std::string spec;
      size_t comma = std::string::npos;
      bool ok = SplitTime(v, &spec, &action.time);
      // The last comma parts the notches from the point: "100,200,-3" gives -3 and "100,200". With
      // only "100,200" the point left over is "100", which ParsePair refuses for want of a comma.
      if (ok) comma = spec.rfind(',');
      if (ok && comma != std::string::npos) {
        char* end = nullptr;
        const char* n = spec.c_str() + comma + 1;
        long notches = std::strtol(n, &end, 10);
        // A turn of 0 notches is refused, as it has no direction. The point is parsed last, once
        // the notches have passed.
        ok = end != n && *end == '\0' && notches >= -100 && notches <= 100 && notches != 0 &&
             ParsePair(spec.substr(0, comma).c_str(), ',', &action.x, &action.y);
        // This runs even when the checks above failed, but the action is then dropped at the test
        // of `ok`.
        action.notches = static_cast<int>(notches);
      } else {
        ok = false;
      }
      if (!ok) {
        *error = std::string("bad wheel turn: ") + v;
        return 2;
      }
      result.actions.push_back(action);
    } else if (word == "--popup" || word == "--menu") {
      if (!value(&v)) return 2;
      char* end = nullptr;
      long item = std::strtol(v, &end, 10);
      // 0 has to pass because --popup 0 dismisses the menu.
      if (end == v || *end != '\0' || item < 0 || item > 65535) {
        *error = std::string("bad menu item: ") + v;
        return 2;
      }
      HostAction action{word == "--popup" ? HostAction::Popup : HostAction::Menu, ""};
      // These two kinds have no point, so x carries the item's id; whoever plays the action must
      // read it by its kind.
      action.x = static_cast<int>(item);
      result.actions.push_back(action);
    } else if (word.size() > 1 && word[0] == '-') {
      *error = "unknown option " + word;
      return 2;
    } else if (result.document.empty()) {
      // A lone "-" also ends up here, since the option test wants more than one character. A
      // document that is still empty is what shows that none has been given yet.
      result.document = word;
    } else {
      *error = "only one FILE or URL";
      return 2;
    }
  }
  // Input times given with "@T" run forward: an event never comes before
  // one given earlier.
  long last = -1;
  // This waits until all the words are read, since the rule spans actions of different options.
  for (const HostAction& action : result.actions) {
    // Actions without a time are passed over and leave `last` alone: in "--key F1@500 --click 1,2
    // --move 3,4@400" the move is compared with 500 and refused.
    if (!action.IsInput() || action.time < 0) continue;
    // Equal times pass, so several events may share one millisecond.
    if (action.time < last) {
      *error = "input time goes backwards: @" + std::to_string(action.time) + " after @" +
               std::to_string(last);
      return 2;
    }
    last = action.time;
  }
  // With links the page stays open for them: standard input is the
  // console's, or not read at all.
  if (result.HasLinks()) result.read_stdin = false;
  *options = std::move(result);
  return 0;
}
