#pragma once

#include "converter/SData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a generated owner.dat holds.
struct OwnerFileOptions {
    enum class Cards {
        Plain,    // FirstCard, FirstCard + 1, ...
        Large,    // above 2^32, so the high half of the field is used
        Negative, // the top bit set: -(FirstCard), -(FirstCard + 1), ...
    };

    int count = 1000;
    int32_t firstId = 1;
    int32_t idStep = 1;
    bool shuffleIds = false; // ids in random file order instead of ascending
    Cards cards = Cards::Plain;
    int64_t firstCard = 1000000;
    bool repeatId = false; // the last record repeats the id of the first
    int truncateBytes = 0; // bytes cut from the end of the file
    uint32_t seed = 1;
};

// Hands the records of such a file to take, one by one in file order.
void ForEachOwnerRecord(const OwnerFileOptions& options,
                        const std::function<void(const TStaffRecord&)>& take);
// The same records gathered.
std::vector<TStaffRecord> MakeOwnerRecords(const OwnerFileOptions& options);

// One 158-byte record; names longer than 20 bytes are cut. tailSeed fills bytes 75..157
// with data this system ignores.
std::string EncodeOwnerRecord(const TStaffRecord& record, uint32_t tailSeed);

// Writes the file; false with a message in error when it cannot be written.
bool WriteOwnerFile(const std::string& path, const OwnerFileOptions& options, std::string& error);
