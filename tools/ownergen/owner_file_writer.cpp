/*
 * Generates owner.dat records from options and encodes each into a fixed-size byte record with
 * little-endian numbers and length-prefixed names. ForEachOwnerRecord builds the whole id list
 * first, then draws a name and a card for each record from one mt19937 seeded by options.seed, so
 * equal options give equal records. WriteOwnerFile streams each encoded record to disk as it is
 * produced and cuts the end off afterwards when asked.
 */
#include "tools/ownergen/owner_file_writer.h"

#include "converter/owner_record.h"
#include "tools/ownergen/russian_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

// Lowest byte first: 0x01020304 with size 4 is stored as 04 03 02 01.
void PutLittleEndian(std::string& bytes, std::size_t offset, uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A length byte, then at most kOwnerNameFieldSize name bytes; the rest of the field keeps the
// zeros the record buffer starts with.
void PutName(std::string& bytes, std::size_t offset, const std::string& name) {
    const std::size_t length = std::min(name.size(), kOwnerNameFieldSize);
    bytes[offset] = static_cast<char>(length);
    std::copy_n(name.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

// Large draws from the generator that also picks the names, so for one seed, switching card kind
// changes the names from the second record on. Large with random() 5 and index 2 gives 4294967296
// + 1280 + 2; Negative with firstCard 1000000 and index 3 gives -1000003.
int64_t CardOf(const OwnerFileOptions& options, int index, std::mt19937& random) {
    switch (options.cards) {
    case OwnerFileOptions::Cards::Large:
        return (int64_t{1} << 32) + (static_cast<int64_t>(random()) << 8) + index;
    case OwnerFileOptions::Cards::Negative:
        return -(options.firstCard + index);
    case OwnerFileOptions::Cards::Plain:
        break;
    }
    return options.firstCard + index;
}

} // namespace

std::string EncodeOwnerRecord(const TStaffRecord& record, uint32_t tailSeed) {
    std::string bytes(kOwnerRecordSize, '\0');
    PutLittleEndian(bytes, kOwnerIdOffset, static_cast<uint32_t>(record.Id), 4);
    PutName(bytes, kOwnerLastNameOffset, record.LastName);
    PutName(bytes, kOwnerFirstNameOffset, record.FirstName);
    PutName(bytes, kOwnerMiddleNameOffset, record.MiddleName);
    PutLittleEndian(bytes, kOwnerCardOffset, static_cast<uint64_t>(record.Card), 8);
    std::minstd_rand tail(tailSeed);
    for (std::size_t i = kOwnerCardOffset + 8; i < kOwnerRecordSize; ++i) {
        bytes[i] = static_cast<char>(tail());
    }
    return bytes;
}

void ForEachOwnerRecord(const OwnerFileOptions& options,
                        const std::function<void(const TStaffRecord&)>& take) {
    std::mt19937 random(options.seed);
    std::vector<int32_t> ids;
    ids.reserve(static_cast<std::size_t>(std::max(options.count, 0)));
    for (int i = 0; i < options.count; ++i) {
        // The product is formed in 64 bits before narrowing to int32.
        ids.push_back(static_cast<int32_t>(options.firstId + int64_t{i} * options.idStep));
    }
    if (options.shuffleIds) {
        std::shuffle(ids.begin(), ids.end(), random);
    }
    // Applied after the shuffle, so the last record in file order repeats the id of the first in
    // file order; a single record cannot repeat.
    if (options.repeatId && ids.size() >= 2) {
        ids.back() = ids.front();
    }
    for (int i = 0; i < options.count; ++i) {
        const RussianName name = PickRussianName(random);
        take(TStaffRecord{ids[static_cast<std::size_t>(i)], name.last, name.first, name.middle,
                          CardOf(options, i, random)});
    }
}

std::vector<TStaffRecord> MakeOwnerRecords(const OwnerFileOptions& options) {
    std::vector<TStaffRecord> records;
    ForEachOwnerRecord(options, [&](const TStaffRecord& record) { records.push_back(record); });
    return records;
}

bool WriteOwnerFile(const std::string& path, const OwnerFileOptions& options, std::string& error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    uint64_t size = 0;
    uint32_t tailSeed = options.seed;
    ForEachOwnerRecord(options, [&](const TStaffRecord& record) {
        // The pre-increment seeds the first record's tail with seed + 1 and each later one with
        // the next number.
        const std::string bytes = EncodeOwnerRecord(record, ++tailSeed);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        size += bytes.size();
    });
    file.close();
    std::error_code failure;
    if (file && options.truncateBytes > 0) {
        // Truncation happens only after a good write, and the cut is capped at the written size,
        // so a cut longer than the file leaves it at zero bytes.
        const uint64_t cut = std::min<uint64_t>(size, static_cast<uint64_t>(options.truncateBytes));
        std::filesystem::resize_file(path, size - cut, failure);
    }
    if (!file || failure) {
        error = "cannot write " + path + ": " +
                (failure ? failure.message() : std::string(std::strerror(errno)));
        return false;
    }
    return true;
}
