// The schedule table: the one password-protected record file, with a current
// position in the manner of a classic record file. Every change is on disk
// before the changing call returns; reads are served from memory and never
// write. The bytes themselves are table_format's (and TABLE_FORMAT.md's);
// this class keeps the position and the order of the writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "table_format.h"

namespace tabrino {

// The name of field 1, as ReadField accepts it.
extern const char kNameFieldName[];

class ScheduleTable {
public:
    static constexpr std::uint16_t kNameWidth = 256;
    static constexpr std::uint16_t kTimeWidth = 128;
    // Key-derivation rounds of a new file; stored in the file, so tables
    // written with another count still open.
    static constexpr std::uint32_t kDefaultIterations = 45000;

    explicit ScheduleTable(FileSystem& fs = RealFileSystem());
    ~ScheduleTable();
    ScheduleTable(const ScheduleTable&) = delete;
    ScheduleTable& operator=(const ScheduleTable&) = delete;

    // Writes an empty table at path, replacing any file there. No table is
    // opened, and one that was open stays open.
    bool CreateTableFile(const std::string& path, const std::string& password,
                         std::uint32_t iterations = kDefaultIterations);
    // Opens the table at path; on false no table is open and the file is
    // exactly as it was.
    bool OpenTable(const std::string& path, const std::string& password);
    bool IsOpen() const { return file_ != nullptr; }

    void GoToFirstRecord();
    std::int64_t RecordCount() const;
    bool SkipRecords(std::int64_t n = 1);
    bool GoToRecord(std::int64_t n);
    bool AddRecord(const std::string& name, const std::string& time);
    std::string ReadField(int field) const;
    std::string ReadField(const std::string& fieldName) const;
    // Scans forward from the position for the first record that satisfies
    // condition (which may call ReadField); leaves the position on it, or
    // where it was when none does.
    bool FindRecord(const std::function<bool()>& condition);
    bool DeleteCurrentRecord();
    bool PurgeDeletedRecords();

    std::int64_t Position() const { return position_; }
    // Whether the record at the position carries the deleted mark.
    bool IsCurrentRecordDeleted() const;

private:
    bool OnRecord() const;
    void Close();
    std::uint64_t RecordOffset(std::int64_t number) const;

    FileSystem& fs_;
    std::string path_;
    std::unique_ptr<File> file_;
    std::unique_ptr<table_format::Keys> keys_;
    // The open file's header as read, written again unchanged by a purge.
    std::vector<std::uint8_t> headerBytes_;
    table_format::Header header_;
    std::vector<table_format::Record> records_;
    std::int64_t position_ = 0;
};

}  // namespace tabrino
