// Functions taken from a system DLL at their first use, where the program
// cannot link to them: newer than the oldest Windows it runs on, or in a DLL
// that has no import library here. Looked up by name once, from the system
// folder only (as every DLL loaded after the start is, see dll_search.h),
// and typed by their declaration: LateFunction<decltype(CreateXmlReader)>.
#pragma once

#include <windows.h>

namespace tabrino {

// dll (an ASCII name) from the system folder; one already loaded as it is.
// Null when the system has none.
HMODULE LoadSystemLibrary(const char* dll);

template <typename Fn>
Fn* LateFunction(const char* dll, const char* name) {
    const HMODULE module = LoadSystemLibrary(dll);
    return module != nullptr
               ? reinterpret_cast<Fn*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

}  // namespace tabrino
