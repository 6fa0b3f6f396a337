// Paths in the ANSI code page: where a shortcut to the program starts.
#include "program_location.h"

#include <gtest/gtest.h>

namespace tabrino {
namespace {

TEST(ShortcutWorkingDirectoryTest, EveryPieceButTheLast) {
    struct Case {
        std::string target;
        bool ok;
        std::string dir;
    };
    const Case cases[] = {
        {"D:\\Soft\\Tabrino\\Tabrino.exe", true, "D:\\Soft\\Tabrino\\"},
        {"C:\\Tabrino.exe", true, "C:\\"},                  // a drive's root
        {"C:\\\\Soft\\Tabrino.exe", true, "C:\\\\Soft\\"},  // the empty piece is kept
        {"C:\\Soft\\", true, "C:\\"},                       // no empty last piece
        {"\\\\server\\share\\a.exe", true, "\\\\server\\share\\"},
        // 0x81 0x5C and 0xD5 0x5C are two-byte characters whose second byte
        // is the separator's: no separator.
        {"C:\\\x81\x5C\xB1\xED\\Tabrino.exe", true, "C:\\\x81\x5C\xB1\xED\\"},
        {"C:\\\xD5\x5C\\x\x81\x5C.exe", true, "C:\\\xD5\x5C\\"},
        {"Tabrino.exe", false, ""},
        {"", false, ""},
        {"\x81\x5C"
         "Tabrino.exe",
         false, ""},
    };
    for (const Case& c : cases) {
        std::string dir = "untouched";
        EXPECT_EQ(ShortcutWorkingDirectory(c.target, dir), c.ok) << c.target;
        if (c.ok) {
            EXPECT_EQ(dir, c.dir) << c.target;
        }
    }
}

}  // namespace
}  // namespace tabrino
