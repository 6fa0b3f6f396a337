// What the form's 添加日程 and the dialog of 修改… make of what the user typed
// and picked, checked alike by both: the name, the date, the time of day,
// and for 修改… the repeat chosen. What is wrong is one problem, with the
// words the window's box says and the field the user is sent back to.
// Portable, so it is tested natively.
#pragma once

#include <string>

#include "recurrence.h"
#include "repeat_presets.h"
#include "schedule.h"
#include "time_text.h"

namespace tabrino {

struct TypedFields {
    std::string name;
    // False when the field holds a character the table cannot hold (an
    // emoji, say): its text is then empty.
    bool nameSavable = true;
    DateTime date;      // the date picker's day
    std::string typed;  // the time of day as the time box holds it
    bool typedSavable = true;
};

enum class FieldProblem {
    kNone,
    kNameUnsavable,
    kNameMissing,
    kTimeUnsavable,
    kTimeMissing,
    kSeriesEnds,  // the series kept has no time left from the new time on
};

// The box's words for a problem ("请输入日程名称！"), and whether it is the
// name's field (else the time's) that the user is sent back to.
const char* FieldProblemWords(FieldProblem problem);
bool ProblemInName(FieldProblem problem);

// 添加: the schedule the fields make, its time text the day and the time of
// day as typed.
FieldProblem NewScheduleFrom(const TypedFields& fields, Schedule& out);

// 修改…: key as the fields and the repeat chosen change it, its identity
// kept. The time text it has is kept while its day and time of day are the
// ones it had (typedBefore: the time of day the dialog was given); a time
// that does not read as one is missing.
FieldProblem EditedSchedule(const Schedule& key, const std::string& typedBefore,
                            const TypedFields& fields, recurrence::Preset repeat,
                            const recurrence::UtcToLocal& toLocal, Schedule& out);

}  // namespace tabrino
