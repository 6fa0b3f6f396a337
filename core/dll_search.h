// Where the process looks for the DLLs it loads after its start. A program
// run from a downloads folder must not take a DLL that somebody left beside
// it for the system's own.
#pragma once

namespace tabrino {

// Narrows the DLL search to the system folder and has every DLL loaded at
// its first call come from there. The first thing a program does, before
// anything can load a DLL. Nothing to do on other systems.
void LoadDllsFromTheSystemFolderOnly();

}  // namespace tabrino
