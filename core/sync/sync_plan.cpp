#include "sync_plan.h"

#include <cstdint>
#include <set>

namespace tabrino {
namespace sync {
std::string Fnv64Hex(const std::string& bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
    return out;
}

std::string Digest(const Schedule& s) {
    std::string fields = s.name;
    fields += '\0';
    fields += s.rule;
    fields += '\0';
    fields += s.zone;
    fields += '\0';
    if (s.rule.empty()) fields += s.time;
    return Fnv64Hex(fields);
}

std::string ResourceName(const std::string& uid) {
    // Letters, digits and a few marks stay; everything else (a slash, a
    // space, a percent sign, bytes above ASCII) is written as %XX, so a UID
    // can never name another path.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : uid) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '_' || b == '.' || b == '@' ||
                           b == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    if (out.empty() || out == "." || out == "..") out = "%2E" + out;
    return out + ".ics";
}

std::vector<Action> Plan(const std::vector<Schedule>& local, const State& last,
                         const std::vector<Remote>& remote, Conflict conflict) {
    std::map<std::string, const Schedule*> here;
    for (const Schedule& s : local) here.emplace(s.uid, &s);
    std::map<std::string, const Remote*> there;
    std::map<std::string, const Remote*> byHref;
    for (const Remote& r : remote) {
        byHref.emplace(r.href, &r);
        if (r.keepable) there.emplace(r.schedule.uid, &r);
    }
    std::vector<Action> reads, sends;
    std::set<std::string> uids;
    for (const auto& [uid, s] : here) uids.insert(uid);
    for (const auto& [uid, s] : last) uids.insert(uid);
    for (const auto& [uid, r] : there) uids.insert(uid);
    // Events the server holds that cannot be kept: left alone, and their
    // UIDs are not taken for deleted ones.
    std::set<std::string> untouchable;
    for (const Remote& r : remote) {
        if (r.keepable) continue;
        reads.push_back({Step::kLeaveAlone, r.schedule.uid, Schedule(), r.href, r.etag, r.why});
        if (!r.schedule.uid.empty()) untouchable.insert(r.schedule.uid);
    }
    for (const std::string& uid : uids) {
        if (uid.empty()) continue;  // a table an earlier build wrote: given one at its change
        const auto h = here.find(uid);
        const auto b = last.find(uid);
        const auto t = there.find(uid);
        const Schedule* L = h == here.end() ? nullptr : h->second;
        const Synced* B = b == last.end() ? nullptr : &b->second;
        const Remote* R = t == there.end() ? nullptr : t->second;
        // The state's resource may still be on the server, unreadable now.
        if (!R && B && untouchable.count(uid) != 0) continue;
        const bool changedHere = L && (!B || Digest(*L) != B->digest);
        const bool changedThere = R && (!B || R->etag != B->etag);
        if (L && !R) {
            if (B && !changedHere) {
                // Deleted on the server, untouched here: deleted here.
                reads.push_back({Step::kDeleteHere, uid, *L, B->href, "", ""});
            } else {
                // New here, or changed here while deleted there: sent (to
                // the state's resource when there was one).
                const std::string href = B ? B->href : ResourceName(uid);
                sends.push_back({Step::kSend, uid, *L, href, "", ""});
            }
        } else if (!L && R) {
            if (B && !changedThere) {
                // Delivered or deleted here, untouched there: deleted there.
                sends.push_back({Step::kDeleteThere, uid, R->schedule, R->href, R->etag, ""});
            } else {
                reads.push_back({Step::kTake, uid, R->schedule, R->href, R->etag, ""});
            }
        } else if (L && R) {
            const bool same = Digest(*L) == (R->digest.empty() ? Digest(R->schedule) : R->digest);
            if (same) {
                if (!B || changedThere || B->href != R->href) {
                    reads.push_back({Step::kRecord, uid, *L, R->href, R->etag, ""});
                }
            } else if (changedHere && changedThere && conflict == Conflict::kKeepBoth) {
                // Both changed: the server's is taken, the table's kept as a
                // schedule of its own.
                reads.push_back({Step::kChangeHere, uid, R->schedule, R->href, R->etag, ""});
                sends.push_back({Step::kKeepCopy, uid, *L, "", "", ""});
            } else if (changedThere && !(changedHere && conflict == Conflict::kTableWins)) {
                reads.push_back({Step::kChangeHere, uid, R->schedule, R->href, R->etag, ""});
            } else {
                sends.push_back({Step::kChangeThere, uid, *L, R->href, R->etag, ""});
            }
        } else if (B) {
            reads.push_back({Step::kForget, uid, Schedule(), B->href, "", ""});
        }
    }
    reads.insert(reads.end(), sends.begin(), sends.end());
    return reads;
}

}  // namespace sync
}  // namespace tabrino
