/*
 * Checks that far offsets wrap at 16 bits while linear addresses pass 1 MB.
 */
#include <gtest/gtest.h>

#include "platform/mem.h"

TEST(Mem, FarPointerOffsetWrapsInsideItsSegment) {
    EXPECT_EQ(far_add(far_make(0x1234, 0xFFFF), 2), far_make(0x1234, 0x0001));
    EXPECT_EQ(mem_addr(0xFFFF, 0xFFFF), 0x10FFEFu);
}
