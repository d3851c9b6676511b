// The public header compiles as C++ and its records keep their sizes.
#include "torvid.h"
#include <gtest/gtest.h>

TEST(Header, RecordLayouts)
{
    EXPECT_EQ(sizeof(TV_PLATFORM), 16u);
    EXPECT_EQ(sizeof(KeyMapping), 48u);
    EXPECT_EQ(sizeof(RawKey), 12u);
    EXPECT_EQ(sizeof(TPW_EVENT), 16u);
    EXPECT_EQ(sizeof(TPW_VIDEOMODE), 8u);
}
