// The floor of the start-up measurement: the main window's form and nothing
// else. The same window class, frame, thirteen controls, styles, fonts and
// manifest as Tabrino's main window, created by the same code, shown the same
// way; no table, tray, hotkey, tooltips, timer or guard.
#include <windows.h>

#include "main_form.h"
#include "product.h"

namespace {

tabrino::MainForm form;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        tabrino::CreateMainForm(hwnd, form);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    tabrino::InitFormControls();
    const char className[] = "TabrinoFormFloor";
    if (!tabrino::RegisterMainFormClass(instance, className, Proc)) return 1;
    HWND hwnd =
        tabrino::CreateMainFormWindow(instance, className, tabrino::kMainWindowTitle, nullptr);
    if (hwnd == nullptr) return 1;
    ShowWindow(hwnd, show);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
