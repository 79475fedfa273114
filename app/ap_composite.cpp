#include "app/ap_composite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/ap_filedialog.h"
#include "app/ap_netstore.h"
#include "app/ap_opencgm.h"
#include "app/ap_sheet.h"
#include "app/ap_state.h"
#include "app/ap_trust.h"
#include "app/ap_view.h"
#include "app/ap_window.h"
#include "app/rl_files.h"
#include "foundation/ut_error.h"
#include "foundation/ut_file.h"
#include "foundation/wsys.h"
#include "model/ob_color.h"
#include "model/ob_sheet.h"
#include "model/ob_window.h"
#include "platform/inet/inet_address.h"
#include "redline/net_store.h"

namespace {

// One "-file" or "-view" entry with the option words that follow it. Each
// word lies in the composite's text (or is a default's literal) and is
// followed there by a NUL, so that it serves as a C string as it stands.
struct Entry {
  bool view = false;
  std::string_view target;  // the path or the view's name
  std::string_view color = "native", name = "default", type = "callout", visibility = "visible";
  std::string_view x = "0.0", y = "0.0", scale = "1.0";
};

// Whether a word begins an entry or is one of an entry's options: such a
// word is never the name of a "-view" before it.
bool EntryOrOptionWord(std::string_view w) {
  static constexpr std::string_view kWords[] = {"-file",  "-view",    "-color", "-name",
                                                "-sheet", "-type",    "-x",     "-xoffset",
                                                "-y",     "-yoffset", "-scale", "-invisible"};
  for (std::string_view k : kWords)
    if (w == k) return true;
  return false;
}

// A word of an entry as a C string (it is followed by a NUL).
const char* Text(std::string_view word) {
  return word.data();
}

// Hands each entry to `open` in file order once its options are read (at
// the next entry or the end), read line by line with comment lines dropped
// from the whole `text`, whose words are ended in place by NULs over the
// blanks after them; lines are read whole, so no word is ever split. Words
// outside an entry are ignored; an option without its value word ends the
// options of its line; a "-view" without its name (at the end of its line,
// or before an entry or option word) is passed over (the options after it
// belong to no entry), and a "-file" without its path ends the file. No
// list of the entries is built: one is held at a time.
template <typename Open>
void ReadEntries(std::string& text, Open&& open) {
  Entry entry;
  bool pending = false;  // `entry` is read and not yet handed on
  bool current = false;  // the last entry takes the options that follow
  std::vector<std::string_view> words;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (size_t start = 0, size = text.size(); start < size;) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = size;
    const size_t line = start;
    start = stop + 1;
    if (text[line] == '#') continue;
    words.clear();
    // Words split at blanks, tabs and line ends, one look at each character;
    // the character after each word (a blank, the line end or the NUL after
    // the text) becomes its end.
    for (size_t at = line; at < stop;) {
      if (blank(text[at])) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < stop && !blank(text[end])) ++end;
      words.push_back(std::string_view(text).substr(at, end - at));
      text[end] = '\0';
      at = end + 1;
    }
    for (size_t i = 0; i < words.size(); ++i) {
      const std::string_view w = words[i];
      bool hasValue = i + 1 < words.size();
      if (w == "-file" || w == "-view") {
        // A "-view" whose next word begins an entry or an option has no
        // name: that word is read as usual.
        if (w == "-view" && (!hasValue || EntryOrOptionWord(words[i + 1]))) {
          current = false;
          continue;
        }
        if (pending) open(static_cast<const Entry&>(entry));
        pending = false;
        if (!hasValue) return;
        entry = Entry{};
        pending = current = true;
        entry.view = w == "-view";
        entry.target = words[++i];
        continue;
      }
      if (!current) continue;
      Entry& e = entry;
      std::string_view* slot = nullptr;
      if (w == "-color")
        slot = &e.color;
      else if (w == "-name" || w == "-sheet")
        slot = &e.name;
      else if (w == "-type")
        slot = &e.type;
      else if (w == "-xoffset" || w == "-x")
        slot = &e.x;
      else if (w == "-yoffset" || w == "-y")
        slot = &e.y;
      else if (w == "-scale")
        slot = &e.scale;
      else if (w == "-invisible")
        e.visibility = "-invisible";
      if (!slot) continue;
      if (!hasValue) break;
      *slot = words[++i];
    }
  }
  if (pending) open(static_cast<const Entry&>(entry));
}

// The whole text of the open composite `fd` up to its end; false on a read
// error, so that a composite is never taken from part of its file. Room for
// the size the file says it has is taken up to a bound only: a sparse or
// growing file gets no reservation of its claimed size.
bool ReadText(int fd, size_t sizeHint, std::string* text) {
  constexpr size_t kReserveAtMost = size_t{64} << 20;
  text->reserve(std::min(sizeHint, kReserveAtMost) + 1);
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0)
      text->append(chunk, static_cast<size_t>(n));
    else if (n == 0)
      return true;
    else if (errno != EINTR)
      return false;
  }
}

// Closes a descriptor when it goes out of scope.
struct FileGuard {
  int fd;
  ~FileGuard() {
    if (fd >= 0) close(fd);
  }
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where an entry of a fetched composite is: its address, read as the
// server will read it relative to the composite's folder, which it must
// lie in. An entry names a drawing, never a login or fragment ("#") nor an
// environment variable ("$"); backslashes in it separate folders. False
// with the words saying why.
bool RemoteEntryAddress(std::string_view entry, const InetAddress& folder, InetAddress* address,
                        std::string* why) {
  if (entry.find('#') != std::string_view::npos || entry.find('$') != std::string_view::npos) {
    *why = "it holds a \"#\" or \"$\", which no entry of a fetched composite may";
    return false;
  }
  std::string relative(entry);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  const int verdict =
      InetJudgeAddress(relative.c_str(), folder.url.c_str(),
                       INET_ADDR_WEB_OR_FTP | INET_ADDR_NO_USER | INET_ADDR_PATH_RULE, address);
  if (verdict != INET_ADDR_OK) {
    *why = InetAddressVerdictText(verdict);
    return false;
  }
  if (!InetAddressInside(*address, folder)) {
    *why = "it lies outside the composite's folder " + InetShownAddress(folder.url.c_str());
    return false;
  }
  return true;
}

// The folder rule of a fetched composite holds for every hop of an entry's
// download: a redirect leads nowhere outside the composite's folder.
const char* InsideFolderHop(const char* url, void* folder) {
  return AP_IsUrlInsideFolder(url, static_cast<const std::string*>(folder)->c_str())
             ? nullptr
             : "is outside the composite's folder";
}

OB_View* FindOrAddView(OB_Window* window, const Entry& e) {
  for (OB_ListLink* l = window->views.head; l; l = l->next) {
    OB_View* v = OB_ListRecord<OB_View>(l);
    if (v->name && e.target == v->name) return v;
  }
  OB_View* view = nullptr;
  if (OB_AddView(window, Text(e.target), &view) != 0 || !view) return nullptr;
  float x, y, scale;
  AP_ParsePlacement(Text(e.x), Text(e.y), Text(e.scale), &x, &y, &scale);
  OB_PutView(view, scale, x, y);
  return view;
}

int OpenEntries(OB_Window* window, const std::string& path, const char* url, float zDepth,
                int redlineOption) {
  UT_LastError = 0;
  // A window with unsaved mark-up takes no other drawing.
  int refused = 0;
  if (!AP_CanLoadIntoWindow(window, path.c_str(), &refused)) return 0;
  if (refused) return 1;
  // Opened without waiting (a pipe opened to read would wait for a writer),
  // and read only when it is a regular file.
  FileGuard file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat st;
  if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    WSYS_MessageBox(window, "Unable to open specified composite file.", "Open Composite", 2);
    UT_LastError = AP_OPEN_UNREADABLE;
    return 0;
  }
  AP_BusyCursorGuard busy(window != AP_GetMainWindow() ? window : nullptr);
  std::string text;
  bool whole = false;
  try {
    whole = ReadText(file.fd, static_cast<size_t>(st.st_size), &text);
  } catch (const std::exception&) {
    whole = false;  // more text than memory
  }
  if (!whole) {
    // Refused as a file that cannot be read.
    WSYS_MessageBox(window, "Unable to open specified composite file.", "Open Composite", 2);
    UT_LastError = AP_OPEN_UNREADABLE;
    return 0;
  }
  close(file.fd);
  file.fd = -1;
  // A fetched composite's entries come from its URL folder, with its login.
  std::string folder, login;
  InetAddress folderAddress;
  if (url) {
    std::string address = url;
    size_t scheme = address.find("://");
    size_t hash = address.find('#', scheme == std::string::npos ? 0 : scheme + 3);
    if (hash != std::string::npos) {
      login = address.substr(hash);
      address.erase(hash);
    }
    InetAddress composite;
    if (InetJudgeAddress(address.c_str(), nullptr, INET_ADDR_WEB_OR_FTP | INET_ADDR_NO_USER,
                         &composite) == INET_ADDR_OK)
      InetJudgeAddress(InetAddressFolder(composite).c_str(), nullptr, 0, &folderAddress);
    folder = folderAddress.url;
  } else {
    folder = FolderOf(path);
  }
  OB_View* view = nullptr;
  int files = 0, opened = 0, failed = 0;
  // The names of the window's sheets and the sheets each entry made, kept
  // from entry to entry: an entry costs what opening its file costs, not a
  // pass over the sheets of the entries before it.
  // The entries are one batch of loads: an entry whose picture ends as the
  // one before shares its metafile state and default bundles.
  AP_ReadBatch batch;
  batch.fileTime = true;  // each sheet's file time from its file's one opening
  std::vector<char> expanded(4096);
  std::string drawing;  // kept from entry to entry, so that its room is taken once
  ReadEntries(text, [&](const Entry& e) {
    if (e.view) {
      view = FindOrAddView(window, e);
      return;
    }
    ++files;
    // Where the drawing is.
    bool usable = true;
    std::string refusal;  // why a fetched composite's entry was not fetched
    if (url) {
      char local[UT_MAX_PATH];
      InetAddress entry;
      const std::string shownEntry = "'" + InetShownAddress(Text(e.target)) + "'";
      usable = !folderAddress.url.empty() &&
               RemoteEntryAddress(e.target, folderAddress, &entry, &refusal);
      if (!usable) {
        refusal = shownEntry + " is refused: " +
                  (refusal.empty() ? "the composite's address cannot be read" : refusal) + ".";
      } else if (!AP_StoreFetchUrl(AP_GetRemoteStore(), (entry.url + login).c_str(), local,
                                   sizeof local, &InsideFolderHop, &folder)) {
        usable = false;
        refusal = shownEntry + " " + NET_LastFailure("fetched");
      }
      if (!refusal.empty()) UT_Diagnostic("[AP_OpenComposite] ***%s***\n", refusal.c_str());
      drawing = usable ? std::string_view(local) : e.target;
    } else {
      expanded[0] = 0;
      UT_ExpandPath(Text(e.target), static_cast<int>(expanded.size()), expanded.data(), nullptr);
      drawing = expanded.data();
      // An expansion that filled the buffer may have been cut: not opened.
      if (drawing.size() + 1 >= expanded.size()) usable = false;
      if (!drawing.empty() && drawing[0] != '/') drawing.insert(0, folder);
    }
    const std::string_view shown = url ? e.target : std::string_view(drawing);
    char color[256];
    const size_t colorLength = std::min(e.color.size(), sizeof color - 1);
    std::memcpy(color, e.color.data(), colorLength);  // cut to the field, as before
    color[colorLength] = '\0';
    int type = 1, writable = 1, visible = 1;
    AP_MapCompositeTypes(window, color, sizeof color, Text(e.type), &type, &writable,
                         Text(e.visibility), &visible);
    char name[AP_SHEET_NAME_SIZE] = "";
    if (e.name != "default") {
      std::snprintf(name, sizeof name, "%s", Text(e.name));
      if (AP_SheetNames* names = AP_BatchSheetNames(window, &batch))
        AP_MakeUniqueSheetName(window, names, name, sizeof name, nullptr);
      else
        AP_MakeUniqueName(window, name, sizeof name, nullptr);
    }
    OB_SheetProperties properties{};
    properties.type = type;
    properties.name = name;
    properties.fileName = drawing.data();
    properties.colorName = color;
    properties.visibility = visible;
    AP_ParsePlacement(Text(e.x), Text(e.y), Text(e.scale), &properties.xOffset,
                      &properties.yOffset, &properties.scale);
    properties.overlay = writable;
    OB_Sheet* sheet = nullptr;
    char* profileId = nullptr;
    batch.made.clear();
    int ok = usable && AP_ReadCgmIntoSheetsBatch(window, view, &properties, nullptr, 0, &sheet,
                                                 &profileId, zDepth, nullptr, nullptr, &batch);
    int code = usable ? UT_LastError : AP_OPEN_UNREADABLE;
    const auto unable = [&shown] { return std::string("Unable to open  ").append(shown); };
    char profileLine[80] = "";
    if (profileId)
      std::snprintf(profileLine, sizeof profileLine, "Profile ID of CGM: %-.50s", profileId);
    if (AP_OpenErrorsEmpty()) {
      if (ok && profileId && !AP_GetProfileId()) {
        AP_AddOpenError(std::string("CGM file : ").append(shown).c_str());
        AP_AddOpenError("The CGM file is based on a profile that is not open");
        AP_AddOpenError(profileLine);
      } else if (!ok && code == AP_OPEN_UNREADABLE) {
        AP_AddOpenError(unable().c_str());
        if (!refusal.empty()) AP_AddOpenError(refusal.c_str());
      } else if (!ok && code == AP_OPEN_NO_PROFILE) {
        AP_AddOpenError(unable().c_str());
        AP_AddOpenError("The CGM file is not based on a profile and a profile is open");
      } else if (!ok && code == AP_OPEN_OTHER_PROFILE) {
        AP_AddOpenError(unable().c_str());
        AP_AddOpenError(
            "The CGM file is based on a profile that is different than the profile that is open");
        if (profileId) AP_AddOpenError(profileLine);
      } else if (!ok && code == AP_OPEN_UNRESOLVED) {
        AP_AddOpenError("Unable to resolve one or more symbol definition");
      } else if (!ok) {
        AP_AddOpenError(std::string("Unable to create sheet for: ").append(shown).c_str());
      }
    }
    AP_ShowOpenErrors(window, "Create New Sheet");
    std::free(profileId);
    // The entry's type holds over the overlay type every picture reports.
    if (ok || code == AP_OPEN_UNRESOLVED) {
      OB_SheetProperties typed{};
      typed.type = type;
      for (OB_Sheet* made : batch.made) OB_PutSheetProperties(made, &typed, OB_SP_TYPE);
    }
    if (ok || code == AP_OPEN_UNRESOLVED) ++opened;
    if (!ok) ++failed;
  });
  WSYS_NotifySheetListChanged(window, 0);
  if (files == 0) {
    UT_LastError = AP_COMPOSITE_EMPTY;
    return 0;
  }
  if (opened == 0) return 0;
  if (failed == 0) {
    int loaded = 0;
    AP_GetLoadedFileCount(window, &loaded);
    AP_SetLoadedFileCount(window, loaded + 1);
    AP_SetWindowFileName(window, url ? url : path.c_str());
  }
  // A redline window sets up the redline files beside a composite on disk
  // (which fits the window when it opens some); otherwise the window is
  // fitted.
  int redlineCount = 0;
  char** redlineFiles = nullptr;
  AP_WindowData* data = AP_GetWindowData(window);
  const bool redline = data && (data->WindowMode == AP_MODE_RUNTIME_REDLINE ||
                                data->WindowMode == AP_MODE_AUTHOR_REDLINE);
  if (redline && !url) {
    AP_ListRedlineFiles(window, path.c_str(), &redlineCount, &redlineFiles);
    AP_SetupRedlining(window, path.c_str(), redlineOption, redlineCount, redlineFiles, 1, 1);
  }
  if (redlineCount == 0) AP_ZoomToFit(window, 0);
  AP_FreeRedlineFileList(redlineFiles, redlineCount);
  AP_UpdateMenus(window);
  UT_LastError = failed ? UT_LastError : 0;
  return 1;
}

}  // namespace

void AP_MapCompositeTypes(OB_Window* window, char* color, int colorSize, const char* typeWord,
                          int* sheetType, int* writable, const char* visibilityWord, int* visible) {
  // "native" heads every window's list of colour names, and stands for any
  // name not in it: it needs no look at the list.
  if (color && colorSize > 0 && std::strcmp(color, "native") != 0) {
    char** names = nullptr;
    int count = 0;
    bool known = false;
    if (window && OB_ListColorNames(window, &names, &count) == 0) {
      for (int i = 0; i < count; ++i) {
        if (names[i] && std::strcmp(names[i], color) == 0) known = true;
      }
    }
    for (int i = 0; names && i < count; ++i) std::free(names[i]);
    std::free(names);
    if (!known) std::snprintf(color, static_cast<size_t>(colorSize), "native");
  }
  std::string type = typeWord ? typeWord : "";
  if (sheetType) *sheetType = type == "redline" ? 2 : 1;
  if (writable) *writable = type == "base" ? 0 : 1;
  if (visible) *visible = visibilityWord && std::strcmp(visibilityWord, "-invisible") == 0 ? 0 : 1;
}

void AP_ParsePlacement(const char* x, const char* y, const char* scale, float* outX, float* outY,
                       float* outScale) {
  // Decimal text from the start of the word; anything else counts as 0.
  // Most placements are whole numbers of a few digits ("10", "-5", "1.0"),
  // which a float holds exactly: those are read without the general
  // conversion, which costs more than the rest of an entry's options.
  auto number = [](const char* text, float otherwise) {
    if (!text) return otherwise;
    const char* p = text + (*text == '-');
    int32_t whole = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits <= 7; ++p, ++digits) whole = whole * 10 + (*p - '0');
    if (digits > 0 && digits <= 7) {
      if (*p == '.')
        for (++p; *p == '0';) ++p;
      if (!*p) return *text == '-' ? -static_cast<float>(whole) : static_cast<float>(whole);
    }
    float value = std::strtof(text, nullptr);
    return std::isfinite(value) ? value : 0.0f;
  };
  if (outX) *outX = number(x, 0.0f);
  if (outY) *outY = number(y, 0.0f);
  if (outScale) {
    *outScale = number(scale, 1.0f);
    if (*outScale == 0.0f) *outScale = 1.0f;
  }
}

int AP_OpenComposite(OB_Window* window, const char* path, int redlineOption, float zDepth) {
  UT_LastError = 0;
  if (!window) return 0;
  std::string chosen = path ? path : "";
  if (!path) {
    char* picked = AP_AskFileToOpen(window, 2, "Composite to Open");
    if (!picked) return 0;
    chosen = picked;
    free(picked);
  }
  std::vector<char> expanded(4096);
  UT_ExpandPath(chosen.c_str(), static_cast<int>(expanded.size()), expanded.data(), nullptr);
  return OpenEntries(window, expanded.data(), nullptr, zDepth, redlineOption);
}

int AP_OpenRemoteComposite(OB_Window* window, const char* path, const char* url, int redlineOption,
                           float zDepth) {
  UT_LastError = 0;
  if (!window || !path || !url) return 0;
  return OpenEntries(window, path, url, zDepth, redlineOption);
}
