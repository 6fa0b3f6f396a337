#include "ole_session.h"

#include <windows.h>

#include <ole2.h>

namespace tabrino {
namespace {

bool begun = false;

}  // namespace

void BeginOle() {
    if (begun) return;
    // S_FALSE (already initialised on this thread) still needs its
    // uninitialise; a failure needs none.
    begun = SUCCEEDED(OleInitialize(nullptr));
}

void EndOle() {
    if (!begun) return;
    begun = false;
    OleUninitialize();
}

}  // namespace tabrino
