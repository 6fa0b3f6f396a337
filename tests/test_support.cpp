#include "test_support.h"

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
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            break;
        }
    }
}

TempDir::~TempDir() {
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

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool MakeDirectory(const std::string& path) {
    std::error_code ec;
    return fs::create_directory(path, ec);
}

namespace {

class FaultFile final : public tabrino::File {
public:
    FaultFile(FaultFileSystem& fs, std::unique_ptr<tabrino::File> inner)
        : fs_(fs), inner_(std::move(inner)) {}

    bool Size(std::uint64_t& size) override { return inner_->Size(size); }
    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
        return inner_->ReadAt(offset, data, size);
    }
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
        std::size_t partial = 0;
        if (fs_.Step(size, partial)) return inner_->WriteAt(offset, data, size);
        if (partial > 0) inner_->WriteAt(offset, data, partial);
        return false;
    }
    bool Truncate(std::uint64_t size) override {
        std::size_t partial = 0;
        return fs_.Step(0, partial) && inner_->Truncate(size);
    }
    bool Flush() override { return !fs_.dead() && inner_->Flush(); }

private:
    FaultFileSystem& fs_;
    std::unique_ptr<tabrino::File> inner_;
};

}  // namespace

bool FaultFileSystem::Step(std::size_t size, std::size_t& partial) {
    partial = 0;
    ++steps_;
    if (steps_ <= allowed_) return true;
    if (steps_ == allowed_ + 1 && size > 1) {
        switch (cut_) {
        case Cut::kNone: break;
        case Cut::kFirstByte: partial = 1; break;
        case Cut::kHalf: partial = size / 2; break;
        case Cut::kAllButLast: partial = size - 1; break;
        }
    }
    return false;
}

std::unique_ptr<tabrino::File> FaultFileSystem::OpenExisting(const std::string& path) {
    std::unique_ptr<tabrino::File> f = RealFileSystem().OpenExisting(path);
    if (!f) return nullptr;
    return std::make_unique<FaultFile>(*this, std::move(f));
}

std::unique_ptr<tabrino::File> FaultFileSystem::Create(const std::string& path) {
    std::size_t partial = 0;
    if (!Step(0, partial)) return nullptr;
    std::unique_ptr<tabrino::File> f = RealFileSystem().Create(path);
    if (!f) return nullptr;
    return std::make_unique<FaultFile>(*this, std::move(f));
}

bool FaultFileSystem::Replace(const std::string& from, const std::string& to) {
    std::size_t partial = 0;
    return Step(0, partial) && RealFileSystem().Replace(from, to);
}

bool FaultFileSystem::Remove(const std::string& path) {
    std::size_t partial = 0;
    return Step(0, partial) && RealFileSystem().Remove(path);
}

bool FaultFileSystem::Exists(const std::string& path) { return RealFileSystem().Exists(path); }

}  // namespace test
}  // namespace tabrino
