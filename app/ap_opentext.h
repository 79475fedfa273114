// The open-text settings list: per profile name, the text settings applied
// while a metafile of that profile is read. Names are unique and compared
// exactly; records keep the order they were first added in, and a lookup by
// description takes the oldest record whose name the description contains.
#pragma once

struct AP_OpenTextSettings {
  char* name;  // the list's records own theirs; a caller's record may point anywhere
  float expansion;
  float spacing;
  float height;
  int boxType;  // 1 BOXCAP, 0 BOXALL
  AP_OpenTextSettings* next;
  AP_OpenTextSettings* previous;
};

struct UT_RecordList {
  AP_OpenTextSettings* head;
  AP_OpenTextSettings* tail;
  int count;
};

// exact 1: the first record (from the head) named exactly `text`; exact 0:
// the first whose name occurs inside `text`. Null when none.
AP_OpenTextSettings* UT_RecordListFind(UT_RecordList* list, const char* text, int exact);
AP_OpenTextSettings* UT_RecordListLookup(UT_RecordList* list, const char* text, int exact);
// The record of the same name takes the four values; otherwise a copy with
// its own name is appended. 0 without a name or memory (nothing added).
int UT_RecordListPut(UT_RecordList* list, const AP_OpenTextSettings* record);
// 1 when the record of exactly that name was unlinked and freed.
int UT_RecordListRemove(UT_RecordList* list, const char* name);
// Frees every record, tail first.
void UT_RecordListClear(UT_RecordList* list);
struct UT_RecordListNamesRequest {
  UT_RecordList* list;
  char** names;  // out: null-ended copies in list order
};
// 0 when memory runs out (nothing is handed out then).
int UT_RecordListNames(UT_RecordListNamesRequest* request);

// The application's list.
int AP_AddOpenTextSettings(const AP_OpenTextSettings* record);
// Only when the list is not empty; 1 when a record was removed.
int AP_DeleteOpenTextSettings(const char* name);
const AP_OpenTextSettings* AP_FindOpenTextSettings(const char* text, int exact);
// A new null-ended array of copies of the names (free each and the array);
// 0 when memory runs out.
int AP_ListOpenTextSettings(char*** names);
void AP_ClearOpenTextSettings(void);
