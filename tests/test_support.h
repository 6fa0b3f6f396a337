// Helpers shared by the core tests: a private temporary folder and a file
// system that can be told to stop, as a crash would, after any write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"

namespace tabrino {
namespace test {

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

std::vector<std::uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool MakeDirectory(const std::string& path);

// Wraps the real file system. Every change (a write, a truncation, a create,
// a rename, a removal) counts as one step. Steps 1..allowed go through; the
// next one, if it is a write and cutTo(size) is below its size, writes only
// that many bytes; it and every later change fail, and so do flushes.
class FaultFileSystem final : public FileSystem {
public:
    enum class Cut { kNone, kFirstByte, kHalf, kAllButLast };

    explicit FaultFileSystem(std::int64_t allowed = INT64_MAX, Cut cut = Cut::kNone)
        : allowed_(allowed), cut_(cut) {}

    std::int64_t steps() const { return steps_; }
    bool dead() const { return steps_ > allowed_; }

    std::unique_ptr<tabrino::File> OpenExisting(const std::string& path) override;
    std::unique_ptr<tabrino::File> Create(const std::string& path) override;
    bool Replace(const std::string& from, const std::string& to) override;
    bool Remove(const std::string& path) override;
    bool Exists(const std::string& path) override;

    // Called by the wrapped files: whether a change of size bytes may go
    // through, and how many bytes of it when it is the torn one.
    bool Step(std::size_t size, std::size_t& partial);

private:
    std::int64_t allowed_;
    Cut cut_;
    std::int64_t steps_ = 0;
};

}  // namespace test
}  // namespace tabrino
