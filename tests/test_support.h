// Helpers shared by the core tests: a private temporary folder and a file
// system that can be told to stop, as a crash would, after any write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file_io.h"
#include "product.h"
#include "schedule_table.h"

namespace tabrino {
namespace test {

// The password of every table the tests make: the program's default.
constexpr const char* kPassword = kDefaultTablePassword;

// The exhaustive model tests (every power cut, every altered byte) run
// several times slower as Windows code under Wine; there they check a fixed
// sample, every kSampleEvery-th case, shifted by a second index (the step,
// the value) so that every step and every byte is still met. Natively they
// check everything.
#ifdef _WIN32
constexpr std::size_t kSampleEvery = 5;
#else
constexpr std::size_t kSampleEvery = 1;
#endif
inline bool Sampled(std::size_t index, std::size_t shift = 0) {
    return (index + shift) % kSampleEvery == 0;
}

// A fresh folder, removed with its files at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// Every (name, time text) of the table, in record order, as a fresh look at
// the file gives them (marked records included).
using Rows = std::vector<std::pair<std::string, std::string>>;
Rows AllRows(ScheduleTable& table);

std::vector<std::uint8_t> ReadAll(const std::string& path);
// Starts every command at once (program first, then its arguments) and waits
// for all of them; their exit codes, -1 for one that could not start.
std::vector<int> RunTogether(const std::vector<std::vector<std::string>>& commands);
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool MakeDirectory(const std::string& path);
// How many entries a folder holds.
std::size_t FilesIn(const std::string& path);

// The real files, on which nothing may be written: every open for writing
// of an existing file is refused as a read-only file, folder or medium
// refuses it, and nothing can be made.
class ReadOnlyDisk final : public FileSystem {
public:
    std::unique_ptr<tabrino::File> OpenExisting(const std::string& path, bool writable = true,
                                                FileError* error = nullptr) override;
    std::unique_ptr<tabrino::File> CreateNew(const std::string&) override { return nullptr; }
    bool MoveNew(const std::string&, const std::string&) override { return false; }
    bool Remove(const std::string&) override { return false; }
    bool Exists(const std::string& path) override { return RealFileSystem().Exists(path); }
    bool Identity(const std::string& path, FileId& id) override {
        return RealFileSystem().Identity(path, id);
    }
};

// A disk in memory that loses power. Every change (a write, a truncation, a
// flush, a create, a rename, a removal) counts as one step; steps 1..allowed
// go through and the power goes before the next one, which fails with every
// later step. What a file had written since its last flush may
// then be lost, torn (after its first byte, in its middle or before its last
// byte), reach the disk as a longer file of zero bytes only, or reach it out
// of order: PowerLossImages gives
// the disks that can be found afterwards. Renames and removals, like the
// program's own (which flush the directory), are durable when they return.
class MemoryDisk final : public FileSystem {
public:
    using Image = std::map<std::string, std::vector<std::uint8_t>>;

    explicit MemoryDisk(std::int64_t allowed = INT64_MAX) : allowed_(allowed) {}
    explicit MemoryDisk(const Image& image, std::int64_t allowed = INT64_MAX);

    std::int64_t steps() const { return steps_; }
    bool dead() const { return steps_ > allowed_; }
    // The disk as the running program sees it (everything written).
    Image Live() const;
    // Every disk the power cut may leave behind; for a file with few
    // unflushed changes, every choice of lost, torn, zero-filled and kept
    // changes in both orders (up to three: every kind of tear; up to six:
    // lost, kept or torn in half), for more a sample of them.
    std::vector<Image> PowerLossImages() const;

    std::unique_ptr<tabrino::File> OpenExisting(const std::string& path, bool writable = true,
                                                FileError* error = nullptr) override;
    std::unique_ptr<tabrino::File> CreateNew(const std::string& path) override;
    bool MoveNew(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool Identity(const std::string& path, FileId& id) override;

    // Faults that are not a power cut: step number `step` fails alone (the
    // disk goes on afterwards), and writes that would make the files
    // together larger than `bytes` fail, as on a full disk.
    void FailStep(std::int64_t step) { failStep_ = step; }
    // What every lock answers: kLocked, or a file system without byte-range
    // locks, or another program holding them.
    void Locks(LockResult result) { lockResult_ = result; }
    LockResult lockResult() const { return lockResult_; }
    void Capacity(std::uint64_t bytes) { capacity_ = bytes; }
    // Storage that keeps flushed writes but loses every shrinking of a file
    // (some removable, network and virtual disks): a truncation to a smaller
    // size is answered true and has no effect.
    void LoseShrinks(bool lose) { loseShrinks_ = lose; }
    bool losesShrinks() const { return loseShrinks_; }
    // Storage whose shrinking the program sees, flushed and all, but which a
    // power cut undoes: the file comes back at its longest length since,
    // the bytes behind the shorter end as they were.
    void LoseShrinksAtPowerLoss(bool lose) { shrinksComeBack_ = lose; }
    bool shrinksComeBack() const { return shrinksComeBack_; }
    // Whether growing some file by grow bytes still fits.
    bool Fits(std::uint64_t grow) const;

    struct Change {
        bool truncate = false;
        std::uint64_t offset = 0;  // or the new size
        std::vector<std::uint8_t> data;
    };
    struct Node {
        std::vector<std::uint8_t> live, durable;
        std::vector<Change> pending;
        // With shrinks lost at a power cut: the file as long as it has been
        // on the disk, which a cut brings back behind a shorter end.
        std::vector<std::uint8_t> longest;
    };
    // Called by the files: whether a change may go through.
    bool Step();

private:
    std::int64_t allowed_;
    std::int64_t steps_ = 0;
    std::int64_t failStep_ = 0;
    std::uint64_t capacity_ = UINT64_MAX;
    LockResult lockResult_ = LockResult::kLocked;
    bool loseShrinks_ = false;
    bool shrinksComeBack_ = false;
    std::map<std::string, std::shared_ptr<Node>> files_;
};

}  // namespace test
}  // namespace tabrino
