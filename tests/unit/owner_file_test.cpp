/*
 * Tests LoadStaff, which reads a file of fixed 158-byte staff records into StaffList, keyed by
 * each id written as decimal text. Test files are built byte by byte: a 4-byte little-endian id,
 * then three name fields of one length byte plus 20 bytes each, then an 8-byte little-endian card,
 * then filler up to the record size. Each test writes its bytes into a fresh temporary folder,
 * calls LoadStaff, and reads the entries back through StaffList. The cases cover partial records,
 * repeated ids, field offsets, key order, unreadable paths, the file access mode, and random input
 * checked against a simple model.
 */
#include "converter/SData.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// The fields take 4 + 3 × 21 + 8 = 75 bytes, and the remaining 83 are filler. That is why Record
// appends kRecord - 75 bytes.
constexpr size_t kRecord = 158;

// A name field written by hand: the length byte as given, then 20 field bytes.
Bytes NameField(unsigned char length, const Bytes& field) {
    Bytes bytes(1, static_cast<char>(length));
    bytes += field.substr(0, 20);
    bytes.resize(21, '#'); // field bytes beyond the length must not count
    return bytes;
}

// Writes the low size bytes of value, lowest first. For example, 0x0102 with size 4 gives 02 01 00
// 00.
Bytes LittleEndian(uint64_t value, size_t size) {
    Bytes bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

Bytes Record(int32_t id, const Bytes& last = "Last", const Bytes& first = "First",
             const Bytes& middle = "Middle", int64_t card = 100, char tail = '\0') {
    // A negative id is written as its two's-complement bit pattern through uint32_t, so -1 gives
    // FF FF FF FF.
    Bytes bytes = LittleEndian(static_cast<uint32_t>(id), 4);
    for (const Bytes* name : {&last, &first, &middle}) {
        bytes += NameField(static_cast<unsigned char>(name->size()), *name);
    }
    bytes += LittleEndian(static_cast<uint64_t>(card), 8);
    // tail fills bytes 75 to 157.
    bytes.append(kRecord - 75, tail);
    return bytes;
}

// Collects the StaffList keys in list order.
std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < StaffList->Count(); ++i) {
        keys.push_back(StaffList->Strings(i));
    }
    return keys;
}

class OwnerFile : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces XXXXXX in place, so pattern afterwards names the created folder.
        char pattern[] = "/tmp/owner_file_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // Restores owner permissions on owner.dat before removal, after the read-only test. Errors
        // are ignored because some tests never create the file.
        fs::permissions(Path(), fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }

    std::string Path() const { return (dir_ / "owner.dat").string(); }

    // trunc makes each Write replace the earlier content, so one test can load several files at
    // the same path. The temporary stream closes at the end of the statement, before LoadStaff
    // opens the file.
    std::string Write(const Bytes& bytes) {
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
        return Path();
    }

    // Returns a reference into the current StaffList. BytesAfterTheCardHaveNoEffect copies the
    // record before it loads again.
    const TStaffRecord& At(int index) { return StaffList->Items(index)->Record(); }

    fs::path dir_;
};

// An empty file holds zero whole records, so the load succeeds with a list that exists and is
// empty.
TEST_F(OwnerFile, EmptyFileGivesAnEmptyList) {
    EXPECT_TRUE(LoadStaff(Write("")));
    ASSERT_NE(StaffList, nullptr);
    EXPECT_EQ(StaffList->Count(), 0);
}

// 316 bytes is exactly 2 × 158. With one extra byte, or with only 157 bytes, the load fails, but
// the records read before the failure stay in the list. A repeated id stops the load at the
// repeat: 7, 8, 9 then 7 leaves 3 entries, and -3 twice leaves 1.
TEST_F(OwnerFile, WholeRecordsOnlyAndEachIdOnce) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool result;
        int count; // entries added before the end or the failure
    };
    const Case cases[] = {
        {"316 bytes", Record(1) + Record(2), true, 2},
        {"317 bytes", Record(1) + Record(2) + "x", false, 2},
        {"157 bytes", Record(1).substr(0, 157), false, 0},
        {"repeated id first and last", Record(7) + Record(8) + Record(9) + Record(7), false, 3},
        {"repeated id side by side", Record(-3) + Record(-3) + Record(4), false, 1},
        {"-1 and 1 differ", Record(-1) + Record(1), true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadStaff(Write(c.bytes)), c.result) << c.what;
        EXPECT_EQ(StaffList->Count(), c.count) << c.what;
    }
}

// The last name has length 0, so "ignored" is not read. The first name claims 25 bytes, but only
// its 20 field bytes are taken.
TEST_F(OwnerFile, FieldsComeFromTheirOffsets) {
    const Bytes cyrillic = QStringToCp1251(QString::fromUtf8("Щербакова-Ёлкина"));
    Bytes record = LittleEndian(static_cast<uint32_t>(-42), 4);
    record += NameField(0, "ignored");
    record += NameField(25, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    record += NameField(static_cast<unsigned char>(cyrillic.size()), cyrillic);
    // The card is 0x0000000100000002, which is 2^32 + 2 = 4294967298.
    record += LittleEndian(0x0000000100000002ULL, 8);
    record.append(kRecord - 75, '\xFF');

    ASSERT_TRUE(LoadStaff(Write(record + Record(5, "A", "B", "C", -2))));
    ASSERT_EQ(Keys(), (std::vector<std::string>{"-42", "5"}));
    EXPECT_EQ(At(0).Id, -42);
    EXPECT_EQ(At(0).LastName, "");
    EXPECT_EQ(At(0).FirstName, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(At(0).MiddleName, cyrillic);
    EXPECT_EQ(At(0).Card, 4294967298) << "low 32 bits at 67, high 32 bits at 71";
    EXPECT_EQ(At(1).Card, -2) << "a card with the top bit set keeps its sign";
    EXPECT_EQ(At(1).LastName, "A");
}

TEST_F(OwnerFile, EntriesStandInTheOrderOfTheirIdTexts) {
    ASSERT_TRUE(LoadStaff(Write(Record(1) + Record(2) + Record(10))));
    // Keys are sorted as text, so "10" comes between "1" and "2", and At(1) is id 10.
    EXPECT_EQ(Keys(), (std::vector<std::string>{"1", "10", "2"}));
    EXPECT_EQ(At(1).Id, 10);
}

TEST_F(OwnerFile, BytesAfterTheCardHaveNoEffect) {
    // The fixed seed makes the noise the same on every run. Bytes 75 to 157 are overwritten, and
    // the fields read must match those of a zero-filled record.
    std::mt19937 random(75);
    Bytes noisy = Record(3, "Ivanov", "Ivan", "Ivanovich", 123456);
    for (size_t i = 75; i < kRecord; ++i) {
        noisy[i] = static_cast<char>(random());
    }
    ASSERT_TRUE(LoadStaff(Write(noisy)));
    const TStaffRecord fromNoisy = At(0);
    ASSERT_TRUE(LoadStaff(Write(Record(3, "Ivanov", "Ivan", "Ivanovich", 123456, '\0'))));
    EXPECT_EQ(At(0).Id, fromNoisy.Id);
    EXPECT_EQ(At(0).LastName, fromNoisy.LastName);
    EXPECT_EQ(At(0).FirstName, fromNoisy.FirstName);
    EXPECT_EQ(At(0).MiddleName, fromNoisy.MiddleName);
    EXPECT_EQ(At(0).Card, fromNoisy.Card);
}

TEST_F(OwnerFile, EveryLoadStartsAFreshList) {
    ASSERT_TRUE(LoadStaff(Write(Record(1) + Record(2))));
    // A failed load on a missing path leaves a non-null, empty list, not the two earlier entries.
    EXPECT_FALSE(LoadStaff(Path() + ".missing"));
    ASSERT_NE(StaffList, nullptr);
    EXPECT_EQ(StaffList->Count(), 0);
}

// Checks a folder, a FIFO with no writer, and /dev/zero. Opening a FIFO for reading without
// O_NONBLOCK blocks until a writer appears, and /dev/zero never ends, so the test only finishes if
// each of these is turned away.
TEST_F(OwnerFile, WhatIsNoReadableFileGivesFalseAtOnce) {
    fs::create_directory(dir_ / "folder.dat");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.dat").c_str(), 0600), 0);
    for (const fs::path& path :
         {dir_ / "missing.dat", dir_ / "folder.dat", dir_ / "pipe.dat", fs::path("/dev/zero")}) {
        EXPECT_FALSE(LoadStaff(path.string())) << path;
    }
}

TEST_F(OwnerFile, ReadOnlyFileIsRead) {
    Write(Record(1) + Record(2));
    // Mode 0444 makes the file read-only. TearDown restores the permissions so the folder can be
    // removed.
    ASSERT_EQ(::chmod(Path().c_str(), 0444), 0);
    EXPECT_TRUE(LoadStaff(Path()));
    EXPECT_EQ(StaffList->Count(), 2);
}

// A read lease is kept only while nobody opens the file for writing (root included); an open
// for writing fails at once when it asks not to wait. Loading under the lease shows that the
// file is opened for reading only.
TEST_F(OwnerFile, FileIsOpenedForReadingOnly) {
    Write(Record(1));
    const int holder = ::open(Path().c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // Setting a read lease needs file system support and a caller allowed to lease the file.
    // Otherwise the test is skipped.
    if (::fcntl(holder, F_SETLEASE, F_RDLCK) != 0) {
        const int error = errno;
        ::close(holder);
        GTEST_SKIP() << "no file leases here: " << std::strerror(error);
    }
    const auto previous = std::signal(SIGIO, SIG_IGN); // a lease break notice must not kill us
    EXPECT_TRUE(LoadStaff(Path()));
    // Had LoadStaff opened the file for writing, the lease would have been broken and this open
    // would succeed. Under the lease, O_NONBLOCK makes it fail with EWOULDBLOCK.
    const int writer = ::open(Path().c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_LT(writer, 0) << "the lease must stop a writer, else this test proves nothing";
    EXPECT_EQ(errno, EWOULDBLOCK);
    if (writer >= 0) {
        ::close(writer);
    }
    ::fcntl(holder, F_SETLEASE, F_UNLCK);
    ::close(holder);
    // Restores the earlier SIGIO handler, so later tests see the usual disposition.
    std::signal(SIGIO, previous);
}

// 1500 records make 237000 bytes. Appending a repeat of id 700, or four stray bytes, fails the
// load, while the 1500 records read before the failure stay.
TEST_F(OwnerFile, RecordsAcrossManyChunks) {
    Bytes bytes;
    for (int id = 1; id <= 1500; ++id) {
        bytes += Record(id);
    }
    EXPECT_TRUE(LoadStaff(Write(bytes)));
    EXPECT_EQ(StaffList->Count(), 1500);
    EXPECT_FALSE(LoadStaff(Write(bytes + Record(700))));
    EXPECT_EQ(StaffList->Count(), 1500);
    EXPECT_FALSE(LoadStaff(Write(bytes + "tail")));
    EXPECT_EQ(StaffList->Count(), 1500);
}

// Random files against a plain model: true exactly when the size is a whole number of
// records and no id repeats; then one entry per record.
TEST_F(OwnerFile, AnyBytesGiveTrueOrFalseAsTheModelSays) {
    // The fixed seed makes the rounds reproducible. Each round has up to 11 records, and one round
    // in four adds a partial record shorter than kRecord.
    std::mt19937 random(20240603);
    for (int round = 0; round < 300; ++round) {
        const size_t records = random() % 12;
        Bytes bytes;
        for (size_t i = 0; i < records * kRecord + (random() % 4 == 0 ? random() % kRecord : 0);
             ++i) {
            bytes += static_cast<char>(random());
        }
        for (size_t i = 0; i + kRecord <= bytes.size(); i += kRecord) {
            // About one whole record in three gets an id from 0 to 7, so repeats occur often.
            if (random() % 3 == 0) { // small ids, so that some repeat
                bytes.replace(i, 4, LittleEndian(random() % 8, 4));
            }
        }
        std::set<int32_t> ids;
        bool unique = true;
        for (size_t i = 0; i + kRecord <= bytes.size(); i += kRecord) {
            int32_t id = 0;
            std::memcpy(&id, bytes.data() + i, 4);
            // The insert runs before the && so every id is recorded, even after a repeat is found.
            unique = ids.insert(id).second && unique;
        }
        const bool expected = bytes.size() % kRecord == 0 && unique;
        ASSERT_EQ(LoadStaff(Write(bytes)), expected) << "round " << round;
        // The count is checked only on success, because after a failure it depends on where the
        // failure occurred.
        if (expected) {
            EXPECT_EQ(static_cast<size_t>(StaffList->Count()), bytes.size() / kRecord);
        }
    }
}

} // namespace
