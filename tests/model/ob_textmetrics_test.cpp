#include "model/ob_textmetrics.h"

#include <gtest/gtest.h>

#include "model/ob_kinds.h"
#include "tests/support/startup_tables.h"

namespace {

int g_freed = 0;

int OneLine(DID_Context*, const HV_TextObject*, HV_TextObject** lines, int* count) {
  *lines = nullptr;
  *count = 1;
  return 1;
}
void CountFree(HV_TextObject*, int count) {
  g_freed += count;
}
int UnitBox(const HV_TextObject*, float* box) {
  box[0] = box[1] = 0;
  box[2] = box[3] = 1;
  return 1;
}

// An empty table answers every question with a failure (and frees nothing);
// a filled one passes its answers on; an empty slot of a filled table fails
// on its own.
TEST(TextMetrics, TheModelAsksThroughTheTable) {
  HV_TextObject text{};
  HV_TextObject* lines = nullptr;
  int count = -1;
  float box[4] = {};
  double height = 0, width = 0;

  OB_SetTextMetrics(nullptr);
  EXPECT_EQ(OB_SplitTextLines(nullptr, &text, &lines, &count), 0);
  EXPECT_EQ(OB_GetTextExtent(&text, box), 0);
  EXPECT_EQ(OB_GetOneLineTextExtent(&text, box), 0);
  EXPECT_EQ(OB_GetTextBoxSize(&text, 1, &height, &width), 0);
  EXPECT_EQ(OB_GetTextOutlines(nullptr, &text, nullptr, nullptr, &count), 0);
  OB_FreeTextLines(nullptr, 0);

  const OB_TextMetrics metrics{OneLine, CountFree, UnitBox, nullptr, nullptr, nullptr};
  OB_SetTextMetrics(&metrics);
  g_freed = 0;
  EXPECT_EQ(OB_SplitTextLines(nullptr, &text, &lines, &count), 1);
  EXPECT_EQ(count, 1);
  OB_FreeTextLines(lines, count);
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(OB_GetTextExtent(&text, box), 1);
  EXPECT_EQ(box[2], 1.0f);
  EXPECT_EQ(OB_GetOneLineTextExtent(&text, box), 0);
  EXPECT_EQ(OB_GetTextBoxSize(&text, 1, &height, &width), 0);

  pwtest::InstallStartupTables();  // the drawing layer's metrics again
}

}  // namespace
