#include "driver.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "product.h"
#include "wide_text.h"

namespace gui {

namespace {

const char* const kTitle = tabrino::kMainWindowTitle;

// Memory inside the other process, for messages that carry pointers.
class RemoteBuffer {
public:
    // Reserves and commits pages in the other process in one call. The handle must allow memory
    // operations there, as the one CreateProcessW returns does.
    RemoteBuffer(HANDLE process, std::size_t size)
        : process_(process),
          size_(size),
          at_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~RemoteBuffer() {
        // MEM_RELEASE frees the whole region, and requires its base address and a size of 0.
        if (at_) VirtualFreeEx(process_, at_, 0, MEM_RELEASE);
    }
    // A copy would release the same remote region twice.
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    // This address means something only inside the other process: pass it in a message or to the
    // calls below, and do not dereference it here.
    char* at() const { return static_cast<char*>(at_); }
    bool Write(std::size_t offset, const void* data, std::size_t n) {
        return WriteProcessMemory(process_, at() + offset, data, n, nullptr) != FALSE;
    }
    bool Read(std::size_t offset, void* data, std::size_t n) const {
        return ReadProcessMemory(process_, at() + offset, data, n, nullptr) != FALSE;
    }

private:
    HANDLE process_;
    std::size_t size_;
    void* at_;
};

// Question and answer of one EnumWindows run. It lives on FindOwnWindow's stack, which is enough
// because the enumeration finishes before that call returns.
struct FindData {
    DWORD pid;
    const char* cls;
    HWND found;
    int childId;  // a child the window must have; 0 for any window
};

// EnumWindows visits top-level windows from the top of the Z-order down, so the first match is the
// uppermost one. The class name must match exactly, including case.
BOOL CALLBACK FindOwn(HWND hwnd, LPARAM lp) {
    auto* d = reinterpret_cast<FindData*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t wide[64] = L"";
    GetClassNameW(hwnd, wide, 64);
    const std::string cls = tabrino::PathFromWide(tabrino::WideText(wide));
    if (pid == d->pid && cls == d->cls && IsWindowVisible(hwnd) &&
        (d->childId == 0 || GetDlgItem(hwnd, d->childId) != nullptr)) {
        d->found = hwnd;
        // FALSE ends the enumeration, so a window further down cannot replace the match.
        return FALSE;
    }
    return TRUE;
}

tabrino::WideText W(const std::string& path) {
    return tabrino::WidePath(path);
}

}  // namespace

// Sends messages because GetWindowText does not fetch the text of a control in another process.
// The system copies WM_GETTEXT's buffer across, so no RemoteBuffer is needed. The length excludes
// the terminating zero, hence the extra element; a window already gone answers 0 and gives an
// empty text.
std::string TextOf(HWND hwnd) {
    const LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::vector<wchar_t> buf(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    return tabrino::NarrowShown(tabrino::WideText(buf.data()));
}

void SetTextOf(HWND hwnd, const std::string& text) {
    SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(tabrino::Wide(text).c_str()));
}

ProgramFolder::ProgramFolder(const std::string& prefix) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::random_device rd;
    for (;;) {
        path_ = tabrino::PathFromWide(tabrino::WideText(temp)) + prefix + std::to_string(rd());
        if (CreateDirectoryW(W(path_).c_str(), nullptr)) break;
    }
    // A copy can fail for a moment on a busy machine (the source held by a
    // scanner or a copy another test is starting); a test must not fail on it.
    WaitFor([this] { return CopyFileW(W(TABRINO_EXE).c_str(), W(Exe()).c_str(), FALSE) != 0; },
            10000);
}

// Cleans one level deep: files are deleted, and a subfolder goes only if it is empty. The program
// must have ended first, since a running exe cannot be deleted; a Tabrino must therefore be
// destroyed before its folder.
ProgramFolder::~ProgramFolder() {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(W(path_ + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = tabrino::PathFromWide(tabrino::WideText(fd.cFileName));
            if (name == "." || name == "..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryW(W(File(name)).c_str());
            } else {
                DeleteFileW(W(File(name)).c_str());
            }
        } while (FindNextFileW(h, &fd));
        // The open search would keep the folder in use and make its removal below fail.
        FindClose(h);
    }
    RemoveDirectoryW(W(path_).c_str());
}

// The condition is tested before the clock, so it runs at least once even with a time-out of 0.
// Callers also use it to capture what they waited for. The unsigned subtraction survives the tick
// counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (static_cast<int>(GetTickCount() - start) > timeoutMs) return false;
        Sleep(50);
    }
}

std::unique_ptr<Tabrino> Tabrino::Start(const std::string& exe, const std::vector<std::string>& env,
                                        int show) {
    // Sizes as the program sees them: a driver the system scaled for would
    // read every window's place in 96-DPI units.
    static const bool aware = SetProcessDPIAware() != FALSE;
    (void)aware;
    std::unique_ptr<Tabrino> t(new Tabrino());
    // Our environment with the extra entries (UTF-8), as a double-zero-
    // terminated block.
    std::vector<wchar_t> block;
    wchar_t* own = GetEnvironmentStringsW();
    // An extra entry takes the place of ours of the same name.
    const auto overridden = [&env](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=', 1) + 1);
        for (const std::string& e : env) {
            if (_strnicmp(e.c_str(), name.c_str(), name.size()) == 0) return true;
        }
        return false;
    };
    const auto add = [&block](const tabrino::WideText& entry) {
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    };
    for (const wchar_t* p = own; *p; p += wcslen(p) + 1) {
        const tabrino::WideText entry(p);
        if (!overridden(tabrino::PathFromWide(entry))) add(entry);
    }
    FreeEnvironmentStringsW(own);
    for (const std::string& e : env) add(W(e));
    block.push_back(L'\0');

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (show >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(show);
    }
    PROCESS_INFORMATION pi = {};
    tabrino::WideText cmd = W("\"" + exe + "\"");
    const std::string dir = exe.substr(0, exe.find_last_of('\\'));
    // A start that fails at once is tried again for a while: under a loaded
    // Wine a fresh copy of the program is now and then not yet startable.
    DWORD error = 0;
    const bool started = WaitFor(
        [&] {
            if (CreateProcessW(W(exe).c_str(), cmd.data(), nullptr, nullptr, FALSE,
                               CREATE_UNICODE_ENVIRONMENT, block.data(), W(dir).c_str(), &si,
                               &pi)) {
                return true;
            }
            error = GetLastError();
            return false;
        },
        5000);
    if (!started) {
        std::fprintf(stderr, "CreateProcess %s: error %lu\n", exe.c_str(),
                     static_cast<unsigned long>(error));
        return nullptr;
    }
    CloseHandle(pi.hThread);
    t->process_ = pi.hProcess;
    t->pid_ = pi.dwProcessId;
    t->tid_ = pi.dwThreadId;
    return t;
}

Tabrino::~Tabrino() {
    if (process_) {
        if (Running()) {
            TerminateProcess(process_, 1);
            // Termination completes asynchronously; without this wait the exe could still be
            // locked when its folder is removed.
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
}

bool Tabrino::Running() const {
    return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// Succeeds once the window is both visible and in the foreground. main_ is set at the first
// visible sighting, so it can be valid even when this returns false.
bool Tabrino::WaitForWindow(int timeoutMs) {
    const bool shown = WaitFor(
        [this] {
            HWND w = nullptr;
            // Passing the last hit back continues the search after it. Another copy can carry the
            // same title, so the process id decides.
            while ((w = FindWindowExW(nullptr, w, nullptr, tabrino::Wide(kTitle).c_str())) !=
                   nullptr) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == pid_ && IsWindowVisible(w)) {
                    main_ = w;
                    // Input goes to the foreground window; a fresh window may
                    // not have become it yet.
                    return GetForegroundWindow() == w;
                }
            }
            return false;
        },
        timeoutMs);
    // Let the activation of the new window settle before input arrives.
    if (shown) Sleep(500);
    return shown;
}

// Accepts a window that is not visible, so success says nothing about whether it can take input.
bool Tabrino::WaitForHiddenWindow(int timeoutMs) {
    return WaitFor(
        [this] {
            HWND w = nullptr;
            while ((w = FindWindowExW(nullptr, w, nullptr, tabrino::Wide(kTitle).c_str())) !=
                   nullptr) {
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid == pid_) {
                    main_ = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

// The shell identifies an icon by its window and id, so main_ must be known before this is asked.
bool Tabrino::TrayIconPresent() const {
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = main_;
    data.uID = 100;
    data.uFlags = 0;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

void Tabrino::PressCtrlA() {
    INPUT in[4] = {};
    const WORD keys[4] = {VK_CONTROL, 'A', 'A', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i];
        // The first two events press Ctrl and A, the last two release A and then Ctrl.
        in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, in, sizeof(INPUT));
    Sleep(200);
}

bool Tabrino::EnsureForeground() {
    auto ours = [this] {
        DWORD pid = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &pid);
        // Any window of the process counts, so an open dialog, menu or pop-up is not disturbed by
        // a needless click on the caption.
        return pid == pid_;
    };
    if (ours()) return true;
    // As a user would: a click on the caption brings the window back.
    RECT r;
    GetWindowRect(main_, &r);
    // Calls MoveAndClick rather than ClickAt, which would call back into this method without end.
    MoveAndClick({(r.left + r.right) / 2, r.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2}, false,
                 1);
    return WaitFor(ours, 3000);
}

// The process handle stays signalled after the end, so this can be called again or long after the
// exit and still gives the code.
long Tabrino::WaitForExit(int timeoutMs) {
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -999;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
}

std::string Tabrino::Text(int id) const {
    return TextOf(control(id));
}

void Tabrino::SetText(int id, const std::string& text) {
    SetTextOf(control(id), text);
}

void Tabrino::SetTextUtf8(int id, const std::string& utf8) {
    SendMessageW(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(W(utf8).c_str()));
}

void Tabrino::SetDate(int year, int month, int day) {
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = 14;
    st.wMinute = 5;
    st.wSecond = 33;
    RemoteBuffer buf(process_, sizeof st);
    buf.Write(0, &st, sizeof st);
    // The control reads the structure in its own process, so the pointer must be a remote address.
    // SendMessageA returns after the control has handled it, so the buffer may be freed then.
    SendMessageA(control(k日期框1), DTM_SETSYSTEMTIME, GDT_VALID,
                 reinterpret_cast<LPARAM>(buf.at()));
}

bool Tabrino::IsChecked(int id) const {
    return SendMessageA(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// GetFocus would cover only this thread's input queue, so the program's thread is asked by id. The
// result is null when nothing there has the focus.
HWND Tabrino::Focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(tid_, &info);
    return info.hwndFocus;
}

void Tabrino::ClickControl(int id) {
    RECT r;
    GetWindowRect(control(id), &r);
    ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void Tabrino::ClickAt(POINT screen, bool right, int clicks) {
    EnsureForeground();
    MoveAndClick(screen, right, clicks);
}

void Tabrino::SendMouse(DWORD flags, POINT screen) {
    // Wine moves the pointer for injected input only, not for SetCursorPos
    // from a process that is not in the foreground. Every event carries the
    // position, so none can land anywhere else.
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Absolute coordinates divide the main screen into 65536 steps, and adding half the width
    // rounds to the nearest. On a 1920 pixel screen x = 500 gives 17067, which maps back to 500;
    // truncation would give 17066 and land on 499.
    in.mi.dx = (screen.x * 65536 + cx / 2) / cx;
    in.mi.dy = (screen.y * 65536 + cy / 2) / cy;
    SendInput(1, &in, sizeof in);
}

// With 0 clicks it only moves the pointer, which is how MovePointer uses it. It does not check the
// foreground; ClickAt does that first. Two clicks start about 60 ms apart.
void Tabrino::MoveAndClick(POINT screen, bool right, int clicks) {
    SendMouse(0, screen);
    Sleep(100);
    // Press and release as separate events, as a hand does, within the
    // double-click time when there are two clicks.
    for (int i = 0; i < clicks; ++i) {
        SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN, screen);
        Sleep(30);
        SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP, screen);
        Sleep(30);
    }
    Sleep(150);
}

void Tabrino::Drag(POINT from, POINT to) {
    EnsureForeground();
    SendMouse(0, from);
    Sleep(100);
    SendMouse(MOUSEEVENTF_LEFTDOWN, from);
    Sleep(200);
    for (int step = 1; step <= 10; ++step) {
        // Each point is computed from the start, so rounding does not add up and step 10 is
        // exactly the destination. The steps in between give the program a stream of moves, as a
        // hand would.
        SendMouse(0, {from.x + (to.x - from.x) * step / 10, from.y + (to.y - from.y) * step / 10});
        Sleep(30);
    }
    SendMouse(MOUSEEVENTF_LEFTUP, to);
    Sleep(200);
}

// Keys go to whatever has the focus in the foreground window, hence the check first. Shift is
// pressed before the key and released after it, all in one SendInput call so that other input
// cannot slip in between.
void Tabrino::Key(WORD vk, bool shift) {
    EnsureForeground();
    std::vector<INPUT> inputs;
    auto key = [&](WORD k, bool up) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(in);
    };
    if (shift) key(VK_SHIFT, false);
    key(vk, false);
    key(vk, true);
    if (shift) key(VK_SHIFT, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(100);
}

void Tabrino::Type(const std::string& ascii) {
    for (const char c : ascii) {
        const SHORT scan = VkKeyScanA(c);
        // The low byte is the virtual key and bit 0x100 means Shift: on a US layout 'A' gives
        // 0x141, key 0x41 with Shift.
        Key(static_cast<WORD>(scan & 0xFF), (scan & 0x100) != 0);
    }
}

// The property holds a global atom, not a pointer, so its text can be read from this process. A
// missing property reads as 0 and gives an empty line.
std::string Tabrino::SyncLine() const {
    const auto atom =
        static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(main_, L"TabrinoSyncLine")));
    wchar_t text[256] = L"";
    if (atom == 0 || GlobalGetAtomNameW(atom, text, 256) == 0) return std::string();
    return tabrino::NarrowShown(tabrino::WideText(text));
}

int Tabrino::RowCount() const {
    return static_cast<int>(SendMessageA(control(k超级列表框), LVM_GETITEMCOUNT, 0, 0));
}

// One remote block holds the LVITEMW followed by the text. The structure contains a pointer, so
// driver and program must be built with the same pointer size.
std::string Tabrino::Cell(int row, int column) const {
    const std::size_t textSize = 4096;
    RemoteBuffer buf(process_, sizeof(LVITEMW) + textSize * sizeof(wchar_t));
    LVITEMW item = {};
    item.iSubItem = column;
    // This address is followed by the list in its own process, so it points into the remote block
    // just behind the structure.
    item.pszText = reinterpret_cast<wchar_t*>(buf.at() + sizeof(LVITEMW));
    item.cchTextMax = static_cast<int>(textSize);
    buf.Write(0, &item, sizeof item);
    const LRESULT n = SendMessageW(control(k超级列表框), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(buf.at()));
    std::vector<wchar_t> text(textSize, L'\0');
    buf.Read(sizeof(LVITEMW), text.data(), textSize * sizeof(wchar_t));
    return tabrino::NarrowShown(tabrino::WideText(text.data(), static_cast<std::size_t>(n)));
}

// Returns the first two columns; the repeat column is read with Cell. Every cell is a separate
// message, so a list changing meanwhile can give a mixed picture, and tests poll until the rows
// match.
std::vector<std::pair<std::string, std::string>> Tabrino::Rows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0, n = RowCount(); i < n; ++i) rows.emplace_back(Cell(i, 0), Cell(i, 1));
    return rows;
}

RECT Tabrino::RowRect(int row) const {
    RemoteBuffer buf(process_, sizeof(RECT));
    RECT r = {};
    // On the way in, left names the part of the row wanted; the reply overwrites it with a
    // coordinate.
    r.left = LVIR_BOUNDS;
    buf.Write(0, &r, sizeof r);
    SendMessageA(control(k超级列表框), LVM_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(buf.at()));
    buf.Read(0, &r, sizeof r);
    // The list answers in its client coordinates. The rectangle is converted as two points, ready
    // for ClickAt.
    MapWindowPoints(control(k超级列表框), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Starting from -1 searches from the first row, and -1 comes back when nothing is selected.
int Tabrino::SelectedRow() const {
    return static_cast<int>(SendMessageA(control(k超级列表框), LVM_GETNEXTITEM,
                                         static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

HWND Tabrino::FindOwnWindow(const char* cls, int childId) const {
    FindData d = {pid_, cls, nullptr, childId};
    EnumWindows(FindOwn, reinterpret_cast<LPARAM>(&d));
    return d.found;
}

Box Tabrino::CurrentBox() const {
    Box box;
    // A message box, not another dialog: its text is the static 0xFFFF.
    box.hwnd = FindOwnWindow("#32770", 0xFFFF);
    if (box.hwnd) {
        box.title = TextOf(box.hwnd);
        box.text = TextOf(GetDlgItem(box.hwnd, 0xFFFF));
    }
    return box;
}

Box Tabrino::WaitForBox(int timeoutMs) const {
    Box box;
    WaitFor(
        [&] {
            box = CurrentBox();
            return static_cast<bool>(box);
        },
        timeoutMs);
    return box;
}

// Posted, because a sent click could return only after the program's handler, which may itself
// open another box. Waiting for the window to go keeps the next WaitForBox from finding this one
// again.
void Tabrino::Answer(const Box& box, int button) {
    PostMessageA(GetDlgItem(box.hwnd, button), BM_CLICK, 0, 0);
    WaitFor([&] { return !IsWindow(box.hwnd); }, 5000);
}

HWND Tabrino::WaitForEditDialog(int timeoutMs) const {
    // Message boxes share the dialog class, so the name field's id tells the edit dialog apart.
    return WaitForDialog(k修改_名称, timeoutMs);
}

HWND Tabrino::WaitForDialog(int childId, int timeoutMs) const {
    HWND dialog = nullptr;
    WaitFor([&] { return (dialog = FindOwnWindow("#32770", childId)) != nullptr; }, timeoutMs);
    return dialog;
}

HWND Tabrino::WaitForMenu(int timeoutMs) const {
    HWND menu = nullptr;
    WaitFor([&] { return (menu = FindOwnWindow("#32768")) != nullptr; }, timeoutMs);
    return menu;
}

std::string ReadFileBytes(const std::string& path) {
    // Sharing read, write and delete lets the file be read while the program has it open.
    HANDLE h = CreateFileW(W(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
    CloseHandle(h);
    return bytes;
}

// Replaces the whole file and opens it without sharing, so it fails while another handle is open.
// True means every byte was written.
bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                    put == bytes.size();
    CloseHandle(h);
    return ok;
}

// A folder of that name counts as well.
bool FileExists(const std::string& path) {
    return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace gui
