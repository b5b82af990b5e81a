#include "exchange/text_key_less.h"

#include <algorithm>

// Upper-case letter of a code page 1251 byte; other bytes are returned unchanged.
static unsigned char UpperCp1251(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || c >= 0xE0) {
        return static_cast<unsigned char>(c - 0x20);
    }
    switch (c) {
    case 0x83:
        return 0x81; // ѓ
    case 0x90:
        return 0x80; // ђ
    case 0x9A:
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F:
        return static_cast<unsigned char>(c - 0x10);
    case 0xA2:
        return 0xA1; // ў
    case 0xB3:
        return 0xB2; // і
    case 0xB4:
        return 0xA5; // ґ
    case 0xB8:
    case 0xBA:
    case 0xBF:
        return static_cast<unsigned char>(c - 0x10); // ё є ї
    case 0xBC:
        return 0xA3; // ј
    case 0xBE:
        return 0xBD; // ѕ
    default:
        return c;
    }
}

bool TextKeyLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return UpperCp1251(static_cast<unsigned char>(x)) <
               UpperCp1251(static_cast<unsigned char>(y));
    });
}
