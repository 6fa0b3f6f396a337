#include "schedule_fields.h"

namespace tabrino {
namespace {

// The checks both share, in the order the fields stand on the screen.
FieldProblem CheckTyped(const TypedFields& f) {
    if (!f.nameSavable) return FieldProblem::kNameUnsavable;
    if (f.name.empty()) return FieldProblem::kNameMissing;
    if (!f.typedSavable) return FieldProblem::kTimeUnsavable;
    if (f.typed.empty()) return FieldProblem::kTimeMissing;
    return FieldProblem::kNone;
}

}  // namespace

const char* FieldProblemWords(FieldProblem problem) {
    switch (problem) {
    case FieldProblem::kNone:
        break;
    case FieldProblem::kNameUnsavable:
        return "日程名称中有无法保存的字符（例如表情符号），请修改后再试。";
    case FieldProblem::kNameMissing:
        return "请输入日程名称！";
    case FieldProblem::kTimeUnsavable:
        return "提醒时间中有无法保存的字符（例如表情符号），请修改后再试。";
    case FieldProblem::kTimeMissing:
        return "请输入提醒时间！";
    case FieldProblem::kSeriesEnds:
        return "这个重复日程在该时间之后不再提醒，请另选时间。";
    }
    return "";
}

bool ProblemInName(FieldProblem problem) {
    return problem == FieldProblem::kNameUnsavable || problem == FieldProblem::kNameMissing;
}

FieldProblem NewScheduleFrom(const TypedFields& fields, Schedule& out) {
    const FieldProblem problem = CheckTyped(fields);
    if (problem != FieldProblem::kNone) return problem;
    // Taken as typed: the check reads what it can of it.
    out = Schedule(fields.name, ComposeTimeText(fields.date, fields.typed));
    return FieldProblem::kNone;
}

FieldProblem EditedSchedule(const Schedule& key, const std::string& typedBefore,
                            const TypedFields& fields, recurrence::Preset repeat,
                            const recurrence::UtcToLocal& toLocal, Schedule& out) {
    const FieldProblem problem = CheckTyped(fields);
    if (problem != FieldProblem::kNone) return problem;
    const DateTime due = ParseTimeText(key.time);
    const bool sameMoment = !(due == EarliestDateTime()) &&
                            fields.date.Seconds() / 86400 == due.Seconds() / 86400 &&
                            fields.typed == typedBefore;
    const std::string time = sameMoment ? key.time : ComposeTimeText(fields.date, fields.typed);
    if (ParseTimeText(time) == EarliestDateTime()) return FieldProblem::kTimeMissing;
    Schedule edited = key;
    if (!recurrence::EditRepeat(repeat, key.time, key.rule, key.zone, time, toLocal, edited.time,
                                edited.rule, edited.zone)) {
        return FieldProblem::kSeriesEnds;
    }
    edited.name = fields.name;
    out = edited;
    return FieldProblem::kNone;
}

}  // namespace tabrino
