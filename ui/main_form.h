// The main window's form: its window class, frame and size, and its thirteen
// controls with their styles, fonts and list columns. Nothing here behaves;
// the main window adds the behaviour, and the start-up measurement shows the
// form alone as its floor.
#pragma once

#include <windows.h>

namespace tabrino {

// The controls, by their form names.
struct MainForm {
    HWND 标签_热键 = nullptr;
    HWND 按钮_默认 = nullptr;
    HWND 超级链接框 = nullptr;
    HWND 选择框1 = nullptr;
    HWND 按钮 = nullptr;
    HWND 编辑框1 = nullptr;
    HWND 标签2 = nullptr;
    HWND 日期框1 = nullptr;
    HWND 编辑框2 = nullptr;
    HWND 标签1 = nullptr;
    HWND 超级列表框 = nullptr;
    HWND 分组框2 = nullptr;
    HWND 分组框1 = nullptr;

    // Each control's place in the 96-DPI layout, and the DPI it is shown at.
    static constexpr int kControls = 13;
    struct Placed {
        HWND control;
        RECT at;
    };
    Placed placed[kControls] = {};
    int placedCount = 0;
    UINT dpi = 96;
};

// The common controls the form uses, once per process before its creation.
void InitFormControls();

// Registers the form's window class (the program's icon, the dialog
// background) with `proc`; true when it is registered now or was already.
bool RegisterMainFormClass(HINSTANCE instance, const char* className, WNDPROC proc);

// Creates the form's window, hidden and centred on the screen; `param`
// reaches the window procedure's WM_NCCREATE.
HWND CreateMainFormWindow(HINSTANCE instance, const char* className, const char* title,
                          void* param);

// Inside WM_CREATE: the controls in the form's order, and the window's height
// set so its client area is the form's whatever the frame's size.
void CreateMainForm(HWND window, MainForm& form);

// The form moved to a monitor of another DPI: each control at its scaled
// place with the font for dpi, the window at suggested (the system's
// proposal) when given.
void ScaleMainForm(HWND window, MainForm& form, UINT dpi, const RECT* suggested);

}  // namespace tabrino
