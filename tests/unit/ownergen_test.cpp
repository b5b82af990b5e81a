/*
 * Tests the owner-file generator against the loader and the dump tool. WriteOwnerFile writes
 * owner.dat from OwnerFileOptions, LoadStaff must accept or reject the file as the options intend,
 * and DumpOwnerFile must return the matching result. MakeOwnerRecords gives the records for a set
 * of options. The tests expect these to match what LoadStaff reads back and what DumpOwnerFile
 * prints as CSV.
 */
#include "converter/SData.h"
#include "platform/text/cp1251.h"
#include "tools/ownergen/owner_dump.h"
#include "tools/ownergen/owner_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

class Ownergen : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ownergen_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A false result from WriteOwnerFile fails the test and prints its error text, but the path is
    // still returned.
    std::string Write(const OwnerFileOptions& options) {
        const std::string path = (dir_ / "owner.dat").string();
        std::string error;
        EXPECT_TRUE(WriteOwnerFile(path, options, error)) << error;
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(Ownergen, GeneratedFilesReadBackAsChosen) {
    struct Case {
        const char* what;
        OwnerFileOptions options;
        bool loads;
        int dumpResult;
    };
    // 300 records from id -5 with shuffled ids. Each variant changes one option of plain.
    OwnerFileOptions plain;
    plain.count = 300;
    plain.firstId = -5;
    plain.shuffleIds = true;
    OwnerFileOptions repeated = plain;
    repeated.repeatId = true;
    OwnerFileOptions truncated = plain;
    truncated.truncateBytes = 100;
    OwnerFileOptions negative = plain;
    negative.cards = OwnerFileOptions::Cards::Negative;
    // The repeated-id and truncated files must be rejected by LoadStaff, and DumpOwnerFile returns
    // 2 for them. The other files load and dump with 0.
    const Case cases[] = {
        {"plain", plain, true, 0},
        {"repeated id", repeated, false, 2},
        {"truncated tail", truncated, false, 2},
        {"negative cards", negative, true, 0},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.options);
        EXPECT_EQ(LoadStaff(path), c.loads) << c.what;
        std::ostringstream csv;
        std::ostringstream problems;
        EXPECT_EQ(DumpOwnerFile(path, csv, problems), c.dumpResult) << c.what;
    }

    const std::vector<TStaffRecord> records = MakeOwnerRecords(negative);
    ASSERT_TRUE(LoadStaff(Write(negative)));
    ASSERT_EQ(StaffList->Count(), 300);
    // Ids are shuffled, so each record is looked up by its id text rather than by position.
    for (const TStaffRecord& written : records) {
        const int index = StaffList->IndexOf(std::to_string(written.Id));
        ASSERT_GE(index, 0) << written.Id;
        const TStaffRecord& read = StaffList->Items(index)->Record();
        EXPECT_EQ(read.LastName, written.LastName);
        EXPECT_EQ(read.FirstName, written.FirstName);
        EXPECT_EQ(read.MiddleName, written.MiddleName);
        EXPECT_EQ(read.Card, written.Card);
        // With Cards::Negative, every card must come back negative, with its sign kept.
        EXPECT_LT(read.Card, 0);
        EXPECT_FALSE(read.LastName.empty());
    }
}

// Expects a header line, then one line per record in file order. The names are converted from
// CP1251 to UTF-8, and the problems stream stays empty.
TEST_F(Ownergen, DumpPrintsUtf8CsvInFileOrder) {
    OwnerFileOptions options;
    options.count = 2;
    options.firstId = 9;
    const std::vector<TStaffRecord> records = MakeOwnerRecords(options);
    std::ostringstream csv;
    std::ostringstream problems;
    EXPECT_EQ(DumpOwnerFile(Write(options), csv, problems), 0);
    std::string expected = "id,last_name,first_name,middle_name,card\n";
    for (const TStaffRecord& record : records) {
        expected += std::to_string(record.Id) + "," +
                    Cp1251ToQString(record.LastName).toStdString() + "," +
                    Cp1251ToQString(record.FirstName).toStdString() + "," +
                    Cp1251ToQString(record.MiddleName).toStdString() + "," +
                    std::to_string(record.Card) + "\n";
    }
    EXPECT_EQ(csv.str(), expected);
    EXPECT_EQ(problems.str(), "");
}

} // namespace
