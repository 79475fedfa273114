// The box index of a sheet: built from the object list on demand, reused
// while neither the list nor any listed object's extent changed.
#include "model/ob_boxindex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/ob_app.h"
#include "model/ob_object.h"
#include "model/ob_sheet.h"

namespace {

// The entry of one list member: boxed when culling tests it by its stored
// extent, as graphic objects other than symbol instances are.
OB_BoxIndexEntry Describe(void* member) {
  OB_BoxIndexEntry e{};
  e.member = member;
  const int32_t kind = OB_RecordKind(member);
  if (!OB_IsGraphicKind(kind) || kind == OB_KIND_SYMBOL_INSTANCE) return e;
  auto* object = static_cast<OB_Object*>(member);
  const float* extent = OB_KindRecordExtent(object->kind, OB_KindRecord(object));
  if (extent == nullptr) return e;
  std::memcpy(e.box, extent, sizeof e.box);
  e.boxed = 1;
  return e;
}

void Stamp(OB_BoxIndex* index, const OB_Sheet* sheet) {
  index->listChanges = sheet->objects.changes;
  index->extentChanges = sheet->extentChanges;
  index->head = sheet->objects.head;
  index->tail = sheet->objects.tail;
  index->listCount = sheet->objects.count;
}

// The union of each run's boxes.
bool BuildBlocks(OB_BoxIndex* index) {
  const int32_t n = (index->count + OB_BOX_INDEX_BLOCK - 1) / OB_BOX_INDEX_BLOCK;
  std::free(index->blocks);
  index->blocks = nullptr;
  if (n == 0) return true;
  index->blocks = static_cast<OB_BoxIndexBlock*>(std::malloc(n * sizeof(OB_BoxIndexBlock)));
  if (index->blocks == nullptr) return false;
  for (int32_t b = 0; b < n; ++b) {
    OB_BoxIndexBlock& block = index->blocks[b];
    block = OB_BoxIndexBlock{{INFINITY, INFINITY, -INFINITY, -INFINITY}, 0};
    const int32_t end = std::min(index->count, (b + 1) * OB_BOX_INDEX_BLOCK);
    for (int32_t i = b * OB_BOX_INDEX_BLOCK; i < end; ++i) {
      const OB_BoxIndexEntry& e = index->entries[i];
      if (!e.boxed || std::isnan(e.box[0]) || std::isnan(e.box[1]) || std::isnan(e.box[2]) ||
          std::isnan(e.box[3])) {
        block.always = 1;
        continue;
      }
      block.box[0] = std::min(block.box[0], e.box[0]);
      block.box[1] = std::min(block.box[1], e.box[1]);
      block.box[2] = std::max(block.box[2], e.box[2]);
      block.box[3] = std::max(block.box[3], e.box[3]);
    }
  }
  return true;
}

bool Rebuild(OB_BoxIndex* index, OB_Sheet* sheet) {
  index->count = 0;
  for (OB_ListLink* l = sheet->objects.head; l != nullptr; l = l->next) {
    if (index->count == index->capacity) {
      const int64_t grown = index->capacity < 64 ? 64 : int64_t{index->capacity} * 2;
      if (grown > INT32_MAX / static_cast<int64_t>(sizeof(OB_BoxIndexEntry))) return false;
      void* block =
          std::realloc(index->entries, static_cast<size_t>(grown) * sizeof(OB_BoxIndexEntry));
      if (block == nullptr) return false;
      index->entries = static_cast<OB_BoxIndexEntry*>(block);
      index->capacity = static_cast<int32_t>(grown);
    }
    index->entries[index->count++] = Describe(OB_RecordOfLink(l));
  }
  if (!BuildBlocks(index)) return false;
  Stamp(index, sheet);
  return true;
}

#ifndef NDEBUG
// Debug builds check every reuse against the list: an edit that changes a
// listed object's extent or the list without moving the counts would
// otherwise show only as a piece of picture missing after a pan.
void CheckReuse(const OB_BoxIndex* index, OB_Sheet* sheet) {
  int32_t i = 0;
  OB_ListLink* l = sheet->objects.head;
  for (; l != nullptr && i < index->count; l = l->next, ++i) {
    const OB_BoxIndexEntry now = Describe(OB_RecordOfLink(l));
    const OB_BoxIndexEntry& kept = index->entries[i];
    if (kept.member != now.member || kept.boxed != now.boxed ||
        std::memcmp(kept.box, now.box, sizeof now.box) != 0)
      break;
  }
  if (l == nullptr && i == index->count) return;
  std::printf("[OB_GetSheetBoxIndex] ***box index of sheet %p out of date at member %d***\n",
              static_cast<void*>(sheet), static_cast<int>(i));
  std::fflush(stdout);
  std::abort();
}
#endif

}  // namespace

int OB_BoxIndexIsCurrent(const OB_BoxIndex* index, const OB_Sheet* sheet) {
  return index != nullptr && sheet != nullptr && index->listChanges == sheet->objects.changes &&
                 index->extentChanges == sheet->extentChanges &&
                 index->head == sheet->objects.head && index->tail == sheet->objects.tail &&
                 index->listCount == sheet->objects.count
             ? 1
             : 0;
}

OB_BoxIndex* OB_GetSheetBoxIndex(OB_Sheet* sheet) {
  if (OB_RecordKind(sheet) != OB_KIND_SHEET) return nullptr;
  auto* index = sheet->boxIndex;
  if (index != nullptr && index->walking > 0) return nullptr;
  if (index != nullptr && OB_BoxIndexIsCurrent(index, sheet)) {
#ifndef NDEBUG
    CheckReuse(index, sheet);
#endif
    return index;
  }
  if (index == nullptr) {
    index = static_cast<OB_BoxIndex*>(std::calloc(1, sizeof(OB_BoxIndex)));
    if (index == nullptr) return nullptr;
    sheet->boxIndex = index;
  }
  if (!Rebuild(index, sheet)) {
    OB_ForgetSheetBoxIndex(sheet);
    return nullptr;
  }
  return index;
}

void OB_ForgetSheetBoxIndex(OB_Sheet* sheet) {
  if (OB_RecordKind(sheet) != OB_KIND_SHEET || sheet->boxIndex == nullptr) return;
  std::free(sheet->boxIndex->entries);
  std::free(sheet->boxIndex->blocks);
  std::free(sheet->boxIndex);
  sheet->boxIndex = nullptr;
}
