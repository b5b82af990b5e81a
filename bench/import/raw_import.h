#pragma once

#include "bench/import/tenth_clock.h"
#include "converter/SData.h"

#include <cstdint>
#include <string>

// The same import written plainly on the client library, as yardsticks for InsertStaff.
// Both raise std::runtime_error with the server's text on a failure.

struct RawTarget {
    std::string databaseName; // host:path through a server, a plain path for embedded access
    std::string user;
    std::string password;
};

// (a) The statement pattern of InsertStaff: for every record, three statements, each in a
// transaction of its own, on one statement handle prepared again for every statement (the
// owner insert with three text parameters, the select of the largest OW_ID, the card insert
// with its values as literal text).
void RawPatternImport(const RawTarget& target, const TStaffList& staff, int32_t groupId,
                      TenthClock& clock);

// (b) The same rows in one transaction: the owner insert returning OW_ID and the card insert,
// each prepared once and run with parameters.
void RawBulkImport(const RawTarget& target, const TStaffList& staff, int32_t groupId,
                   TenthClock& clock);
