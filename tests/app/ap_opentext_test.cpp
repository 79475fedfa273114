// The open-text settings list: puts, removals and lookups by description.
#include "app/ap_opentext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(UT_RecordList* list) {
  UT_RecordListNamesRequest request{list, nullptr};
  EXPECT_EQ(UT_RecordListNames(&request), 1);
  std::vector<std::string> out;
  for (char** p = request.names; p && *p; ++p) {
    out.emplace_back(*p);
    std::free(*p);
  }
  std::free(request.names);
  return out;
}

TEST(OpenTextSettings, PutsRemovalsAndLookups) {
  UT_RecordList list{};
  char web[] = "WebCGM", webx[] = "WebCGM 2.0", ata[] = "ATA";
  AP_OpenTextSettings r{web, 2, 1, 1, 0, nullptr, nullptr};
  ASSERT_EQ(UT_RecordListPut(&list, &r), 1);
  r = {ata, 1, 3, 1, 1, nullptr, nullptr};
  ASSERT_EQ(UT_RecordListPut(&list, &r), 1);
  r = {webx, 4, 4, 4, 1, nullptr, nullptr};
  ASSERT_EQ(UT_RecordListPut(&list, &r), 1);
  // A second put of a name changes its values and keeps its place.
  r = {web, 5, 6, 7, 1, nullptr, nullptr};
  ASSERT_EQ(UT_RecordListPut(&list, &r), 1);
  EXPECT_EQ(Names(&list), (std::vector<std::string>{"WebCGM", "ATA", "WebCGM 2.0"}));
  const AP_OpenTextSettings* found = UT_RecordListFind(&list, "WebCGM", 1);
  ASSERT_NE(found, nullptr);
  EXPECT_FLOAT_EQ(found->height, 7);
  EXPECT_EQ(found->boxType, 1);
  // By description: the first record whose name it holds, oldest first.
  EXPECT_STREQ(UT_RecordListLookup(&list, "ProfileId:WebCGM 2.0 ProfileEd:2", 0)->name, "WebCGM");
  EXPECT_EQ(UT_RecordListFind(&list, "WebCGM 2", 1), nullptr);
  EXPECT_EQ(UT_RecordListFind(&list, "none here", 0), nullptr);
  // Removing a name not there changes nothing.
  EXPECT_EQ(UT_RecordListRemove(&list, "webcgm"), 0);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(UT_RecordListRemove(&list, "WebCGM"), 1);
  EXPECT_STREQ(UT_RecordListLookup(&list, "ProfileId:WebCGM 2.0", 0)->name, "WebCGM 2.0");
  r.name = nullptr;
  EXPECT_EQ(UT_RecordListPut(&list, &r), 0);
  UT_RecordListClear(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(Names(&list), std::vector<std::string>{});
  // The application's list refuses a removal while empty.
  EXPECT_EQ(AP_DeleteOpenTextSettings("ATA"), 0);
}

}  // namespace
