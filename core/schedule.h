// One schedule as the program deals in it: what the window lists and the
// check raises, what the companion adds, lists and exports. How it is kept
// in the table file (sealed, numbered, marked) is the table's business.
#pragma once

#include <string>
#include <utility>

namespace tabrino {

struct Schedule {
    Schedule() = default;
    Schedule(std::string n, std::string t, std::string r = std::string())
        : name(std::move(n)), time(std::move(t)), rule(std::move(r)) {}
    std::string name;
    // When it is due, as the user typed it ("2026-12-24 09:30:00" and the
    // like); a repeating one's next time.
    std::string time;
    // How it repeats (recurrence::FormatSeries), or empty.
    std::string rule;

    bool operator==(const Schedule& o) const {
        return name == o.name && time == o.time && rule == o.rule;
    }
    bool operator!=(const Schedule& o) const { return !(*this == o); }
};

}  // namespace tabrino
