/*
 * Cuts the registered command short and appends the address; a quoted placeholder is preferred to
 * a plain one.
 */
#include "browser_command.h"

#include "code_page.h"

namespace tabrino {

std::string BrowserCommandLine(const std::string& command, const std::string& address) {
    std::string head;
    const std::size_t quoted = FindOnCharBoundary(command, "\"%1\"");
    const std::size_t plain = FindOnCharBoundary(command, "%1");
    // The space before the placeholder stays: b.exe "%1" leaves "b.exe ", so two spaces precede
    // the address.
    if (quoted != std::string::npos) {
        head = command.substr(0, quoted);
    } else if (plain != std::string::npos) {
        head = command.substr(0, plain);
    } else if (!command.empty()) {
        head = command.substr(0, command.size() - 1);
    }
    return head + " " + address;
}

}  // namespace tabrino
