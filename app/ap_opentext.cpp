/*
 * Keeps named text settings in a doubly linked list and wraps one file-local instance of it for
 * the application. Put and Remove both go through UT_RecordListFind with an exact match, which is
 * what keeps names unique. The list owns its records and their name strings, and count has to stay
 * in step with the links because the name listing sizes its array from it.
 */
#include "app/ap_opentext.h"

#include <cstdlib>
#include <cstring>

#include "foundation/ut_list.h"

namespace {

UT_RecordList g_openText{};

using RecordLinks =
    UT_InPlaceList<AP_OpenTextSettings, &AP_OpenTextSettings::next, &AP_OpenTextSettings::previous>;

}  // namespace

AP_OpenTextSettings* UT_RecordListFind(UT_RecordList* list, const char* text, int exact) {
  if (!list || !text) return nullptr;
  for (AP_OpenTextSettings* r = list->head; r; r = r->next) {
    if (!r->name) continue;
    // The record's name is sought inside the text, not the reverse. With "AB" added before "ABC",
    // the text "xABCx" yields "AB" when exact is 0.
    if (exact ? std::strcmp(r->name, text) == 0 : std::strstr(text, r->name) != nullptr) return r;
  }
  return nullptr;
}

AP_OpenTextSettings* UT_RecordListLookup(UT_RecordList* list, const char* text, int exact) {
  return UT_RecordListFind(list, text, exact);
}

int UT_RecordListPut(UT_RecordList* list, const AP_OpenTextSettings* record) {
  if (!list || !record || !record->name) return 0;
  // A known name is updated in place, so the record keeps its position and pointers to it stay
  // valid. The caller's own links are never read.
  if (AP_OpenTextSettings* found = UT_RecordListFind(list, record->name, 1)) {
    found->expansion = record->expansion;
    found->spacing = record->spacing;
    found->height = record->height;
    found->boxType = record->boxType;
    return 1;
  }
  auto* made = static_cast<AP_OpenTextSettings*>(std::calloc(1, sizeof(AP_OpenTextSettings)));
  char* name = strdup(record->name);
  // Either allocation may have failed alone; freeing null is harmless, so one path covers both.
  if (!made || !name) {
    std::free(made);
    std::free(name);
    return 0;
  }
  made->name = name;
  made->expansion = record->expansion;
  made->spacing = record->spacing;
  made->height = record->height;
  made->boxType = record->boxType;
  RecordLinks::Append(list->head, list->tail, made);
  ++list->count;
  return 1;
}

int UT_RecordListRemove(UT_RecordList* list, const char* name) {
  AP_OpenTextSettings* r = UT_RecordListFind(list, name, 1);
  if (!r) return 0;
  RecordLinks::Unlink(list->head, list->tail, r);
  --list->count;
  std::free(r->name);
  std::free(r);
  return 1;
}

void UT_RecordListClear(UT_RecordList* list) {
  if (!list) return;
  // The tail moves back before its record is freed. The head dangles until it is reset after the
  // loop.
  while (AP_OpenTextSettings* r = list->tail) {
    list->tail = r->previous;
    std::free(r->name);
    std::free(r);
  }
  list->head = nullptr;
  list->count = 0;
}

int UT_RecordListNames(UT_RecordListNamesRequest* request) {
  if (!request || !request->list) return 0;
  UT_RecordList* list = request->list;
  // The extra zeroed slot is the ending null, so an empty list still succeeds with an array
  // holding just that.
  char** out =
      static_cast<char**>(std::calloc(static_cast<size_t>(list->count) + 1, sizeof(char*)));
  if (!out) return 0;
  int i = 0;
  for (AP_OpenTextSettings* r = list->head; r && i < list->count; r = r->next, ++i) {
    out[i] = strdup(r->name ? r->name : "");
    if (!out[i]) {
      for (int j = 0; j < i; ++j) std::free(out[j]);
      std::free(out);
      return 0;
    }
  }
  request->names = out;
  return 1;
}

int AP_AddOpenTextSettings(const AP_OpenTextSettings* record) {
  return UT_RecordListPut(&g_openText, record);
}

int AP_DeleteOpenTextSettings(const char* name) {
  if (g_openText.count == 0) return 0;
  return UT_RecordListRemove(&g_openText, name);
}

// The result points into the list itself: removing or clearing the record ends its life, and a
// later add under the same name changes its values.
const AP_OpenTextSettings* AP_FindOpenTextSettings(const char* text, int exact) {
  return UT_RecordListFind(&g_openText, text, exact);
}

int AP_ListOpenTextSettings(char*** names) {
  if (!names) return 0;
  UT_RecordListNamesRequest request{&g_openText, nullptr};
  if (!UT_RecordListNames(&request)) return 0;
  *names = request.names;
  return 1;
}

void AP_ClearOpenTextSettings(void) {
  UT_RecordListClear(&g_openText);
}
