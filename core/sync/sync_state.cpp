#include "sync_state.h"

#include <vector>

#include "code_page.h"

namespace tabrino {
namespace sync {
namespace {

// The generation number follows directly on this line, so the trailing space is part of what
// DecodeState matches.
constexpr char kFirstLine[] = "tabrino-sync-state 1 ";

// Tabs, line ends and backslashes written as \t, \n, \r and \\.
std::string Escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Undoes Escape. Fails on a backslash at the very end or before an unknown letter; out may then
// hold part of the text.
bool Unescape(const std::string& s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return false;
        switch (s[i]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return false;
        }
    }
    return true;
}

}  // namespace

std::string EncodeState(const State& state, const Collection& collection,
                        std::uint64_t generation) {
    std::string text = kFirstLine + std::to_string(generation) + "\n";
    if (!collection.url.empty()) text += "@url\t" + Escape(collection.url) + "\n";
    if (!collection.token.empty()) text += "@token\t" + Escape(collection.token) + "\n";
    for (const auto& [href, l] : collection.leftAlone) {
        text += "!" + Escape(href) + "\t" + Escape(l.etag) + "\t" + Escape(l.uid) + "\t" +
                Escape(l.why) + "\n";
    }
    for (const auto& [uid, s] : state) {
        text += "+" + Escape(uid) + "\t" + Escape(s.href) + "\t" + Escape(s.etag) + "\t" +
                Escape(s.digest);
        // Written only where there is something to say, so a state with
        // neither reads as before.
        if (!s.silenced.empty() || !s.time.empty() || !s.snoozed.empty()) {
            text += "\t" + Escape(s.silenced) + "\t" + Escape(s.time);
        }
        if (!s.snoozed.empty()) text += "\t" + Escape(s.snoozed);
        text += "\n";
    }
    return text + "end " + Fnv64Hex(text) + "\n";
}

bool DecodeState(const std::string& text, State& out, Collection& collection,
                 std::uint64_t& generation) {
    // Entries start with "+"; the first line that starts with "end " checks
    // everything before it, so a torn or zero-filled write is never taken
    // for a state, and bytes behind it (a shrink the disk lost) are not read.
    std::size_t at = 0, endAt = std::string::npos;
    while (at < text.size()) {
        if (text.compare(at, 4, "end ") == 0) {
            endAt = at;
            break;
        }
        const std::size_t next = text.find('\n', at);
        if (next == std::string::npos) return false;
        at = next + 1;
    }
    if (endAt == std::string::npos || text.size() < endAt + 4 + 16 + 1 ||
        text[endAt + 4 + 16] != '\n' ||
        text.compare(endAt + 4, 16, Fnv64Hex(text.substr(0, endAt))) != 0) {
        return false;
    }
    const std::vector<std::string> lines = Split(text.substr(0, endAt), '\n');
    const std::string first = kFirstLine;
    if (lines.empty() || lines[0].compare(0, first.size(), first) != 0) return false;
    const std::string number = lines[0].substr(first.size());
    if (number.empty() || number.size() > 19) return false;
    std::uint64_t g = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return false;
        g = g * 10 + static_cast<std::uint64_t>(c - '0');
    }
    State state;
    Collection c;
    // The part before the end line ends in a line end: its last piece is
    // empty.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (lines[i].empty()) return false;
        const std::vector<std::string> f = Split(lines[i].substr(1), '\t');
        if (lines[i][0] == '@') {
            std::string value;
            if (f.size() != 2 || !Unescape(f[1], value)) return false;
            if (f[0] == "url") c.url = value;
            if (f[0] == "token") c.token = value;
            continue;
        }
        if (lines[i][0] == '!') {
            std::string href;
            LeftAlone l;
            if (f.size() != 4 || !Unescape(f[0], href) || !Unescape(f[1], l.etag) ||
                !Unescape(f[2], l.uid) || !Unescape(f[3], l.why)) {
                return false;
            }
            c.leftAlone[href] = l;
            continue;
        }
        if (lines[i][0] != '+') return false;
        std::string uid;
        Synced s;
        if ((f.size() != 4 && f.size() != 6 && f.size() != 7) || !Unescape(f[0], uid) ||
            !Unescape(f[1], s.href) || !Unescape(f[2], s.etag) || !Unescape(f[3], s.digest) ||
            (f.size() >= 6 && (!Unescape(f[4], s.silenced) || !Unescape(f[5], s.time))) ||
            (f.size() == 7 && !Unescape(f[6], s.snoozed))) {
            return false;
        }
        state[uid] = s;
    }
    out = std::move(state);
    collection = std::move(c);
    generation = g;
    return true;
}

StateStore::StateStore(FileSystem& fs, const std::string& tablePath) : fs_(fs), table_(tablePath) {}

// Slots count from 0 and file names from 1: slot 0 of "a" is "a.sync1".
std::string StateStore::SlotPath(int slot) const {
    return table_ + ".sync" + std::to_string(slot + 1);
}

bool StateStore::Load(State& state, Collection& collection) {
    state.clear();
    collection = Collection();
    generation_ = 0;
    newest_ = -1;
    bool readable = true;
    for (int slot = 0; slot < 2; ++slot) {
        const std::string path = SlotPath(slot);
        if (!fs_.Exists(path)) continue;
        std::unique_ptr<File> f = fs_.OpenExisting(path, false);
        std::uint64_t size = 0;
        // Sizes above 64 MiB are refused before memory is set aside for the text.
        if (!f || !f->Size(size) || size > (std::uint64_t{64} << 20)) {
            readable = false;
            continue;
        }
        std::string text(static_cast<std::size_t>(size), '\0');
        if (size != 0 && !f->ReadAt(0, &text[0], text.size())) {
            readable = false;
            continue;
        }
        State candidate;
        Collection candidateCollection;
        std::uint64_t g = 0;
        // A file that reads but does not decode is passed over without making the result false, so
        // the other slot can still supply the state. On equal generations the first slot stays
        // chosen.
        if (DecodeState(text, candidate, candidateCollection, g) &&
            (newest_ < 0 || g > generation_)) {
            state = std::move(candidate);
            collection = std::move(candidateCollection);
            generation_ = g;
            newest_ = slot;
        }
    }
    return readable;
}

bool StateStore::Save(const State& state, const Collection& collection) {
    // With slot 1 newest at generation 7, slot 0 is written as generation 8 and slot 1 stays
    // intact as the fallback. With no state loaded, slot 0 is used.
    const int slot = newest_ == 0 ? 1 : 0;
    const std::string text = EncodeState(state, collection, generation_ + 1);
    const std::string path = SlotPath(slot);
    std::unique_ptr<File> f = fs_.OpenExisting(path);
    if (!f) f = fs_.CreateNew(path);
    // The slot may hold a longer, older text, so its tail is cut off after the write. The flush
    // comes last and must succeed before the save counts.
    if (!f || !f->WriteAt(0, text.data(), text.size()) || !f->Truncate(text.size()) ||
        !f->Flush()) {
        return false;
    }
    // Moved on only after success: a failed save leaves both members alone, so the next try writes
    // the same slot again and not the one holding the last good state.
    ++generation_;
    newest_ = slot;
    return true;
}

}  // namespace sync
}  // namespace tabrino
