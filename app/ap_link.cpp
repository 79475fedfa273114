// Links and fragments (see ap_link.h).
#include "app/ap_link.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/ap_execute.h"
#include "app/ap_group.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_view.h"
#include "foundation/ut_error.h"
#include "foundation/wsys.h"
#include "model/ob_group.h"
#include "model/ob_group_property.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/inet/inet_address.h"

namespace {

// Null until AP_SetHostOpenUrl stores a function; AP_HostOpenUrl then answers 0 and opens nothing.
AP_HostOpenUrlFunction g_openUrl = nullptr;

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == ',' || c == '.';
}

// The text from `at` up to the next delimiter, cut to 255 characters.
std::string Token(const std::string& s, size_t* at, bool stopAtDot = true) {
  // The position moves past the whole token even when the text is cut, so parsing goes on at the
  // delimiter and not inside the name. The delimiter stays for Take, and the position never passes
  // the end of the string.
  size_t end = *at;
  while (end < s.size() && !(IsDelimiter(s[end]) && (stopAtDot || s[end] != '.'))) ++end;
  std::string t = s.substr(*at, end - *at);
  if (t.size() > AP_LINK_TEXT_MAX) t.resize(AP_LINK_TEXT_MAX);
  *at = end;
  return t;
}

// Steps over the character only when it is next. Callers that ignore the answer treat the
// character as optional, so a missing ")" or "." does not stop the parse.
bool Take(const std::string& s, size_t* at, char c) {
  if (*at < s.size() && s[*at] == c) {
    ++*at;
    return true;
  }
  return false;
}

// 0 zooms to the first group and highlights it, 1 highlights it without the zoom, 2 highlights
// every addressed group. An unknown option counts as 0.
int OptionMode(const std::string& option) {
  if (option == "highlight_all") return 2;
  if (option == "highlight") return 1;
  return 0;
}

// The first value of the group's "name" extension, or null.
const char* NameValue(OB_Group* group) {
  // The text returned still belongs to the property, so callers must not free it. It can be null
  // even when a value is set, so callers test it before comparing.
  OB_GroupProperty* p = nullptr;
  OB_FindGroupProperty(group, "name", &p);
  if (!p || !p->definition.hasValue) return nullptr;
  if (p->definition.kind == 0) return p->definition.text.value;
  if ((p->definition.kind == 4 || p->definition.kind == 5) && p->definition.list.value)
    return p->definition.list.value[0];
  return nullptr;
}

void SetSheetVisibility(OB_Sheet* sheet, int visible) {
  // The mask limits the write to the visibility; the other fields of this zeroed structure are not
  // meant for the sheet.
  OB_SheetProperties p{};
  p.visibility = visible;
  OB_PutSheetProperties(sheet, &p, OB_SP_VISIBILITY);
}

}  // namespace

// Trims the link, sets its "#" part aside, then judges the address as absolute or relative. On
// success "judged" holds the text to hand on; after a refusal it is empty and "why" has the
// reason. Both may be null.
int AP_JudgePageLink(const char* link, std::string* judged, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return 0;
  };
  if (judged) judged->clear();
  if (!link) return refuse(InetAddressVerdictText(INET_ADDR_UNREADABLE));
  std::string s = link;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  if (s.empty()) return refuse(InetAddressVerdictText(INET_ADDR_UNREADABLE));
  // Read as unsigned, so bytes from 0x80 up, as in UTF-8 text, are not taken for control
  // characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return refuse(InetAddressVerdictText(INET_ADDR_UNREADABLE));
  // A link into the current page names no server, so there is no address to judge. Past this point
  // the address part has at least one character, which the address[0] tests below rely on.
  if (s[0] == '#' || s[0] == '?') {
    if (judged) *judged = s;
    return 1;
  }
  // The "#" part is the page's own and is never sent: kept as written.
  const size_t hash = s.find('#');
  const std::string address = s.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? "" : s.substr(hash);
  bool scheme = false;
  for (char c : address) {
    if (c == '/' || c == '?') break;
    if (c == ':') scheme = true;
  }
  InetAddress judgedAddress;
  if (scheme) {
    const int verdict = InetJudgeAddress(address.c_str(), nullptr,
                                         INET_ADDR_WEB | INET_ADDR_NO_USER, &judgedAddress);
    if (verdict != INET_ADDR_OK) return refuse(InetAddressVerdictText(verdict));
    if (judged) *judged = judgedAddress.url + fragment;
    return 1;
  }
  // Relative: the page resolves it against its own address, so it must stay
  // on that server. Browsers read a backslash in a web address as a slash,
  // so "\\host", "/\host" and "\/host" name another server as "//host" does.
  if (address[0] == '\\' || (address.size() > 1 && address[0] == '/' && address[1] == '/') ||
      (address.size() > 1 && address[0] == '/' && address[1] == '\\'))
    return refuse("a relative link may not name another server");
  static const char kBase[] = "http://page.invalid/";
  InetAddress page;
  const int verdict =
      InetJudgeAddress(address.c_str(), kBase, INET_ADDR_WEB | INET_ADDR_NO_USER, &judgedAddress);
  if (verdict != INET_ADDR_OK) return refuse(InetAddressVerdictText(verdict));
  if (InetJudgeAddress(kBase, nullptr, 0, &page) != INET_ADDR_OK ||
      !InetSameServer(judgedAddress, page))
    return refuse("a relative link may not name another server");
  // The link goes back as written, not resolved, so the made-up host never reaches the browser.
  if (judged) *judged = s;
  return 1;
}

int AP_IsPageLink(const char* link) {
  return AP_JudgePageLink(link, nullptr, nullptr);
}

void AP_RefuseLink(OB_Window* window, const char* caller, const char* link,
                   const std::string& why) {
  const std::string text =
      "The link '" + InetShownAddress(link ? link : "") + "' is refused: " + why + ".";
  UT_Diagnostic("[%s] ***%s***\n", caller, text.c_str());
  WSYS_MessageBox(window, text.c_str(), "Follow Link", 2);
}

// Accepts 1 to AP_LINK_TEXT_MAX letters, digits, "_" or "-". Blanks, quotes and a null pointer are
// refused.
int AP_IsFrameName(const char* frame) {
  if (!frame || !*frame || std::strlen(frame) > AP_LINK_TEXT_MAX) return 0;
  for (const char* c = frame; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '-') return 0;
  return 1;
}

void AP_SetHostOpenUrl(AP_HostOpenUrlFunction function) {
  g_openUrl = function;
}

int AP_HostOpenUrl(int argc, char** argv) {
  return g_openUrl ? g_openUrl(argc, argv) : 0;
}

// Splits the link at "?" or "#" and reads sheet, frame, groups and option from the rest. For
// "b.cgm#pictid(S2,_blank).id(G1,highlight)" that gives sheet S2, frame "_blank", group G1 and
// mode 1. The frame buffer needs AP_LINK_TEXT_MAX + 1 characters, and the caller frees the group
// array.
int AP_ResolveLinkTarget(OB_Window* window, const char* link, OB_Sheet** sheet, OB_Group*** groups,
                         char* frame, int* mode) {
  if (sheet) *sheet = nullptr;
  if (groups) *groups = nullptr;
  if (frame) *frame = '\0';
  if (mode) *mode = 0;
  if (!window || !link || !sheet || !groups || !frame || !mode) return 0;
  OB_Sheet** sheets = nullptr;
  int count = 0;
  if (OB_ListWindowSheets(window, &sheets, &count) != 0 || !sheets || count <= 0) {
    std::free(sheets);
    return 0;
  }
  std::vector<OB_Group*> found;
  auto finish = [&](OB_Sheet* shown) {
    *sheet = shown;
    // The extra zeroed entry ends the array, so a link that addresses no group still gives a
    // valid, empty list.
    auto** array = static_cast<OB_Group**>(std::calloc(found.size() + 1, sizeof(OB_Group*)));
    std::free(sheets);
    if (!array) return 0;
    for (size_t i = 0; i < found.size(); ++i) array[i] = found[i];
    *groups = array;
    return 1;
  };
  const std::string text = link;
  size_t split = text.find('?');
  if (split == std::string::npos) split = text.find('#');
  if (split == std::string::npos) {
    std::strcpy(frame, "_self");
    return finish(sheets[0]);
  }
  // A link with an address before the split defaults to "_self". A bare fragment leaves the frame
  // empty.
  if (split > 0) std::strcpy(frame, "_self");
  const std::string f = text.substr(split + 1);
  size_t at = 0;
  OB_Sheet* shown = sheets[0];
  auto frameAfter = [&]() {
    if (Take(f, &at, ',')) {
      const std::string name = Token(f, &at);
      std::strncpy(frame, name.c_str(), AP_LINK_TEXT_MAX);
      frame[AP_LINK_TEXT_MAX] = '\0';
    }
    Take(f, &at, ')');
    Take(f, &at, '.');
  };
  if (f.compare(0, 7, "pictid(") == 0) {
    at = 7;
    const std::string name = Token(f, &at);
    OB_Sheet* s = nullptr;
    // An unknown sheet name keeps the window's first sheet.
    if (AP_FindSheet(window, name.c_str(), &s) && s) shown = s;
    frameAfter();
  } else if (f.compare(0, 10, "pictseqno(") == 0) {
    at = 10;
    const std::string number = Token(f, &at);
    // The position counts from 1, held to the sheets there are; a number too
    // large for any counter is simply the last.
    long long n = 1;
    const char* digits = number.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(digits, &end, 10);
    // Text without digits keeps 1. With three sheets, "0" gives the first and "9" the third.
    if (end != digits) n = errno == ERANGE ? (v < 0 ? 1 : count) : v;
    if (n < 1) n = 1;
    if (n > count) n = count;
    shown = sheets[n - 1];
    frameAfter();
  }
  auto option = [&]() {
    if (Take(f, &at, ',')) *mode = OptionMode(Token(f, &at));
    Take(f, &at, ')');
  };
  if (f.compare(at, 3, "id(") == 0) {
    at += 3;
    const std::string name = Token(f, &at);
    option();
    if (OB_Group* g = OB_FindGroup(shown, name.c_str())) found.push_back(g);
  } else if (f.compare(at, 5, "name(") == 0) {
    at += 5;
    const std::string value = Token(f, &at);
    option();
    for (OB_ListLink* l = OB_SheetMoreOf(shown)->groups.head; l; l = l->next) {
      OB_Group* g = OB_ListRecord<OB_Group>(l);
      const char* v = NameValue(g);
      if (v && value == v) found.push_back(g);
    }
  } else if (at < f.size()) {
    std::string first = Token(f, &at);
    // "S2.G1" names a sheet and a group, "G1" a group alone. If the sheet is unknown, the group is
    // looked for on the sheet chosen so far.
    if (Take(f, &at, '.')) {
      OB_Sheet* s = nullptr;
      if (AP_FindSheet(window, first.c_str(), &s) && s) shown = s;
      first = Token(f, &at);
    }
    if (OB_Group* g = OB_FindGroup(shown, first.c_str())) found.push_back(g);
  }
  return finish(shown);
}

int AP_FollowLink(OB_Window* window, const char* link, int noFrame, const char* frame, int spare) {
  (void)spare;
  OB_Sheet* sheet = nullptr;
  OB_Group** groups = nullptr;
  char parsedFrame[AP_LINK_TEXT_MAX + 1];
  int mode = 0;
  if (!AP_ResolveLinkTarget(window, link, &sheet, &groups, parsedFrame, &mode)) return 0;
  std::vector<OB_Group*> addressed;
  // Copied and freed at once, so the returns below need not release the array.
  for (OB_Group** g = groups; *g; ++g) addressed.push_back(*g);
  std::free(groups);
  if (!noFrame) {
    std::string useFrame = frame && *frame ? frame : parsedFrame;
    // Links that begin with "?" or "#" stay in this window even when the caller names a frame.
    if (!useFrame.empty() && link[0] != '?' && link[0] != '#') {
      // Links come from documents: only page addresses reach the browser,
      // frames are plain words, and the words go to openurl as they are.
      std::string judged, why;
      if (!AP_JudgePageLink(link, &judged, &why)) {
        AP_RefuseLink(window, "AP_FollowLink", link, why);
        return 0;
      }
      if (!AP_IsFrameName(useFrame.c_str())) return 0;
      const char* argv[] = {"openurl", judged.c_str(), "-frame", useFrame.c_str()};
      return AP_ExecuteArgv(AP_GetCommandContext(), 1, 4, argv) == 1 ? 1 : 0;
    }
  }
  if (!sheet) return 1;
  // Every sheet is hidden first and the target then shown, since the target is in this list too.
  for (OB_ListLink* l = window->sheets.head; l; l = l->next)
    SetSheetVisibility(OB_ListRecord<OB_Sheet>(l), 0);
  SetSheetVisibility(sheet, 1);
  UT_Point min{}, max{};
  if (OB_GetWindowExtent(window, &min.x, &max.x) == 0)
    AP_ZoomToBox(window, min.x, min.y, max.x, max.y, 1, 0, 1);
  // Link colours go on before the highlight, so an addressed group that is also a link gets its
  // highlight last.
  if (AP_GetLinkColorOn()) {
    for (OB_ListLink* l = OB_SheetMoreOf(sheet)->groups.head; l; l = l->next) {
      OB_Group* g = OB_ListRecord<OB_Group>(l);
      OB_GroupProperty* p = nullptr;
      OB_FindGroupProperty(g, "linkuri", &p);
      if (p) AP_ApplyGroupColor(window, g, "link", 0, 0);
    }
  }
  if (addressed.empty()) return 1;
  if (mode == 2) {
    for (OB_Group* g : addressed) AP_ApplyGroupColor(window, g, "highlight", 0, 0);
  } else {
    UT_Point a{}, b{};
    if (mode == 0 && AP_GetGroupViewContext(addressed[0], &a, &b))
      AP_ZoomToBox(window, a.x, a.y, b.x, b.y, 0, 0, 1);
    AP_ApplyGroupColor(window, addressed[0], "highlight", 0, 0);
  }
  return 1;
}
