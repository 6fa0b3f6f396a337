// The life of the process: its start-up order, the single-instance guard,
// the process-wide state and the one exit routine.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "reminder_popup.h"

namespace tabrino {

struct ProcessState {
    std::string programDirectory;
    TaskbarRect taskbarRect;
    bool messageLoopStarted = false;
    int programWindows = 0;
};

ProcessState& Process();

// The exit routine releases the process-wide state; it is registered at
// start and runs once, at an orderly end (normal or through EndProgram).
void RegisterExitRoutine(std::function<void()> routine);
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
