// The program talks GBK to the ANSI API: the test environment must give it
// code page 936, or every Chinese text comparison below means nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(PlatformTest, AnsiCodePageIsGbk) {
    EXPECT_EQ(GetACP(), 936u);
}

TEST(PlatformTest, LiteralsAreGbk) {
    // "提示" in GBK.
    EXPECT_EQ(std::strcmp("提示", "\xCC\xE1\xCA\xBE"), 0);
    wchar_t wide[8] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "提示", -1, wide, 8), 3);
    EXPECT_EQ(wide[0], 0x63D0);
    EXPECT_EQ(wide[1], 0x793A);
}
