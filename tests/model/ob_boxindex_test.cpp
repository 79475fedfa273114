#include "model/ob_boxindex.h"

#include <gtest/gtest.h>

#include <cstdint>

// A run's text places come from counting the run's text bits below an
// entry; the count is made in line, and must agree with counting the bits
// one by one for any pattern of texts in a run, the first and last entry
// included.
TEST(BoxIndex, TextPlacesCountTheTextsBeforeThemInTheRun) {
  const uint32_t patterns[] = {0u,          1u,          0x80000000u, 0xFFFFFFFFu, 0x55555555u,
                               0xAAAAAAAAu, 0x12345678u, 0xF0F0F00Fu, 0x7FFFFFFEu, 0x80000001u};
  for (uint32_t texts : patterns) {
    OB_BoxIndexBlock blocks[2]{};
    blocks[1].texts = texts;
    blocks[1].firstText = 17;
    OB_BoxIndex index{};
    index.blocks = blocks;
    int32_t expected = 17;
    for (int32_t j = 0; j < OB_BOX_INDEX_BLOCK; ++j) {
      const bool text = ((texts >> j) & 1u) != 0;
      EXPECT_EQ(OB_BoxIndexTextPlace(&index, OB_BOX_INDEX_BLOCK + j), text ? expected : -1)
          << std::hex << texts << " entry " << std::dec << j;
      expected += text ? 1 : 0;
    }
    EXPECT_EQ(OB_BoxIndexCountBits(texts), expected - 17) << std::hex << texts;
  }
}
