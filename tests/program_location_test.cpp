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
        // 0x80 is a character of its own in code page 936, as for
        // DirectoryOfPath: the separator after it is one.
        {"C:\\a\x80\\Tabrino.exe", true, "C:\\a\x80\\"},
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

TEST(DirectoryOfPathTest, CutsBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        const char* dir;
    };
    const Case cases[] = {
        {"D:\\Soft\\Tabrino\\Tabrino.exe", "D:\\Soft\\Tabrino"},
        {"C:\\Tabrino.exe", "C:"},  // a drive's root: no trailing separator
        {"Tabrino.exe", ""},        // no separator at all
        {"", ""},
        // 0x81 0x5C and 0xD5 0x5C are characters whose second byte is the
        // separator's: not separators.
        {"C:\\\x81\x5C\\Tabrino.exe", "C:\\\x81\x5C"},
        {"C:\\\xD5\x5C", "C:"},
        // 0x80 is a character of its own in code page 936: the separator
        // after it is one.
        {"C:\\a\x80\\Tabrino.exe", "C:\\a\x80"},
        {"C:\\\x80\\\x81\x5C.exe", "C:\\\x80"},
        // A lead byte at the very end stands alone.
        {"C:\\x\\\x81", "C:\\x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryOfPath(c.path), c.dir) << c.path;
    }
    // Another system's rule (no two-byte characters at all): every 0x5C is one.
    EXPECT_EQ(DirectoryOfPath("C:\\\x81\x5C"
                              "a",
                              [](unsigned char) { return false; }),
              "C:\\\x81");
}

}  // namespace
}  // namespace tabrino
