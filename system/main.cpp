// Process entry: start-up in its fixed order, the message loop, and the end.
#include <windows.h>

#include "app.h"
#include "autostart.h"
#include "dll_search.h"
#include "file_io.h"
#include "kept_reminders.h"
#include "main_form.h"
#include "main_window.h"
#include "ole_session.h"
#include "program_location.h"
#include "schedule_table.h"
#include "table_password.h"
#include "wide_text.h"
#include "window_text.h"

using namespace tabrino;

namespace {

ScheduleTable table;
// Set once the main window exists; the pop-up's "稍后提醒" goes through it.
MainWindow* mainWindowOf = nullptr;

// Creates the table file when nothing is there yet, and begins opening it. A
// start that had to create it opens the new file at once, so a first-time
// user can add schedules straight away. When another program made the table
// in the meantime the creation gives way, and that table is the one opened.
void OpenScheduleTable(std::function<void()> ready) {
    const std::string path = TablePath(Process().programDirectory);
    if (!RealFileSystem().Exists(path)) table.CreateTableFile(path, TablePassword());
    // A file refused before any key is derived is told to the window too.
    if (!table.BeginOpenTable(path, TablePassword(), ready)) ready();
    ForgetTablePassword();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    LoadDllsFromTheSystemFolderOnly();
    ProcessState& process = Process();
    process.programDirectory = ProgramDirectory();
    SetCurrentDirectoryW(WidePath(process.programDirectory).c_str());
    process.taskbarRect = TaskbarRect();
    ReminderPopup::Hooks popupHooks;
    popupHooks.created = ProgramWindowCreated;
    popupHooks.destroyed = ProgramWindowDestroyed;
    popupHooks.snooze = [](const Schedule& raised, int minutes) {
        return mainWindowOf != nullptr && mainWindowOf->AddSnoozedSchedule(raised, minutes);
    };
    // A reminder nobody saw goes back at its own time; the next start
    // raises it again, late, saying when it was due.
    // Should the table refuse (another program holding it, a medium gone
    // read-only), it is tried again, then kept beside the table for the
    // next start; failing even that, the user is told which one it was.
    popupHooks.writeBack = [](const Schedule& raised) {
        const WriteBackOutcome outcome =
            WriteBackReminder(table, RealFileSystem(), TablePath(Process().programDirectory),
                              raised, 2, [] { Sleep(500); });
        if (outcome == WriteBackOutcome::kLost) {
            const std::string text =
                "提醒“" + raised.name + "”（" + raised.time + "）没能放回日程表，请重新添加。";
            MessageBoxGbk(nullptr, text.c_str(), "提示", MB_ICONWARNING | MB_SETFOREGROUND);
        }
    };
    static ReminderPopup popup(instance, process.taskbarRect, popupHooks);
    // The exit routine frees what lives for the whole run and is not owned by
    // a window: the pop-up's last message and link (kept so a press on a
    // closing pop-up still has its link) and the taskbar rectangle. Windows
    // free their own state when they are destroyed.
    RegisterExitRoutine([] {
        popup.ReleaseKeptTexts();
        Process().taskbarRect = TaskbarRect();
    });
    TablePassword();  // the setting is read once, at start
    // A change that has to wait for another program's lock holds up the
    // window for up to three seconds: the pointer says so.
    SetLockWaitCallback(
        [](bool waiting) { SetCursor(LoadCursor(nullptr, waiting ? IDC_WAIT : IDC_ARROW)); });

    InitFormControls();

    MainWindow::Hooks hooks;
    hooks.singleInstanceGuard = SingleInstanceGuard;
    hooks.openScheduleTable = OpenScheduleTable;
    hooks.openReminderPopup = [](const ReminderRequest& request) {
        return popup.OpenReminderPopup(request);
    };
    hooks.reminderPopupToKeyboard = [] { return popup.TakeKeyboard(); };
    hooks.autostartPresent = AutostartPresent;
    hooks.autostartPresentAsShellSays = AutostartPresentAsShellSays;
    hooks.toggleAutostart = [](bool checked, const std::string& hotkey) {
        return ToggleAutostart(checked, Process().programDirectory, hotkey);
    };
    hooks.destroyed = [] {
        // From now on nothing would raise a snoozed schedule before the next
        // start: the pop-up still up no longer offers it, and goes back into
        // the table at once when nobody has seen it.
        mainWindowOf = nullptr;
        popup.MainWindowGone();
        ProgramWindowDestroyed();
    };
    hooks.syncCompanion = process.programDirectory + "\\tabrino-cli.exe";
    hooks.tablePath = TablePath(process.programDirectory);
    static MainWindow mainWindow(table, hooks);
    mainWindowOf = &mainWindow;
    ProgramWindowCreated();
    if (!mainWindow.Create(instance)) {
        ExitProcess(static_cast<UINT>(-1));
    }
    // The first showing takes the state the starting program asked for: a
    // start through the login shortcut asks for a minimised window, which
    // then goes to the tray.
    if (IsWindow(mainWindow.hwnd())) ShowWindow(mainWindow.hwnd(), showCommand);

    process.messageLoopStarted = true;
    MSG msg = {};
    if (process.programWindows > 0) {
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (mainWindow.PreTranslate(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    RunExitRoutine();
    EndOle();
    return static_cast<int>(msg.wParam);
}
