/*
 * Tests the code page 1251 text helpers: byte conversion to and from QString, case mapping,
 * trimming and a locale comparison used for sorting. W turns readable UTF-8 literals into the 1251
 * bytes the system holds, so every case after the first conversion test also relies on
 * QStringToCp1251 being right. Sign reduces comparison results to -1, 0 or 1, because the
 * comparisons promise only the sign of their result.
 */
#include "platform/text/cp1251.h"
#include "platform/text/locale_compare.h"
#include "platform/text/trim.h"

#include <gtest/gtest.h>

namespace {

// UTF-8 source text as the code page 1251 bytes the system holds.
std::string W(const char* utf8) {
    return QStringToCp1251(QString::fromUtf8(utf8));
}

int Sign(int value) {
    // Each test is 0 or 1, so the difference is the sign: 37 gives 1 - 0 = 1, -4 gives 0 - 1 = -1,
    // and 0 gives 0.
    return (value > 0) - (value < 0);
}

TEST(Cp1251Text, ConvertsBothWaysByteForByte) {
    const std::string bytes = "\xC8\xE2\xE0\xED\xEE\xE2 \xB8\xA8 abc"; // "Иванов ёЁ abc"
    // The same pair is checked in both directions, so the byte string and the UTF-8 literal must
    // be edited together.
    EXPECT_EQ(Cp1251ToQString(bytes), QString::fromUtf8("Иванов ёЁ abc"));
    EXPECT_EQ(QStringToCp1251(QString::fromUtf8("Иванов ёЁ abc")), bytes);
}

TEST(Cp1251Text, EveryByteSurvivesARoundTripExceptTheUnassignedOne) {
    // The loop starts at 1, so the zero byte is never tested.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == 0x98) { // the one byte without a character in the code page
            continue;
        }
        // Each byte is converted on its own, so no neighbouring byte can hide the loss of one
        // value.
        const std::string text(1, static_cast<char>(byte));
        EXPECT_EQ(QStringToCp1251(Cp1251ToQString(text)), text) << "byte " << byte;
    }
}

TEST(Cp1251Text, CharacterOutsideTheCodePageBecomesQuestionMark) {
    // The euro sign is in the code page and stays a single byte, while both the check mark and the
    // emoji become one '?' each, though the emoji is two UTF-16 units inside QString.
    EXPECT_EQ(QStringToCp1251(QString::fromUtf8("a€b✓c😀d")), std::string("a\x88"
                                                                         "b?c?d"));
}

TEST(Cp1251Text, CaseMappingCoversCyrillicAndLeavesOtherBytes) {
    struct Case {
        const char* lower;
        const char* upper;
    };
    // The last case holds no letters, so both mappings must leave every byte unchanged.
    const Case cases[] = {
        {"sysdba", "SYSDBA"},
        {"абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
        {"ёлка", "ЁЛКА"},
        {"ґєіїўђѓјљњќћџѕ", "ҐЄІЇЎЂЃЈЉЊЌЋЏЅ"},
        {"1-2_№;€ §", "1-2_№;€ §"},
    };
    for (const Case& c : cases) {
        // Each pair is checked in both directions, and both sides go through W, so the comparison
        // is on 1251 bytes.
        EXPECT_EQ(Cp1251Upper(W(c.lower)), W(c.upper)) << c.lower;
        EXPECT_EQ(Cp1251Lower(W(c.upper)), W(c.lower)) << c.upper;
    }
    EXPECT_EQ(Cp1251Upper("\xB5"), "\xB5"); // micro sign: its capital is not in the code page
}

TEST(TrimText, RemovesCodesUpTo32AtBothEndsOnly) {
    // The tab, CR, LF, 0x01, 0x1F and spaces at the ends go, but the space between a and b stays.
    EXPECT_EQ(Trim(" \t\r\n\x01 a b \x1F\x20"), "a b");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0"); // no-break space is above 32
    // A string of blanks only trims to empty, and an empty string stays empty.
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
}

// The order sorted lists rely on, checked on the direct comparison and on sort keys alike.
TEST(LocaleCompare, RussianCaseInsensitiveOrder) {
    struct Case {
        const char* a;
        const char* b;
        int expected; // sign of compare(a, b)
    };
    // The cases fix the order: digits compare as text, so "10" comes before "9" and "2"; case is
    // ignored; ё sorts as е first, so "Ёж" falls after "Дом" and before "Жук", and "ёж" before
    // "ель" because ж < л; only a full tie puts е before ё, as in "елка" before "ёлка"; a shorter
    // prefix comes first, as "Абрамов" before "абрамова".
    const Case cases[] = {
        {"10", "9", -1},
        {"1", "10", -1},
        {"10", "2", -1},
        {"-5", "-5", 0},
        {"abc", "ABC", 0},
        {"иванов", "ИВАНОВ", 0},
        {"Группа А", "группа а", 0},
        {"ё", "Ё", 0},
        {"ёлка", "ЁЛКА", 0},
        {"Ёж", "Я", -1},
        {"ёж", "яма", -1},
        {"Ёж", "Жук", -1},
        {"Ёж", "Дом", 1},
        {"ёж", "ель", -1},
        {"ёлка", "ерш", -1},
        {"ёлка", "Елочка", -1},
        {"елка", "ёлка", -1},
        {"Абрамов", "абрамова", -1},
        {"Петров", "Сидоров", -1},
    };
    for (const Case& c : cases) {
        const std::string a = W(c.a);
        const std::string b = W(c.b);
        EXPECT_EQ(Sign(LocaleCompareText(a, b)), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and 0 stays 0.
        EXPECT_EQ(Sign(LocaleCompareText(b, a)), -c.expected) << c.b << " vs " << c.a;
        // Sort keys must agree with the direct comparison, so lists sorted either way end in the
        // same order.
        EXPECT_EQ(Sign(TextSortKey(a).Compare(TextSortKey(b))), c.expected)
            << "keys " << c.a << " vs " << c.b;
    }
}

} // namespace
