// Ctrl+A for the whole system, registered on a window: it brings the main
// window back from wherever the user is.
#pragma once

#include <windows.h>

namespace tabrino {

class ShowHotkey {
public:
    static constexpr int kId = 0x80E9;

    // The identifier, or 0 when Windows refuses (another program holds it).
    int Register(HWND hwnd);
    void Release();
    bool Matches(WPARAM id) const { return id_ != 0 && static_cast<int>(id) == id_; }

private:
    HWND hwnd_ = nullptr;
    int id_ = 0;
};

}  // namespace tabrino
