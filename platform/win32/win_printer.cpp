// Printers by name: the default printer and the printers listed in the
// registry file, opened, asked for their settings and closed.
#include "platform/win32/win_printer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_error.h"
#include "platform/win32/win_registry.h"

namespace {

// Resolves printer names against the default printer and the registry's Printers key, and gives
// out handles for the names it knows. OpenPrinterA asks ResolvePrinter first and then puts a fresh
// handle into one shared set; DocumentPropertiesA and ClosePrinter go by membership in that set. A
// handle keeps no link to its printer, so the settings come from the caller's record or from fixed
// defaults.
constexpr size_t kNameLimit = 255;

struct OpenPrinters {
  std::set<HPRINTER> open;
  // Counts up and is not wound back on close, so a closed handle does not come to mean a printer
  // opened later.
  uintptr_t next = 0x5000;
};

OpenPrinters& Open() {
  static OpenPrinters s;
  return s;
}

// The registry's value for a printer name: false when not listed.
bool Listed(const char* name, std::string* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Printers", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char buffer[1024];
  DWORD size = sizeof buffer, type = 0;
  // A text of 1024 characters or more does not fit with its NUL; the query then fails and the
  // printer counts as not listed.
  const bool found = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                                      &size) == ERROR_SUCCESS &&
                     type == REG_SZ;
  RegCloseKey(key);
  if (found) value->assign(buffer, strnlen(buffer, sizeof buffer));
  return found;
}

}  // namespace

namespace user {

bool ResolvePrinter(const char* name, std::string* pdf_path, std::string* queue) {
  if (name == nullptr || *name == '\0' || std::strlen(name) > kNameLimit) return false;
  std::string default_name, default_pdf, value;
  // A default printer with a PDF file wins over a registry entry of the same name. This comparison
  // respects case, while the registry lookup below does not.
  if (DefaultPrinter(&default_name, &default_pdf) && default_name == name && !default_pdf.empty()) {
    *pdf_path = default_pdf;
    queue->clear();
    return true;
  }
  if (Listed(name, &value) && !value.empty()) {
    // A leading slash marks a file: "/tmp/a.pdf" becomes the PDF path, "office" a queue. The other
    // output is cleared so that one of the two is filled.
    if (value[0] == '/') {
      *pdf_path = value;
      queue->clear();
    } else {
      pdf_path->clear();
      *queue = value;
    }
    return true;
  }
  // Reached when the registry has no entry or an empty one; a default printer without a PDF file
  // then prints to the queue of its own name.
  if (DefaultPrinter(&default_name, &default_pdf) && default_name == name) {
    pdf_path->clear();
    *queue = name;
    return true;
  }
  return false;
}

std::vector<std::string> ListedPrinters() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Printers", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  char name[kNameLimit + 1];
  for (DWORD i = 0;; ++i) {
    // Set again on each turn, because the call replaces the buffer size with the length of the
    // name.
    DWORD size = sizeof name;
    const LONG status = RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // A name over 255 characters fails with ERROR_MORE_DATA and is passed over. The file may
    // repeat a name, so repeats are dropped here.
    if (status == ERROR_SUCCESS && std::find(names.begin(), names.end(), name) == names.end())
      names.emplace_back(name);
  }
  RegCloseKey(key);
  return names;
}

}  // namespace user

BOOL OpenPrinterA(const char* name, HPRINTER* printer, void*) {
  if (printer == nullptr) return FALSE;
  *printer = nullptr;
  std::string pdf, queue;
  // Only the answer counts; the path and queue found are discarded.
  if (!user::ResolvePrinter(name, &pdf, &queue)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  OpenPrinters& s = Open();
  auto* handle = reinterpret_cast<HPRINTER>(s.next++);
  s.open.insert(handle);
  *printer = handle;
  return TRUE;
}

BOOL ClosePrinter(HPRINTER printer) {
  return Open().open.erase(printer) != 0 ? TRUE : FALSE;
}

LONG DocumentPropertiesA(HWND, HPRINTER printer, const char* device, DEVMODEA* out,
                         const DEVMODEA* in, DWORD mode) {
  if (Open().open.count(printer) == 0) return -1;
  // Mode 0 asks for the size of the record, so it is answered before the output pointer is looked
  // at.
  if (mode == 0) return static_cast<LONG>(sizeof(DEVMODEA));
  if ((mode & DM_OUT_BUFFER) == 0) return 1;
  if (out == nullptr) return -1;
  if (in != nullptr) {
    *out = *in;
  } else {
    *out = DEVMODEA{};
    out->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    out->dmOrientation = DMORIENT_PORTRAIT;
    out->dmPaperSize = DMPAPER_A4;
  }
  // Replaces the name even in a record copied from the input, cut to fit with its NUL.
  if (device != nullptr) {
    std::strncpy(out->dmDeviceName, device, sizeof out->dmDeviceName - 1);
    out->dmDeviceName[sizeof out->dmDeviceName - 1] = '\0';
  }
  return 1;
}
