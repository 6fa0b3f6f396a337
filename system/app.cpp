#include "app.h"

#include "ole_session.h"
#include "unique_handle_win.h"
#include "window_text.h"

namespace tabrino {

namespace {

std::function<void()> exitRoutine;
bool exitRoutineDone = false;
// Held for the whole run and never signalled: its existence is the guard.
UniqueHandle guardEvent;

}  // namespace

ProcessState& Process() {
    static ProcessState state;
    return state;
}

void RegisterExitRoutine(std::function<void()> routine) {
    exitRoutine = std::move(routine);
}

void RunExitRoutine() {
    if (exitRoutineDone) return;
    exitRoutineDone = true;
    if (exitRoutine) exitRoutine();
}

void EndProgram(int exitCode) {
    RunExitRoutine();
    EndOle();
    ExitProcess(static_cast<UINT>(exitCode));
}

void SingleInstanceGuard(HWND mainWindow) {
    // The title as a Chinese system's ANSI calls would have named the event,
    // so a copy of any build, on any code page, finds it.
    const WideText name = Wide(WindowText(mainWindow));
    UniqueHandle running(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()));
    if (running) EndProgram(0);
    guardEvent.reset(CreateEventW(nullptr, FALSE, FALSE, name.c_str()));
}

void ProgramWindowCreated() {
    ++Process().programWindows;
}

void ProgramWindowDestroyed() {
    ProcessState& p = Process();
    if (--p.programWindows <= 0 && p.messageLoopStarted) PostQuitMessage(0);
}

}  // namespace tabrino
