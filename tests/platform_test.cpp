// The test environment must give the system code page the run asks for
// (936, a Chinese system, unless TABRINO_EXPECT_ACP names another), or the
// runs under other code pages would test nothing new.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(PlatformTest, SystemCodePageIsTheOneAskedFor) {
    const char* asked = std::getenv("TABRINO_EXPECT_ACP");
    EXPECT_EQ(GetACP(), asked ? static_cast<UINT>(std::atoi(asked)) : 936u);
}

TEST(PlatformTest, LiteralsAreGbk) {
    // "提示" in GBK.
    EXPECT_EQ(std::strcmp("提示", "\xCC\xE1\xCA\xBE"), 0);
    wchar_t wide[8] = {};
    ASSERT_EQ(MultiByteToWideChar(936, 0, "提示", -1, wide, 8), 3);
    EXPECT_EQ(wide[0], 0x63D0);
    EXPECT_EQ(wide[1], 0x793A);
}
