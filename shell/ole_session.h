// OLE on the window thread, begun by the first thing that needs it (the
// shortcut writer, the browser, the pop-up's shape) rather than at start:
// most runs need none of them.
#pragma once

namespace tabrino {

// Initialises OLE on the calling thread the first time; the program calls it
// only from its window thread.
void BeginOle();

// At the program's end: uninitialises OLE when it was begun.
void EndOle();

}  // namespace tabrino
