// The dialog of "修改…": a schedule's name, date, time of day and repeat in
// the controls and font of the form's 添加日程, with 确定 and 取消.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "time_text.h"

namespace tabrino {

struct EditFields {
    std::string name;
    DateTime date;      // the date picker's day
    std::string typed;  // the time of day as the time box holds it
    int repeat = 0;     // a recurrence::Preset
    // The control whose text has a character the table cannot hold (an
    // emoji, say), or 0; its field is then empty.
    int unsavable = 0;
};

// Shows the dialog, modal over owner, with fields; customOffered adds
// "自定义" (the schedule's own rule, from elsewhere) to the repeats. At 确定,
// accept is given what the fields hold: it tells the user what is wrong and
// returns the id of the control to put right (the dialog stays, the focus
// there), or returns 0 and the dialog closes. True when it closed by 确定.
bool RunEditDialog(HWND owner, const EditFields& fields, bool customOffered,
                   const std::function<int(const EditFields&)>& accept);

}  // namespace tabrino
