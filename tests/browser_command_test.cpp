/*
 * Checks how a browser's registry command and an address become one command line: the text before
 * the placeholder, a space, then the address.
 */
#include "browser_command.h"

#include <gtest/gtest.h>

namespace tabrino {
namespace {

TEST(BrowserCommandLineTest, CutsBeforeThePlaceholder) {
    struct Case {
        const char* command;
        const char* line;
    };
    // "-url %1 -new" loses "-new" with the placeholder; the space already before "%1" and the
    // added one make two.
    const Case cases[] = {
        {"\"C:\\Program Files\\Web\\web.exe\" -nohome \"%1\"",
         "\"C:\\Program Files\\Web\\web.exe\" -nohome  http://a/"},
        {"C:\\web.exe %1", "C:\\web.exe  http://a/"},
        {"C:\\web.exe -url %1 -new", "C:\\web.exe -url  http://a/"},
        // "%1" quoted comes first even when a bare one stands earlier.
        {"web.exe %1x \"%1\"", "web.exe %1x  http://a/"},
        {"C:\\web.exe\"", "C:\\web.exe http://a/"},
        {"", " http://a/"},
    };
    for (const Case& c : cases) EXPECT_EQ(BrowserCommandLine(c.command, "http://a/"), c.line);
}

}  // namespace
}  // namespace tabrino
