/*
 * Decodes one owner.dat record into a TStaffRecord from its fixed offsets, reading integers byte
 * by byte as little-endian and names as length-prefixed byte strings. The span has the exact
 * record size, so every offset read stays inside the record.
 */
#include "converter/owner_record.h"

#include <algorithm>

namespace {

uint64_t ReadLittleEndian(OwnerRecordBytes record, std::size_t offset, std::size_t size) {
    uint64_t value = 0;
    // Works from the last byte down: the bytes 34 12 give 0x12 after the first step, then 0x1234.
    for (std::size_t i = size; i > 0; --i) {
        value = (value << 8) | record[offset + i - 1];
    }
    return value;
}

std::string ReadName(OwnerRecordBytes record, std::size_t offset) {
    // A length byte of 25 is cut to 20, so the copy never leaves the 20 character bytes of the
    // field.
    const std::size_t length = std::min<std::size_t>(record[offset], kOwnerNameFieldSize);
    const auto* characters = reinterpret_cast<const char*>(record.data() + offset + 1);
    return std::string(characters, length);
}

} // namespace

TStaffRecord ParseOwnerRecord(OwnerRecordBytes record) {
    TStaffRecord parsed;
    // The detour through uint32_t keeps the bit pattern: the bytes FF FF FF FF give an id of -1.
    parsed.Id =
        static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(record, kOwnerIdOffset, 4)));
    parsed.LastName = ReadName(record, kOwnerLastNameOffset);
    parsed.FirstName = ReadName(record, kOwnerFirstNameOffset);
    parsed.MiddleName = ReadName(record, kOwnerMiddleNameOffset);
    parsed.Card = static_cast<int64_t>(ReadLittleEndian(record, kOwnerCardOffset, 8));
    return parsed;
}
