// The life of the process: its start-up order, the single-instance guard,
// the process-wide state and the one exit routine.
#pragma once

#include <windows.h>

#include <string>

namespace tabrino {

// The taskbar's rectangle as the reminder pop-up last found it; zero at start.
struct TaskbarRect {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

struct ProcessState {
    std::string programDirectory;
    TaskbarRect taskbarRect;
    // The texts of the last reminder request, kept for the pop-up.
    std::string popupMessage;
    std::string popupLink;
    bool messageLoopStarted = false;
    int programWindows = 0;
};

ProcessState& Process();

// Releases the process-wide state; runs once, at an orderly end.
void RunExitRoutine();

// Ends the process at once with the exit code, after the exit routine and
// OLE's uninitialisation; windows are not destroyed first. Never returns.
[[noreturn]] void EndProgram(int exitCode);

// Ends this process (code 0) when another instance is running; otherwise
// creates the named event that tells later starts that one is.
void SingleInstanceGuard(HWND mainWindow);

// Program windows (the main window, the reminder pop-up) report their birth
// and final destruction; when the last one is gone the message loop ends.
void ProgramWindowCreated();
void ProgramWindowDestroyed();

}  // namespace tabrino
