// The state of the last sync, kept beside the table in two files that take
// turns ("<table>.sync1", "<table>.sync2"): each save writes the older one
// whole, with its generation and a checksum, so a crash at any moment
// leaves the previous state or the new one, never a mixture. A sync that
// stops before saving is finished by the next: the plan recognises what is
// the same on both sides already.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "file_io.h"
#include "sync_plan.h"

namespace tabrino {
namespace sync {

// An event of the server's this program cannot keep exactly: left as it is
// and told once, until it changes.
struct LeftAlone {
    std::string etag, uid, why;
};

// What the state is of besides the schedules: the collection it was synced
// with (a state of another collection is not this one's), the sync token of
// its last listing (empty when the server gives none), and the events left
// alone, by resource.
struct Collection {
    std::string url, token;
    std::map<std::string, LeftAlone> leftAlone;
};

class StateStore {
public:
    StateStore(FileSystem& fs, const std::string& tablePath);

    // The newest intact state (empty when there is none yet); false only
    // when a file is there but cannot be read at all.
    bool Load(State& state, Collection& collection);
    // Writes state over the older of the two files.
    bool Save(const State& state, const Collection& collection);

private:
    std::string SlotPath(int slot) const;

    FileSystem& fs_;
    std::string table_;
    std::uint64_t generation_ = 0;
    int newest_ = -1;  // the slot holding generation_, -1 for none
};

// The state as the files hold it, and back (false for a text that is not
// one whole state).
std::string EncodeState(const State& state, const Collection& collection, std::uint64_t generation);
bool DecodeState(const std::string& text, State& state, Collection& collection,
                 std::uint64_t& generation);

}  // namespace sync
}  // namespace tabrino
