// Drives a real Tabrino.exe as a user would: starts it from a fresh program
// folder, finds its window by the title, types, clicks and presses keys,
// reads its message boxes and its list across the process boundary.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control_ids.h"

namespace gui {

// Texts are GBK and paths UTF-8, as in the program: the driver speaks to
// Windows through the wide functions, so it reads the window right under any
// system code page.

// A fresh program folder holding a copy of Tabrino.exe; removed at the end.
// Its name begins with prefix (UTF-8, any characters).
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& prefix = "tabrino-gui-");
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }
    std::string Exe() const { return File("Tabrino.exe"); }

private:
    std::string path_;
};

struct Box {
    HWND hwnd = nullptr;
    std::string title;
    std::string text;
    explicit operator bool() const { return hwnd != nullptr; }
};

// The main window's controls, by the ids the window gives them.
using namespace tabrino::controls;

// Polls until done() holds or timeoutMs passes; true when it held.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

class Tabrino {
public:
    // Starts exe; environment entries like "NAME=value" are added to ours.
    // show, when given, is the show state asked for (as a shortcut asks).
    static std::unique_ptr<Tabrino> Start(const std::string& exe,
                                          const std::vector<std::string>& env = {}, int show = -1);
    ~Tabrino();  // a copy still running is killed, so it cannot hold the guard
    Tabrino(const Tabrino&) = delete;
    Tabrino& operator=(const Tabrino&) = delete;

    // Waits for the main window to be shown; false when it never was.
    bool WaitForWindow(int timeoutMs = 20000);
    // Waits for the main window to exist, shown or not.
    bool WaitForHiddenWindow(int timeoutMs = 20000);
    // Whether the shell holds this copy's tray icon (asked by changing nothing
    // of it, which only an existing icon accepts).
    bool TrayIconPresent() const;
    // Ctrl+A pressed on the keyboard, wherever the focus is.
    void PressCtrlA();
    HWND main() const { return main_; }
    HWND control(int id) const { return GetDlgItem(main_, id); }
    DWORD pid() const { return pid_; }

    // Waits for the process to end; its exit code, or -999 on time-out.
    long WaitForExit(int timeoutMs = 15000);
    bool Running() const;

    std::string Text(int id) const;
    void SetText(int id, const std::string& text);
    // Text GBK cannot hold (an emoji, say), given as UTF-8.
    void SetTextUtf8(int id, const std::string& utf8);
    void SetDate(int year, int month, int day);
    bool IsChecked(int id) const;
    HWND Focus() const;

    // Real input: the pointer moves there and the button is pressed.
    void ClickControl(int id);
    void ClickAt(POINT screen, bool right = false, int clicks = 1);
    void MovePointer(POINT screen) { MoveAndClick(screen, false, 0); }
    // Presses the left button at from, moves to to, releases there.
    void Drag(POINT from, POINT to);
    // Clicks the caption when another program is in the foreground.
    bool EnsureForeground();
    void Key(WORD vk, bool shift = false);
    // Types ASCII text key by key, into whatever has the focus.
    void Type(const std::string& ascii);
    // The sync's line the window shows in the tray's tip (kept with the
    // window as a property); empty while there is none.
    std::string SyncLine() const;

    // The list, read across the process boundary.
    int RowCount() const;
    std::string Cell(int row, int column) const;
    std::vector<std::pair<std::string, std::string>> Rows() const;
    RECT RowRect(int row) const;  // screen coordinates
    int SelectedRow() const;

    // The message box of this process that is open now, waiting for one.
    Box WaitForBox(int timeoutMs = 10000) const;
    Box CurrentBox() const;
    // Presses a button of the box (IDOK, IDYES, IDNO) and waits for it to go.
    void Answer(const Box& box, int button);
    // The pop-up menu of this process, waiting for one.
    HWND WaitForMenu(int timeoutMs = 10000) const;

    // A visible window of this process with the given class (and, when
    // childId is given, a child of that id), or null.
    HWND FindOwnWindow(const char* cls, int childId = 0) const;
    // The dialog of "修改…", waiting for it.
    HWND WaitForEditDialog(int timeoutMs = 10000) const;
    // A dialog of this process holding a control of that id, waiting for it.
    HWND WaitForDialog(int childId, int timeoutMs = 10000) const;

private:
    Tabrino() = default;
    void MoveAndClick(POINT screen, bool right, int clicks);
    static void SendMouse(DWORD flags, POINT screen);
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    DWORD tid_ = 0;
    HWND main_ = nullptr;
};

// A window's whole text, as GBK.
std::string TextOf(HWND hwnd);
void SetTextOf(HWND hwnd, const std::string& text);

// Bytes of a file, empty when missing.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace gui
