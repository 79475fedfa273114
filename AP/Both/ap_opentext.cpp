/*
 * Keeps one process-wide list of text settings by profile name. Entries stay in the order they
 * were added, which decides the match when several names occur in a text. A pointer from
 * AP_FindOpenTextSettings ends with its entry's deletion or a clearing of the list.
 */
#include "AP/Both/ap_opentext.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string name;
  AP_OpenTextSettings record;
};

std::vector<std::unique_ptr<Entry>>& List() {
  static std::vector<std::unique_ptr<Entry>> list;
  return list;
}

}  // namespace

int AP_AddOpenTextSettings(const AP_OpenTextSettings* record) {
  if (!record || !record->name) return 0;
  for (auto& e : List()) {
    if (e->name == record->name) {
      // The name pointer is left alone, since it must keep pointing at the entry's own string.
      e->record.expansion = record->expansion;
      e->record.spacing = record->spacing;
      e->record.height = record->height;
      e->record.boxType = record->boxType;
      return 1;
    }
  }
  // Each entry has its own allocation, so its record and the name it points to stay put when the
  // vector grows.
  auto e = std::make_unique<Entry>();
  e->name = record->name;
  e->record = *record;
  e->record.name = e->name.data();
  List().push_back(std::move(e));
  return 1;
}

int AP_DeleteOpenTextSettings(const char* name) {
  auto& list = List();
  for (auto it = list.begin(); name && it != list.end(); ++it) {
    if ((*it)->name == name) {
      list.erase(it);
      return 1;
    }
  }
  return 0;
}

const AP_OpenTextSettings* AP_FindOpenTextSettings(const char* text, int exact) {
  if (!text) return nullptr;
  for (auto& e : List()) {
    if (exact ? e->name == text : std::strstr(text, e->name.c_str()) != nullptr) return &e->record;
  }
  return nullptr;
}

int AP_ListOpenTextSettings(char*** names) {
  if (!names) return 0;
  const auto& list = List();
  char** out = static_cast<char**>(std::calloc(list.size() + 1, sizeof(char*)));
  if (!out) return 0;
  for (size_t i = 0; i < list.size(); ++i) {
    out[i] = strdup(list[i]->name.c_str());
    if (!out[i]) {
      // A failed copy frees the earlier ones, and `names` is left unwritten.
      for (size_t j = 0; j < i; ++j) std::free(out[j]);
      std::free(out);
      return 0;
    }
  }
  *names = out;
  return 1;
}

void AP_ClearOpenTextSettings(void) {
  List().clear();
}
