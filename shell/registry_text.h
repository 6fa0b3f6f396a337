// A text value of the registry, as the shell features read their settings.
#pragma once

#include <windows.h>

#include <string>

namespace tabrino {

// The text (REG_SZ or REG_EXPAND_SZ, references left unexpanded) of `value`
// under `root\subkey`, or of the key's default value when `value` is null;
// the empty text when there is none. Names and text are UTF-8, as paths are:
// what is read here are folders and commands.
std::string RegistryText(HKEY root, const std::string& subkey, const char* value);

}  // namespace tabrino
