#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace tabrino {
namespace test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        const fs::path p = base / ("tabrino-test-" + std::to_string(rd()));
        std::error_code ec;
        // True only when this call made the folder, so a number already taken by another test
        // leads to a new draw and two tests never share a folder.
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            break;
        }
    }
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
#ifdef _WIN32
    return path_ + "\\" + name;
#else
    return path_ + "/" + name;
#endif
}

// Moves the table's cursor and leaves it on the last record, so a test has to pick its record
// after this call, not before.
Rows AllRows(ScheduleTable& table) {
    Rows rows;
    // Through the cursor: every record, marked ones too.
    table.GoToFirstRecord();
    for (std::int64_t k = 1; k <= table.RecordCount(); ++k) {
        table.GoToRecord(k);
        rows.emplace_back(table.ReadField(1), table.ReadField(2));
    }
    return rows;
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty, the same result as a file of no bytes.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

#ifdef _WIN32
std::vector<int> RunTogether(const std::vector<std::vector<std::string>>& commands) {
    std::vector<PROCESS_INFORMATION> started;
    std::vector<int> codes(commands.size(), -1);
    for (const auto& args : commands) {
        std::string line;
        for (const std::string& a : args) line += "\"" + a + "\" ";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi)) {
            // A failed start keeps its slot with a null handle, so that started[i] and codes[i]
            // still belong to the same command and its code stays -1.
            pi.hProcess = nullptr;
        }
        started.push_back(pi);
    }
    for (std::size_t i = 0; i < started.size(); ++i) {
        if (!started[i].hProcess) continue;
        WaitForSingleObject(started[i].hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(started[i].hProcess, &code);
        codes[i] = static_cast<int>(code);
        CloseHandle(started[i].hThread);
        CloseHandle(started[i].hProcess);
    }
    return codes;
}
#else
std::vector<int> RunTogether(const std::vector<std::vector<std::string>>& commands) {
    std::vector<pid_t> started;
    std::vector<int> codes(commands.size(), -1);
    for (const auto& args : commands) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        // The program is taken as a path, without a search through PATH.
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
        started.push_back(pid);
    }
    for (std::size_t i = 0; i < started.size(); ++i) {
        int status = 0;
        // A child ended by a signal has no exit code and keeps -1. Only the low 8 bits of a code
        // arrive: 300 would be read as 44.
        if (started[i] > 0 && waitpid(started[i], &status, 0) == started[i] && WIFEXITED(status)) {
            codes[i] = WEXITSTATUS(status);
        }
    }
    return codes;
}
#endif

std::unique_ptr<tabrino::File> ReadOnlyDisk::OpenExisting(const std::string& path, bool writable,
                                                          FileError* error) {
    // A missing file is not refused here but passed on, so the caller gets the real file system's
    // error for it instead of kDenied.
    if (writable && RealFileSystem().Exists(path)) {
        if (error) *error = FileError::kDenied;
        return nullptr;
    }
    return RealFileSystem().OpenExisting(path, writable, error);
}

std::size_t FilesIn(const std::string& path) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

bool MakeDirectory(const std::string& path) {
    std::error_code ec;
    return fs::create_directory(path, ec);
}

namespace {

// Applies the first keep bytes of a write, or a whole truncation, for which keep is ignored. A gap
// before the write fills with zeros: 3 bytes at offset 8 of a 4-byte file make it 11 bytes long,
// with bytes 4 to 7 zero.
void ApplyChange(std::vector<std::uint8_t>& bytes, const MemoryDisk::Change& c, std::size_t keep) {
    if (c.truncate) {
        bytes.resize(static_cast<std::size_t>(c.offset));
        return;
    }
    const auto end = static_cast<std::size_t>(c.offset) + keep;
    if (bytes.size() < end) bytes.resize(end);
    std::copy(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(keep),
              bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
}

class MemoryFile final : public tabrino::File {
public:
    MemoryFile(MemoryDisk& disk, std::shared_ptr<MemoryDisk::Node> node)
        : disk_(disk), node_(std::move(node)) {}

    bool Size(std::uint64_t& size) override {
        size = node_->live.size();
        return true;
    }
    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
        if (offset + size > node_->live.size()) return false;
        std::copy(node_->live.begin() + static_cast<std::ptrdiff_t>(offset),
                  node_->live.begin() + static_cast<std::ptrdiff_t>(offset + size),
                  static_cast<std::uint8_t*>(data));
        return true;
    }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
        if (!disk_.Step()) return outOfSpace_ = false;
        const std::uint64_t end = offset + size;
        if (end > node_->live.size() && !disk_.Fits(end - node_->live.size())) {
            outOfSpace_ = true;
            return false;
        }
        MemoryDisk::Change c;
        c.offset = offset;
        c.data.assign(static_cast<const std::uint8_t*>(data),
                      static_cast<const std::uint8_t*>(data) + size);
        ApplyChange(node_->live, c, size);
        node_->pending.push_back(std::move(c));
        return true;
    }
    bool Truncate(std::uint64_t size) override {
        if (!disk_.Step()) return outOfSpace_ = false;
        if (disk_.losesShrinks() && size < node_->live.size()) return true;
        MemoryDisk::Change c;
        c.truncate = true;
        c.offset = size;
        ApplyChange(node_->live, c, 0);
        node_->pending.push_back(std::move(c));
        return true;
    }
    bool Flush() override {
        if (!disk_.Step()) return outOfSpace_ = false;
        node_->durable = node_->live;
        node_->pending.clear();
        if (disk_.shrinksComeBack()) {
            std::vector<std::uint8_t>& longest = node_->longest;
            if (longest.size() < node_->durable.size()) longest.resize(node_->durable.size());
            std::copy(node_->durable.begin(), node_->durable.end(), longest.begin());
        }
        return true;
    }
    bool OutOfSpace() const override { return outOfSpace_; }
    LockResult Lock(bool) override { return disk_.lockResult(); }
    void Unlock() override {}

private:
    MemoryDisk& disk_;
    std::shared_ptr<MemoryDisk::Node> node_;
    bool outOfSpace_ = false;
};

// The ways the unflushed changes of one file may have reached the disk.
std::vector<std::vector<std::uint8_t>> Outcomes(const MemoryDisk::Node& node) {
    std::vector<std::vector<std::uint8_t>> out;
    const std::vector<MemoryDisk::Change>& p = node.pending;
    const std::size_t m = p.size();
    if (m == 0) return {node.durable};
    // choice per change: 0 lost, 1 kept whole, 2 torn (its first half only),
    // 3 only the new size of the file reached the disk, its bytes read zero,
    // 4 torn after its first byte, 5 torn before its last byte.
    constexpr int kChoices = 6;
    // Each build starts again from the durable bytes. Choices belong to the change, not to its
    // turn, so reversing alters only the order: of two writes to one place, the earlier then ends
    // on top.
    auto build = [&](const std::vector<int>& choice, bool reversed) {
        std::vector<std::uint8_t> bytes = node.durable;
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t i = reversed ? m - 1 - k : k;
            const MemoryDisk::Change& c = p[i];
            if (choice[i] == 1) ApplyChange(bytes, c, c.data.size());
            // A 10-byte write keeps 5 bytes here, 1 under choice 4 and 9 under choice 5. A
            // truncation cannot tear, so every choice but 1 loses it.
            if (choice[i] == 2 && !c.truncate) ApplyChange(bytes, c, c.data.size() / 2);
            if (choice[i] == 4 && !c.truncate) ApplyChange(bytes, c, c.data.empty() ? 0 : 1);
            if (choice[i] == 5 && !c.truncate && !c.data.empty()) {
                ApplyChange(bytes, c, c.data.size() - 1);
            }
            if (choice[i] == 3 && !c.truncate) {
                const auto end = static_cast<std::size_t>(c.offset) + c.data.size();
                if (bytes.size() < end) bytes.resize(end, 0);
            }
        }
        out.push_back(std::move(bytes));
    };
    // Up to three changes: every choice for each, in both orders. Up to six:
    // every mix of lost, kept and torn in half, in both orders, and the
    // samples below for the rarer tears.
    const std::size_t exhaustive = m <= 3 ? kChoices : m <= 6 ? 3 : 0;
    if (exhaustive != 0) {
        std::vector<int> choice(m, 0);
        for (;;) {
            build(choice, false);
            build(choice, true);
            // Counts up like an odometer with the first change as the fastest digit: with six
            // choices, {5,0} becomes {0,1}. When every digit has wrapped to 0, i reaches m and all
            // mixes are done.
            std::size_t i = 0;
            while (i < m && static_cast<std::size_t>(++choice[i]) == exhaustive) choice[i++] = 0;
            if (i == m) break;
        }
        if (m <= 3) return out;
    }
    // More changes: each one alone, each prefix (the last of it torn or only
    // sized), and everything but each one.
    for (std::size_t i = 0; i < m; ++i) {
        // For i = 3 of 7 changes, alone is 0001000, allBut is 1110111 and prefix is 111x000, with
        // x going through 2 to 5.
        std::vector<int> alone(m, 0), prefix(m, 0), allBut(m, 1);
        alone[i] = 1;
        for (std::size_t k = 0; k < i; ++k) prefix[k] = 1;
        allBut[i] = 0;
        build(alone, false);
        prefix[i] = 2;
        build(prefix, false);
        prefix[i] = 3;
        build(prefix, false);
        prefix[i] = 4;
        build(prefix, false);
        prefix[i] = 5;
        build(prefix, false);
        build(allBut, false);
        build(allBut, true);
    }
    build(std::vector<int>(m, 0), false);
    build(std::vector<int>(m, 1), true);
    return out;
}

}  // namespace

MemoryDisk::MemoryDisk(const Image& image, std::int64_t allowed) : allowed_(allowed) {
    for (const auto& [path, bytes] : image) {
        auto node = std::make_shared<Node>();
        node->live = node->durable = node->longest = bytes;
        files_[path] = node;
    }
}

bool MemoryDisk::Step() {
    ++steps_;
    // With allowed at 3, steps 1 to 3 pass and the fourth fails and makes dead() true. Counting
    // starts at 1, so a failStep_ of 0 matches no step.
    return steps_ <= allowed_ && steps_ != failStep_;
}

bool MemoryDisk::Fits(std::uint64_t grow) const {
    std::uint64_t used = 0;
    for (const auto& [path, node] : files_) used += node->live.size();
    return used + grow <= capacity_;
}

MemoryDisk::Image MemoryDisk::Live() const {
    Image image;
    for (const auto& [path, node] : files_) image[path] = node->live;
    return image;
}

std::vector<MemoryDisk::Image> MemoryDisk::PowerLossImages() const {
    std::vector<Image> images(1);
    for (const auto& [path, node] : files_) {
        std::vector<Image> next;
        for (auto bytes : Outcomes(*node)) {
            // A shrink undone by the cut: the old bytes behind the new end.
            if (shrinksComeBack_ && bytes.size() < node->longest.size()) {
                bytes.insert(bytes.end(),
                             node->longest.begin() + static_cast<std::ptrdiff_t>(bytes.size()),
                             node->longest.end());
            }
            for (Image image : images) {
                image[path] = bytes;
                next.push_back(std::move(image));
            }
        }
        images = std::move(next);
    }
    return images;
}

std::unique_ptr<tabrino::File> MemoryDisk::OpenExisting(const std::string& path, bool,
                                                        FileError* error) {
    const auto it = files_.find(path);
    if (error) *error = it == files_.end() ? FileError::kNotFound : FileError::kNone;
    if (it == files_.end()) return nullptr;
    return std::make_unique<MemoryFile>(*this, it->second);
}

std::unique_ptr<tabrino::File> MemoryDisk::CreateNew(const std::string& path) {
    if (!Step() || files_.count(path) == 1) return nullptr;
    auto node = std::make_shared<Node>();
    files_[path] = node;
    return std::make_unique<MemoryFile>(*this, node);
}

bool MemoryDisk::MoveNew(const std::string& from, const std::string& to) {
    if (!Step()) return false;
    const auto it = files_.find(from);
    if (it == files_.end() || files_.count(to) == 1) return false;
    // The node moves with its unflushed changes: the new name is durable at once, but content not
    // flushed before the rename can still be lost under it.
    files_[to] = it->second;
    files_.erase(from);
    return true;
}

bool MemoryDisk::Identity(const std::string& path, FileId& id) {
    const auto it = files_.find(path);
    if (it == files_.end()) return false;
    id.volume = 1;
    // The node's address stays the same through a rename, while a file created later beside it
    // under another name gets a different one.
    id.index = reinterpret_cast<std::uintptr_t>(it->second.get());
    return true;
}

bool MemoryDisk::Remove(const std::string& path) {
    if (!Step()) return false;
    // Only the name goes; a handle still open keeps the node alive, though its bytes no longer
    // count in Fits.
    return files_.erase(path) == 1;
}

bool MemoryDisk::Exists(const std::string& path) {
    return files_.count(path) == 1;
}

}  // namespace test
}  // namespace tabrino
