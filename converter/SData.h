#pragma once

#include "support/lists/keyed_lists.h"

#include <cstdint>
#include <memory>
#include <string>

// One card holder of the source program's owner file; names are code page 1251 text of at
// most 20 characters.
struct TStaffRecord {
    int32_t Id = 0;
    std::string LastName;
    std::string FirstName;
    std::string MiddleName;
    int64_t Card = 0;
};

// The copy of a TStaffRecord attached to a TStaffList entry; it never changes.
class TStaffItem : public TObject {
public:
    explicit TStaffItem(const TStaffRecord& record) : record_(record) {}
    const TStaffRecord& Record() const { return record_; }

private:
    const TStaffRecord record_;
};

// The holders read from owner.dat, keyed by the decimal text of their id and kept in the
// order of those texts under the list comparison (ids 1, 2, 10 stand as 1, 10, 2). A repeated
// id is an error. The list owns its TStaffItems and deletes them on Clear and destruction.
class TStaffList : public TFCStringList {
public:
    TStaffList();

    // Adds the record under its id text with an item holding a copy of it. False when the id
    // is already present or the entry cannot be made; the new item is then deleted.
    bool AddRec(const TStaffRecord& record);

    // The item of the entry at index (index error outside the list).
    const TStaffItem* Items(int index) const {
        return dynamic_cast<const TStaffItem*>(Objects(index));
    }
};

// The staff list of the current import run: null until the first LoadStaff, replaced by
// every LoadStaff, freed at the end of the process.
extern std::unique_ptr<TStaffList> StaffList;

// Replaces StaffList with a new list and reads into it every record of the owner file at
// fileName (a path of this system). True when the file is a whole number of 158-byte records
// and every record was added; false for a missing or unreadable file, a truncated last
// record or a repeated id. The file is opened for reading only and read in chunks.
bool LoadStaff(const std::string& fileName);
