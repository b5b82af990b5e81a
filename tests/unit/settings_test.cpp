// The credential scrambler, protocol codes, database names and the profile reader.

#include "login/Crypt.h"
#include "login/database_name.h"
#include "platform/system/computer_name.h"
#include "platform/system/profile.h"
#include "platform/system/windows_directory.h"
#include "tests/kit/test_kit.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// A scrambled text and the plain text it decodes to.
struct UnscrambleCase {
    std::string scrambled;
    std::string plain;
};

class Unscramble : public testing::TestWithParam<UnscrambleCase> {};

// Passing false to ScrambleText decodes instead of encoding.
TEST_P(Unscramble, GivesThePlainText) {
    EXPECT_EQ(ScrambleText(GetParam().scrambled, false), GetParam().plain);
}

// Input is read in three-character groups, and an incomplete trailing group is dropped: "0" and
// "06" give nothing, and "0651" and "06512" give "A". A group above 255 keeps its low byte, so 999
// - 768 = 231 = 0xE7.
INSTANTIATE_TEST_SUITE_P(Cases, Unscramble,
                         testing::Values(UnscrambleCase{"", ""}, UnscrambleCase{"0", ""},
                                         UnscrambleCase{"06", ""}, UnscrambleCase{"065", "A"},
                                         UnscrambleCase{"0651", "A"}, UnscrambleCase{"06512", "A"},
                                         UnscrambleCase{"999", std::string(1, '\xE7')},
                                         UnscrambleCase{"abc", std::string(1, '\0')},
                                         UnscrambleCase{"1x2", std::string(1, '\x0C')},
                                         UnscrambleCase{"255", std::string(1, '\xFF')}));

TEST(Scramble, EmptyTextGivesEmptyText) {
    EXPECT_EQ(ScrambleText("", true), "");
}

// A single byte becomes its decimal code padded to three digits: 'A' is 65 and '\n' is 10.
TEST(Scramble, OneCharacterIsItsThreeDigitCode) {
    EXPECT_EQ(ScrambleText("A", true), "065");
    EXPECT_EQ(ScrambleText("\n", true), "010");
    EXPECT_EQ(ScrambleText("\xFF", true), "255");
}

// The first group stays the plain code. Each later group depends on the XOR of a byte with the one
// before it.
TEST(Scramble, ChainsEveryByteToTheOneBefore) {
    const std::string scrambled = ScrambleText("AA", true);
    ASSERT_EQ(scrambled.size(), 6u);
    EXPECT_EQ(scrambled.substr(0, 3), "065");
    // A second equal byte XORs to 0, so its group is the addend alone.
    const std::string addend = scrambled.substr(3);
    EXPECT_EQ(ScrambleText("BB", true).substr(3), addend);
    EXPECT_NE(ScrambleText("AB", true).substr(3), addend);
}

// Covers repeated zero bytes, repeated 0xFF bytes, and every byte value in both orders. The output
// has three digits per byte and must decode back to the input.
TEST(Scramble, RoundTripsEveryText) {
    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte) {
        allBytes += static_cast<char>(byte);
    }
    for (const std::string& plain :
         {std::string("SYSDBA"), std::string("masterkey"), std::string("\xCF\xE0\xF0\xEE\xEB\xFC"),
          std::string(3, '\0'), std::string(5, '\xFF'), allBytes,
          std::string(allBytes.rbegin(), allBytes.rend())}) {
        const std::string scrambled = ScrambleText(plain, true);
        EXPECT_EQ(scrambled.size(), plain.size() * 3);
        EXPECT_EQ(scrambled.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_EQ(ScrambleText(scrambled, false), plain);
    }
}

// ProtocolCode also stores its result in CurrentProtocolCode. Matching ignores case but requires
// the exact name, so " IPX" and "NETBEUI2" fall back to 0.
TEST(ProtocolCode, KnowsNetBEUIAndIPXAnyCaseAndTakesTCPForTheRest) {
    EXPECT_EQ(ProtocolCode("NETBEUI"), 1);
    EXPECT_EQ(CurrentProtocolCode, 1);
    EXPECT_EQ(ProtocolCode("NetBeui"), 1);
    EXPECT_EQ(ProtocolCode("ipx"), 2);
    EXPECT_EQ(CurrentProtocolCode, 2);
    for (const char* other : {"TCP", "tcp", "SPX", "", " IPX", "NETBEUI2"}) {
        EXPECT_EQ(ProtocolCode(other), 0) << other;
    }
    EXPECT_EQ(CurrentProtocolCode, 0);
}

struct NameCase {
    std::string location;
    std::string protocol;
    std::string path;
    std::string name;
};

class DatabaseName : public testing::TestWithParam<NameCase> {};

TEST_P(DatabaseName, IsBuiltFromLocationProtocolAndPath) {
    const NameCase& c = GetParam();
    EXPECT_EQ(BuildDatabaseName(c.location, c.path, ProtocolCode(c.protocol)), c.name);
}

// A location of "local" in any case returns the path unchanged. TCP and unknown protocols give
// location:path with backslashes turned into slashes. NetBEUI gives \\location\path with slashes
// turned into backslashes, and IPX gives location@path with backslashes. Nothing is trimmed, so an
// empty location gives ":/base/x.gdb" and spaces are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, DatabaseName,
    testing::Values(NameCase{"local", "TCP", "C:\\base\\x.gdb", "C:\\base\\x.gdb"},
                    NameCase{"LOCAL", "NETBEUI", "C:/base/x.gdb", "C:/base/x.gdb"},
                    NameCase{"Local", "IPX", "/var/x.fdb", "/var/x.fdb"},
                    NameCase{"srv", "TCP", "C:\\base\\x.gdb", "srv:C:/base/x.gdb"},
                    NameCase{"srv", "tcp", "C:\\base\\x.gdb", "srv:C:/base/x.gdb"},
                    NameCase{"srv", "SPX", "C:\\base\\x.gdb", "srv:C:/base/x.gdb"},
                    NameCase{"srv", "", "C:\\base\\x.gdb", "srv:C:/base/x.gdb"},
                    NameCase{"srv", "NETBEUI", "C:/base/x.gdb", "\\\\srv\\C:\\base\\x.gdb"},
                    NameCase{"srv", "IPX", "C:/base/x.gdb", "srv@C:\\base\\x.gdb"},
                    NameCase{"", "TCP", "/base/x.gdb", ":/base/x.gdb"},
                    NameCase{" srv ", "TCP", " /x.gdb", " srv : /x.gdb"}));

class ProfileFile : public testing::Test {
protected:
    // Binary mode keeps the CRLF line endings exactly as written.
    std::string Write(const std::string& text) {
        const std::string path = folder.File("test.ini");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TempFolder folder;
};

// Section and key names ignore case and surrounding spaces. Values are trimmed, and one pair of
// matching quotes is removed, keeping the spaces inside. An unmatched quote stays. The first Path
// in the section wins, and Path under [other] is never taken. Bare LF lines are read too. A
// missing key gives the default, while an empty value gives an empty string.
TEST_F(ProfileFile, ReadsValuesLikeTheWindowsProfileFunctions) {
    const std::string path = Write("; comment\r\n"
                                   "[other]\r\nPath=wrong\r\n"
                                   "  [ Ibn ]  \r\n"
                                   "  path  =  C:\\base\\x.gdb  \r\n"
                                   "Location=\"srv\"\r\n"
                                   "Quoted=' a b '\r\n"
                                   "Half=\"abc\r\n"
                                   "Empty=\r\n"
                                   "Path=second\r\n"
                                   "[LN]\nL=065\n");
    EXPECT_EQ(ReadProfileString(path, "IBN", "Path", "d"), "C:\\base\\x.gdb");
    EXPECT_EQ(ReadProfileString(path, "ibn", "LOCATION", "d"), "srv");
    EXPECT_EQ(ReadProfileString(path, "IBN", "Quoted", "d"), " a b ");
    EXPECT_EQ(ReadProfileString(path, "IBN", "Half", "d"), "\"abc");
    EXPECT_EQ(ReadProfileString(path, "IBN", "Empty", "d"), "");
    EXPECT_EQ(ReadProfileString(path, "LN", "L", "d"), "065");
    EXPECT_EQ(ReadProfileString(path, "IBN", "PROTOCOL", "TCP"), "TCP");
    EXPECT_EQ(ReadProfileString(path, "SLN", "L", ""), "");
}

// A missing file and a path that names a folder both give the default.
TEST_F(ProfileFile, MissingOrUnreadableFileGivesDefaults) {
    EXPECT_EQ(ReadProfileString(folder.File("none.ini"), "IBN", "PROTOCOL", "TCP"), "TCP");
    EXPECT_EQ(ReadProfileString(folder.Path(), "IBN", "Path", "default"), "default");
}

TEST(WindowsDirectory, IsWindirOrEtc) {
    TempFolder folder;
    {
        TestSettings windir(folder);
        // While windir is in scope, WINDIR points at the folder and profile paths are built inside
        // it.
        EXPECT_EQ(WindowsDirectory(), folder.Path());
        EXPECT_EQ(WindowsProfilePath("IBN.ini"), folder.Path() + "/IBN.ini");
    }
    const char* saved = std::getenv("WINDIR");
    // The value is copied because the text that getenv returned may change once unsetenv runs.
    const std::string keep = saved == nullptr ? "" : saved;
    ::unsetenv("WINDIR");
    // With WINDIR unset, profile files are looked up under /etc.
    EXPECT_EQ(WindowsProfilePath("IBN.ini"), "/etc/IBN.ini");
    if (saved != nullptr) {
        ::setenv("WINDIR", keep.c_str(), 1);
    }
}

// The name must be at most 15 characters and contain no dot, so no domain part is included.
TEST(ComputerName, HasAtMostFifteenCharactersAndNoDomain) {
    const std::string name = ReadComputerName();
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name.find('.'), std::string::npos);
}

} // namespace
