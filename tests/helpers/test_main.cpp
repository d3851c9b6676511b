/*
 * test_main.cpp - the main of every GoogleTest binary: runs the tests and
 * tells the runner when some of them skipped. A binary whose tests all
 * passed but one or more skipped exits with TEST_SKIPPED_STATUS, which ctest
 * shows as "Skipped" (SKIP_RETURN_CODE), so a skip never passes for a run;
 * any failure still exits 1 and counts as a failure.
 */
#include <gtest/gtest.h>

#define TEST_SKIPPED_STATUS 77

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int r = RUN_ALL_TESTS();
    if (r == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return TEST_SKIPPED_STATUS;
    return r;
}
