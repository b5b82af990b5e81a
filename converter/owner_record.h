#pragma once

#include "converter/SData.h"

#include <cstddef>
#include <span>

// One record of owner.dat: 158 bytes, integers little-endian, names in code page 1251.
//   0  4  holder id, 32-bit signed
//   4 21  last name: length byte (above 20 counts as 20), then 20 character bytes
//  25 21  first name, same form
//  46 21  middle name, same form
//  67  8  card number, 64-bit signed (low 32 bits first)
//  75 83  data of the source program this system does not read
constexpr std::size_t kOwnerRecordSize = 158;
constexpr std::size_t kOwnerIdOffset = 0;
constexpr std::size_t kOwnerLastNameOffset = 4;
constexpr std::size_t kOwnerFirstNameOffset = 25;
constexpr std::size_t kOwnerMiddleNameOffset = 46;
constexpr std::size_t kOwnerCardOffset = 67;
constexpr std::size_t kOwnerNameFieldSize = 20;

using OwnerRecordBytes = std::span<const unsigned char, kOwnerRecordSize>;

TStaffRecord ParseOwnerRecord(OwnerRecordBytes record);
