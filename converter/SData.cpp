#include "converter/SData.h"

#include "converter/owner_record.h"
#include "converter/read_only_file.h"

#include <algorithm>
#include <exception>
#include <vector>

std::unique_ptr<TStaffList> StaffList;

TStaffList::TStaffList() {
    SetSorted(true);
    SetDuplicates(TDuplicates::dupError);
}

bool TStaffList::AddRec(const TStaffRecord& record) {
    try {
        AddObject(std::to_string(record.Id), std::make_unique<TStaffItem>(record));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Records are read this many at a time, so that a file of any size takes little memory
// beyond the list itself.
constexpr std::size_t kRecordsPerChunk = 512;

// Adds the records of the file in file order. Stops with false at a record that cannot be
// added, at a truncated last record, or when the file reads shorter than it was.
bool ReadOwnerRecords(ReadOnlyFile& file, TStaffList& list) {
    std::vector<unsigned char> chunk(kRecordsPerChunk * kOwnerRecordSize);
    int64_t remaining = file.Size();
    while (remaining > 0) {
        const auto wanted = static_cast<std::size_t>(
            std::min<int64_t>(remaining, static_cast<int64_t>(chunk.size())));
        const int64_t got = file.Read(chunk.data(), wanted);
        if (got < 0) {
            return false;
        }
        const auto gotBytes = static_cast<std::size_t>(got);
        for (std::size_t offset = 0; offset + kOwnerRecordSize <= gotBytes;
             offset += kOwnerRecordSize) {
            const OwnerRecordBytes record(chunk.data() + offset, kOwnerRecordSize);
            if (!list.AddRec(ParseOwnerRecord(record))) {
                return false;
            }
        }
        if (gotBytes < wanted || gotBytes % kOwnerRecordSize != 0) {
            return false;
        }
        remaining -= got;
    }
    return true;
}

} // namespace

bool LoadStaff(const std::string& fileName) {
    try {
        StaffList.reset();
        StaffList = std::make_unique<TStaffList>();
    } catch (const std::exception&) {
        return false;
    }
    try {
        ReadOnlyFile file;
        return file.Open(fileName) && ReadOwnerRecords(file, *StaffList);
    } catch (const std::exception&) {
        return false; // the file is closed by its owner on the way out
    }
}
